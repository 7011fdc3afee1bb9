/*
 * Checks the arithmetic that decides which sequencer steps play: spreading pulses over a step
 * count, snapping pitches to a scale, per-step conditions, the random generator behind them, and
 * floored division. Most tests walk a table of inputs and exact results, naming the failing case
 * in the message. Random draws start from fixed seeds, so each run sees the same sequence. The
 * condition tests also watch the generator itself, because a missing or extra draw would shift
 * later results.
 */
#include "dsp/sequencer/Euclid.h"
#include "dsp/sequencer/StepRules.h"

#include <gtest/gtest.h>

#include <vector>

namespace kv::dsp
{
namespace
{
// Turns the flags into a list of hit positions, so a failure prints indices. The buffer holds 64
// flags, so steps must not exceed 64.
std::vector<int> hitsOf(int pulses, int steps, int rotate)
{
    bool out[64] = {};
    euclid(pulses, steps, rotate, out);
    std::vector<int> hits;
    for (int i = 0; i < steps; ++i)
        if (out[i])
            hits.push_back(i);
    return hits;
}

TEST(Euclid, FillsAndRotations)
{
    struct Case
    {
        int pulses, steps, rotate;
        std::vector<int> hits;
    };
    // Rotation adds to each position modulo the length: by -1, the hits 0, 3, 6 become 7, 2, 5,
    // listed here in ascending order.
    const Case cases[] = {
        { 3, 8, 0, { 0, 3, 6 } },
        { 3, 8, 1, { 1, 4, 7 } },
        { 3, 8, 9, { 1, 4, 7 } },   // rotate wraps at the length
        { 3, 8, -1, { 2, 5, 7 } },  // negative rotate moves hits earlier
        { 4, 16, 0, { 0, 4, 8, 12 } },
        { 5, 8, 0, { 0, 2, 4, 5, 7 } },
        { 0, 8, 0, {} },
        { -2, 8, 0, {} },
        { 12, 8, 0, { 0, 1, 2, 3, 4, 5, 6, 7 } }, // more pulses than steps: every step
        { 1, 1, 5, { 0 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(hitsOf(c.pulses, c.steps, c.rotate), c.hits) << c.pulses << "/" << c.steps << " r" << c.rotate;
}

TEST(Euclid, AccentsFallOnTheHitsInOrder)
{
    EuclidCache cache;
    cache.update(3, 8, 0, 1);
    EXPECT_TRUE(cache.accent[0]);
    EXPECT_FALSE(cache.accent[3]);
    EXPECT_FALSE(cache.accent[6]);

    // Two accents over four hits: the first and third hit.
    cache.update(4, 16, 0, 2);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(cache.accent[static_cast<size_t>(i)], i == 0 || i == 8) << i;

    // Accents on a rotated fill follow the hits, not the positions.
    cache.update(3, 8, 1, 1);
    EXPECT_TRUE(cache.hit[1]);
    EXPECT_TRUE(cache.accent[1]);
    EXPECT_FALSE(cache.accent[0]);
}

TEST(Euclid, CacheRebuildsOnlyOnANewKey)
{
    EuclidCache cache;
    cache.update(3, 8, 0, 0);
    cache.hit[1] = true; // a marker that a rebuild would wipe
    cache.update(3, 8, 0, 0);
    EXPECT_TRUE(cache.hit[1]);
    // Only the length differs from the cached key. Position 1 is a hit in neither fill, so a
    // marker left there would mean stale data.
    cache.update(3, 16, 0, 0);
    EXPECT_FALSE(cache.hit[1]);
    EXPECT_FALSE(cache.hit[8]) << "positions beyond the fill stay off";
}

TEST(ScaleQuantise, NearestDegreeTiesGoDown)
{
    struct Case
    {
        int pitch, scale, note;
    };
    // In scale 0, pitch 4 lies midway between degrees 3 and 5 and drops to 3. Negative pitches
    // follow the same pattern an octave down: 11 gives 10, so -1 gives -2.
    const Case cases[] = {
        { 1, 0, 0 },  { 4, 0, 3 },   { 11, 0, 10 }, { -1, 0, -2 }, { 6, 0, 5 },
        { 13, 0, 12 }, { -13, 0, -14 }, { 48, 0, 48 }, { -48, 0, -48 },
        { 1, 5, 0 },  { 8, 5, 7 },   { 11, 5, 10 }, // PENTATONIC
        { 4, 1, 3 },  { 11, 3, 11 }, // PHRYGIAN, HARM MINOR keeps its raised seventh
        { 6, 7, 6 },  { 6, 99, 6 },  // CHROMATIC and rows beyond leave the pitch alone
    };
    for (const Case& c : cases)
        EXPECT_EQ(quantiseToScale(c.pitch, c.scale), c.note) << c.pitch << " in scale " << c.scale;
}

TEST(Conditions, LoopRatiosFirstAndFill)
{
    // Bit d set: the condition passes in loop d (0..7) after the start.
    struct Case
    {
        int cond;
        unsigned loops;
    };
    // For example, 0x49 has bits 0, 3 and 6 set: one loop in three, starting with the first.
    const Case cases[] = {
        { 0, 0xFF },  { 6, 0x55 },  { 7, 0xAA },  { 8, 0x49 },  { 9, 0x92 },  { 10, 0x24 }, { 11, 0x11 },
        { 12, 0x22 }, { 13, 0x44 }, { 14, 0x88 }, { 15, 0x01 }, { 18, 0x01 }, { 19, 0xFE },
    };
    for (const Case& c : cases)
    {
        unsigned played = 0;
        Rng rng { 48710 };
        for (int d = 0; d < 8; ++d)
            if (conditionPasses(c.cond, d, false, rng))
                played |= 1u << d;
        EXPECT_EQ(played, c.loops) << "condition " << c.cond;
        EXPECT_EQ(rng.state, 48710u) << "condition " << c.cond << " must not draw";
    }

    Rng rng { 1 };
    EXPECT_TRUE(conditionPasses(16, 0, true, rng));
    EXPECT_FALSE(conditionPasses(16, 0, false, rng));
    EXPECT_TRUE(conditionPasses(17, 0, false, rng));
    EXPECT_FALSE(conditionPasses(17, 0, true, rng));
    // Before the start (a negative loop count) nothing counts as FIRST, and the ratios stay periodic.
    EXPECT_FALSE(conditionPasses(18, -1, false, rng));
    // The floored remainder of -1 by 2 is 1, the odd loop; the % operator would give -1.
    EXPECT_TRUE(conditionPasses(7, -1, false, rng));
}

TEST(Conditions, ProbabilitiesDrawOnceEach)
{
    const float odds[] = { 0.9f, 0.75f, 0.5f, 0.25f, 0.1f };
    for (int cond = 1; cond <= 5; ++cond)
    {
        Rng rng { 48710 };
        // Same seed, advanced by one uniform() per pass: a condition drawing twice or not at all
        // would fall out of step with it.
        Rng reference { 48710 };
        int passes = 0;
        constexpr int kDraws = 20000;
        for (int i = 0; i < kDraws; ++i)
        {
            const bool passed = conditionPasses(cond, i, false, rng);
            EXPECT_EQ(passed, reference.uniform() < odds[cond - 1]);
            passes += passed ? 1 : 0;
        }
        // At odds of 0.5 the standard deviation over 20000 draws is about 0.0035, so 0.015 leaves
        // ample room.
        EXPECT_NEAR(passes / double(kDraws), odds[cond - 1], 0.015) << "condition " << cond;
    }
}

TEST(Rng, XorshiftSequenceAndRanges)
{
    Rng rng { 1 };
    EXPECT_EQ(rng.next(), 270369u); // 1 ^ 1<<13 = 8193; ^ >>17 = 8193; ^ <<5 = 270369
    Rng r { 48710 };
    float lo = 1.0f, hi = 0.0f;
    for (int i = 0; i < 100000; ++i)
    {
        const float u = r.uniform();
        lo = std::min(lo, u);
        hi = std::max(hi, u);
    }
    EXPECT_GE(lo, 0.0f);
    // Converting large 32-bit values to float can round up to 1.0, which must not get through.
    EXPECT_LT(hi, 1.0f);
    // From state 2, next() gives 540738, which is even, so returning it unchanged would fail here.
    EXPECT_EQ(Rng { 2 }.nextSeed() & 1u, 1u);
}

TEST(StepRules, FloorDivisionRoundsDown)
{
    EXPECT_EQ(floorDiv(21, 16), 1);
    // Plain integer division gives 0 here, which would put the step before the start in loop 0.
    EXPECT_EQ(floorDiv(-1, 16), -1);
    EXPECT_EQ(floorDiv(-16, 16), -1);
    EXPECT_EQ(floorDiv(-17, 16), -2);
    EXPECT_EQ(floorMod(-1, 16), 15);
    // The largest id wraps to the smallest int, written as a subtraction because 2147483648 does
    // not fit an int.
    EXPECT_EQ(nextId(2147483647), -2147483647 - 1);
}
} // namespace
} // namespace kv::dsp
