// An hour of the busiest factory set under random automation: every parameter
// of the catalogue glides to random targets (now and then jumping to an end
// of its range), patterns change, live notes come and go. Every sample must be
// finite and inside the output's ceiling.
//
// The cost of rendering is printed, for a reader to see that an hour of use
// leaves the engine no slower: the set as stored is timed for 20 s before the
// hour and again after it (once the hour's tails have died away), and the
// cost under automation every ten minutes (that one follows wherever the
// automation has taken the sound). None of it is a pass condition.
//
// Optimised builds simulate the full hour; the unoptimised sanitizer build,
// about thirty times slower, simulates a minute of it.

#include "bench/FactorySetPlayer.h"
#include "dsp/blocks/Rng.h"
#include "dsp/blocks/Saturation.h"
#include "model/Params.h"
#include "sets/SetLibrary.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>

namespace kv
{
namespace
{
#if defined(NDEBUG)
constexpr double kSimulatedSeconds = 3600.0;
#else
constexpr double kSimulatedSeconds = 60.0;
#endif
constexpr double kReportSeconds = 600.0;
constexpr double kReferenceSeconds = 20.0;
constexpr double kSettleSeconds = 30.0;
constexpr int kBlock = 512;
constexpr double kRate = 48000.0;

// One parameter's automation: a straight glide from where it is to a target.
struct Glide
{
    float from = 0.0f;
    float to = 0.0f;
    int length = 1; // blocks
    int at = 0;
};

const Set& busiestFactorySet()
{
    const SetLibrary& lib = SetLibrary::get();
    size_t best = 0;
    double bestDensity = -1.0;
    for (size_t s = 0; s < lib.factorySets.size(); ++s)
    {
        const Set& set = lib.factorySets[s];
        const double density = bench::stepsPerBeat(set.patterns[static_cast<size_t>(bench::densestPattern(set))]);
        if (density > bestDensity)
        {
            bestDensity = density;
            best = s;
        }
    }
    return lib.factorySets[best];
}

// Seconds of steady clock per block over `seconds` of the set as it is now.
template <typename Check>
double timeBlocks(bench::SetPlayer& player, double seconds, Check&& check)
{
    const auto blocks = static_cast<int>(seconds * kRate / kBlock);
    double total = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        const auto start = std::chrono::steady_clock::now();
        player.renderBlock();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        check();
    }
    return total / std::max(blocks, 1);
}

TEST(EngineSoak, AnHourOfTheBusiestSetUnderRandomAutomationStaysFiniteAndInsideTheCeiling)
{
    const Set& set = busiestFactorySet();
    bench::SetPlayer player;
    player.start(set, bench::densestPattern(set), kRate, kBlock, true);
    const auto& catalogue = params();
    dsp::Rng rng(60 * 60);
    std::array<Glide, kNumParams> glides {};
    for (size_t i = 0; i < glides.size(); ++i)
        glides[i] = { set.values[i], set.values[i], 1, 1 };

    const auto totalBlocks = static_cast<int64_t>(kSimulatedSeconds * kRate / kBlock);
    const auto reportBlocks = static_cast<int64_t>(kReportSeconds * kRate / kBlock);
    int64_t outside = 0;
    double worst = 0.0;
    auto checkBlock = [&]
    {
        for (const auto* channel : { &player.left, &player.right })
            for (const float v : *channel)
                if (! (std::abs(v) <= dsp::kClipCeiling))
                {
                    ++outside;
                    worst = std::isfinite(v) ? std::max(worst, static_cast<double>(std::abs(v))) : INFINITY;
                }
    };

    const auto runStart = std::chrono::steady_clock::now();
    const double before = timeBlocks(player, kReferenceSeconds, checkBlock);
    double renderSeconds = 0.0;
    for (int64_t b = 0; b < totalBlocks; ++b)
    {
        // A few parameters a block take a new glide: over 20 ms to 4 s, one in
        // ten straight to an end of its range.
        for (int k = 0; k < 3; ++k)
        {
            const auto i = static_cast<size_t>(rng.next() % kNumParams);
            const ParamInfo& info = catalogue[i];
            float target = info.min + (info.max - info.min) * rng.uniform();
            if (rng.next() % 10 == 0)
                target = rng.next() % 2 == 0 ? info.min : info.max;
            glides[i] = { player.snapshot.values[i], target, 2 + static_cast<int>(rng.next() % 375), 0 };
        }
        for (size_t i = 0; i < glides.size(); ++i)
        {
            Glide& g = glides[i];
            if (g.at < g.length)
            {
                ++g.at;
                player.snapshot.values[i] = g.from + (g.to - g.from) * static_cast<float>(g.at) / static_cast<float>(g.length);
            }
        }
        // Now and then another pattern, a live chord, a release.
        if (b % 750 == 0)
            player.engine->shared.queuedPattern = static_cast<int>(rng.next() % kNumPatterns);
        if (b % 37 == 0)
        {
            const int channel = 1 + static_cast<int>(rng.next() % 10);
            const int note = 24 + static_cast<int>(rng.next() % 72);
            player.midi.addEvent(juce::MidiMessage::noteOn(channel, note, static_cast<juce::uint8>(1 + rng.next() % 127)),
                                 static_cast<int>(rng.next() % kBlock));
            player.midi.addEvent(juce::MidiMessage::noteOff(channel, note), kBlock - 1);
        }

        const auto start = std::chrono::steady_clock::now();
        player.renderBlock();
        renderSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        checkBlock();

        if ((b + 1) % reportBlocks == 0)
        {
            // Also how far the run has come, for a reader watching it (about every 30 s in Release).
            std::printf("soak %s, minute %.0f of %.0f: %.1f us per block of %d (%.0f s so far)\n", set.name.toRawUTF8(),
                        (b + 1) * kBlock / kRate / 60.0, kSimulatedSeconds / 60.0,
                        1e6 * renderSeconds / static_cast<double>(reportBlocks), kBlock,
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - runStart).count());
            std::fflush(stdout);
            renderSeconds = 0.0;
        }
    }

    // The set as stored again, on the same pattern, once the tails are gone.
    std::copy(set.values.begin(), set.values.end(), player.snapshot.values.begin());
    player.engine->shared.queuedPattern = bench::densestPattern(set);
    timeBlocks(player, kSettleSeconds, checkBlock);
    const double after = timeBlocks(player, kReferenceSeconds, checkBlock);
    std::printf("soak %s: the set as stored, %.1f us per block before the hour, %.1f us after it\n",
                set.name.toRawUTF8(), 1e6 * before, 1e6 * after);

    EXPECT_EQ(outside, 0) << "samples outside the ceiling or not finite; worst " << worst;
}
} // namespace
} // namespace kv
