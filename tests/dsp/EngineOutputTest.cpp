// What the engine publishes and when it sleeps: telemetry, the idle rule, and
// bounded output over random settings.

#include "EngineHarness.h"
#include "bench/BusyPattern.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kv::test
{
namespace
{
TEST(Telemetry, ScopeRingAndPeaksFollowTheOutput)
{
    EngineHarness h;
    h.keepAudio = true;
    h.setSteps(0, kTrackKick, { 0, 2 });
    h.play();
    const auto& shared = h.engine().shared;
    for (int chunk = 0; chunk < 20; ++chunk)
    {
        h.run(500);
        float l = 0.0f, r = 0.0f;
        // Only the newest chunk is scanned: the peaks must equal it exactly, with nothing held
        // over from louder chunks before.
        for (size_t i = h.left.size() - 500; i < h.left.size(); ++i)
        {
            l = std::max(l, std::abs(h.left[i]));
            r = std::max(r, std::abs(h.right[i]));
        }
        ASSERT_EQ(shared.peakLeft.load(), l) << chunk;
        ASSERT_EQ(shared.peakRight.load(), r) << chunk;
        ASSERT_EQ(shared.limiterReduction.load(), 1.0f - h.engine().masterChain().limiterGain());
    }
    // 10000 samples from construction: the ring has wrapped once.
    EXPECT_EQ(h.engine().scopeWriteIndex(), 10000 % 8192);
    // The write index stands at 1808, so the newest sample lies one behind it, at 1807. The ring
    // holds the mean of both channels.
    EXPECT_EQ(h.engine().scopeSample(1807), (h.left.back() + h.right.back()) * 0.5f);
    EXPECT_GT(shared.peakLeft.load(), 0.0f);
}

TEST(IdleRule, StoppedSilenceSleepsAndAStartWakesAtOnce)
{
    EngineHarness h;
    h.keepAudio = true;
    h.setSteps(0, kTrackKick, { 0 });
    h.set(param::kickDecay, 0.05f);
    h.play();
    h.run(2048);
    h.stop();
    auto& shared = h.engine().shared;

    // Run until the kick and its meter have died down and half a second of
    // silent chunks has passed; from then on the ring stands still.
    int idleAt = -1;
    int previousWrite = h.engine().scopeWriteIndex();
    for (int chunk = 0; chunk < 400 && idleAt < 0; ++chunk)
    {
        h.run(512);
        const int write = h.engine().scopeWriteIndex();
        // An awake chunk moves the index by 512 in a ring of 8192, so it cannot land on the same
        // place; an equal index means nothing was written.
        if (write == previousWrite)
            idleAt = chunk;
        previousWrite = write;
    }
    // idleAt is also the number of chunks before the first idle one: 47 * 512 = 24064 samples,
    // just over the 24000 of half a second, where 46 would give 23552. If the ring never stood
    // still, idleAt is -1 and this fails too.
    ASSERT_GE(idleAt, 47) << "at least half a second of silent chunks first";
    const float before = shared.trackPeak[kTrackKick].load();
    h.run(512);
    // The track meter goes on falling, by a fifth a chunk, while the ring stands still.
    EXPECT_FLOAT_EQ(shared.trackPeak[kTrackKick].load(), before * 0.8f);
    EXPECT_EQ(shared.peakLeft.load(), 0.0f);
    for (size_t i = h.left.size() - 512; i < h.left.size(); ++i)
        ASSERT_EQ(h.left[i], 0.0f);

    // Starting the transport sounds in the very next chunk.
    h.play();
    h.run(512);
    EXPECT_GT(shared.peakLeft.load(), 0.0f);
}

TEST(IdleRule, HeldOrSwitchedOnStrobeKeepsTheEngineAwake)
{
    // Neither case starts the transport, so the strobe alone has to keep the ring moving. 200
    // chunks are 102400 samples, over two seconds and well past the half second of silence after
    // which the engine may sleep.
    for (const bool hold : { false, true })
    {
        EngineHarness h;
        if (hold)
            h.engine().shared.strobeHold.store(true);
        else
            h.set(param::strOn, 1.0f);
        int moves = 0;
        int previous = h.engine().scopeWriteIndex();
        for (int chunk = 0; chunk < 200; ++chunk)
        {
            h.run(512);
            moves += h.engine().scopeWriteIndex() != previous ? 1 : 0;
            previous = h.engine().scopeWriteIndex();
        }
        EXPECT_EQ(moves, 200) << (hold ? "held" : "switched on");
    }
}

TEST(EngineOutput, FiniteAndUnderFullScaleForRandomSettings)
{
    dsp::Rng rng { 777 };
    const auto& catalogue = params();
    for (int trial = 0; trial < 12; ++trial)
    {
        EngineHarness h(trial % 3 == 0 ? 44100.0 : 48000.0, 512);
        h.keepAudio = true;
        busy::fillPattern(h.bank(), h.snapshot);
        for (int i = 0; i < kNumParams; ++i)
        {
            const ParamInfo& p = catalogue[static_cast<size_t>(i)];
            // Trial 0 puts every parameter at its maximum and trial 1 at its minimum; the rest
            // draw from a fixed seed, so a failing trial comes back on the next run.
            const float u = trial == 0 ? 1.0f : trial == 1 ? 0.0f : rng.uniform();
            h.set(i, p.min + (p.max - p.min) * u);
        }
        // Undoes the mutes set by the loop above, which could leave the bounds tested on silence.
        for (int t = 0; t < kNumTracks; ++t)
            h.set(param::track(t, param::mute), 0.0f);
        h.play();
        // Block sizes run from 64 to 64 + 11 * 37 = 471, which stays under the 512 the harness was
        // prepared for.
        h.run(48000 * 2, 64 + trial * 37);
        for (size_t i = 0; i < h.left.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(h.left[i]) && std::isfinite(h.right[i])) << "trial " << trial << " at " << i;
            ASSERT_LE(std::abs(h.left[i]), 1.0f) << "trial " << trial << " at " << i;
            ASSERT_LE(std::abs(h.right[i]), 1.0f) << "trial " << trial << " at " << i;
        }
    }
}
} // namespace
} // namespace kv::test
