// The engine's output does not depend on how the host cuts its audio: factory
// sets rendered a sample at a time, in odd blocks, in the usual ones and in
// blocks longer than any work buffer of the engine give the same bits. Knob
// moves and pattern changes fall on the same sample in every run (the render
// ends a block there, as a host with sample-accurate automation would).

#include "bench/FactorySetPlayer.h"
#include "sets/SetLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <cstring>
#include <vector>

namespace kv
{
namespace
{
constexpr double kRate = 48000.0;
constexpr int kFrames = 48000;
// 1 and 37 cut every group of four and every pass of the engine's voices at
// a different place; 5000 is longer than the kick's work buffer (4096).
constexpr int kBlocks[] = { 1, 37, 64, 512, 5000 };

// At `frame`, a parameter takes a new value, or (param < 0) `pattern` is queued.
struct Change
{
    int frame = 0;
    int param = -1;
    float value = 0.0f;
    int pattern = 0;
};

struct Case
{
    const char* name;
    int set; // style * 16 + k
    bool highQuality;
    std::vector<Change> changes;
};

// Test names and failures name the case rather than dumping its bytes.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

struct Render
{
    std::vector<float> left, right;
};

Render render(const Case& c, int block)
{
    const Set& set = SetLibrary::get().factorySets[static_cast<size_t>(c.set)];
    bench::SetPlayer player;
    player.start(set, bench::densestPattern(set), kRate, block, c.highQuality);
    Render out;
    size_t next = 0;
    for (int done = 0; done < kFrames;)
    {
        for (; next < c.changes.size() && c.changes[next].frame <= done; ++next)
        {
            const Change& change = c.changes[next];
            if (change.param >= 0)
                player.snapshot.values[static_cast<size_t>(change.param)] = change.value;
            else
                player.engine->shared.queuedPattern.store(change.pattern);
        }
        int n = std::min(block, kFrames - done);
        if (next < c.changes.size())
            n = std::min(n, c.changes[next].frame - done);
        player.block = n;
        player.renderBlock();
        out.left.insert(out.left.end(), player.left.begin(), player.left.begin() + n);
        out.right.insert(out.right.end(), player.right.begin(), player.right.begin() + n);
        done += n;
    }
    return out;
}

// The first frame at which two renders differ in any bit, -1 when none does.
int firstDifference(const Render& a, const Render& b)
{
    for (size_t i = 0; i < a.left.size(); ++i)
        if (std::memcmp(&a.left[i], &b.left[i], sizeof(float)) != 0
            || std::memcmp(&a.right[i], &b.right[i], sizeof(float)) != 0)
            return static_cast<int>(i);
    return -1;
}

class BlockSize : public testing::TestWithParam<Case>
{
};

TEST_P(BlockSize, EveryBlockSizeGivesTheSameBits)
{
    const Case& c = GetParam();
    const Render reference = render(c, 64);
    ASSERT_EQ(reference.left.size(), static_cast<size_t>(kFrames));
    float loudest = 0.0f;
    for (const float v : reference.left)
        loudest = std::max(loudest, std::abs(v));
    ASSERT_GT(loudest, 0.01f) << "the set should play";
    for (const int block : kBlocks)
    {
        if (block != 64)
        {
            EXPECT_EQ(firstDifference(render(c, block), reference), -1) << "block " << block;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    FactorySets, BlockSize,
    testing::Values(
        // Sixteen stab voices, the densest set; and with the synths at the output rate.
        Case { "DenseStab", 89, true, {} },
        Case { "DenseStabLowQuality", 89, false, {} },
        // The median set: bass notes that end mid-block, and the echo and
        // the hall waking on sends below their input floor.
        Case { "Median", 55, true, {} },
        // The hall fed only through the echo, so it wakes in the middle of
        // its cell, after samples of the echo's return below its floor.
        Case { "HallWokenByTheEcho", 55, true,
               { { 0, param::track(0, param::halle), 0.0f, 0 }, { 0, param::track(1, param::halle), 0.0f, 0 },
                 { 0, param::track(2, param::halle), 0.0f, 0 }, { 0, param::track(3, param::halle), 0.0f, 0 },
                 { 0, param::track(4, param::halle), 0.0f, 0 }, { 0, param::track(5, param::halle), 0.0f, 0 },
                 { 0, param::track(6, param::halle), 0.0f, 0 }, { 0, param::track(7, param::halle), 0.0f, 0 } } },
        // A hat step whose time lies a hair before a block's end in beats.
        Case { "StepOnABlockSeam", 19, true, {} },
        // Knobs turned mid-bar (strip smoothers of sounding and silent tracks,
        // the hall's size, the echo's time gliding) and a queued pattern change.
        Case { "KnobsAndPatternChange", 55, true,
               { { 6001, param::track(kTrackKick, param::level), 0.3f, 0 },
                 { 6001, param::track(kTrackStab, param::level), 0.2f, 0 },
                 { 9001, param::halSize, 0.9f, 0 },
                 { 12007, param::echDiv, 8.0f, 0 },
                 { 17011, -1, 0.0f, 3 },
                 { 30001, param::track(kTrackBass, param::mute), 1.0f, 0 } } }),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
} // namespace
} // namespace kv
