// The Echo and the Halle inside the engine: their tails keep it awake until
// they have died, a panic silences them, and nothing allocates on the way.

#include "bench/BusyPattern.h"
#include "dsp/EngineHarness.h"
#include "dsp/SignalTools.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace kv::test
{
namespace
{
// A single kick sent fully into both effects, the room layer off.
void kickIntoBothEffects(EngineHarness& h)
{
    h.setSteps(0, kTrackKick, { 0 });
    h.set(param::track(kTrackKick, param::echo), 1.0f);
    h.set(param::track(kTrackKick, param::halle), 1.0f);
    h.set(param::kickDecay, 0.05f);
    h.set(param::halDecay, 0.8f);
}

// Chunks of 512 until the monitor ring stands still (the idle rule's mark).
int chunksUntilIdle(EngineHarness& h, int limit)
{
    int previous = h.engine().scopeWriteIndex();
    for (int chunk = 0; chunk < limit; ++chunk)
    {
        h.run(512);
        const int write = h.engine().scopeWriteIndex();
        if (write == previous)
            return chunk;
        previous = write;
    }
    return -1;
}

TEST(SendEffectsInEngine, TailsKeepTheEngineAwakeUntilTheyHaveDied)
{
    EngineHarness h;
    h.keepAudio = true;
    kickIntoBothEffects(h);
    h.play();
    h.run(1024);
    h.stop();
    const auto& halle = h.engine().halleUnit();
    const auto& echo = h.engine().echoUnit();
    EXPECT_FALSE(halle.isIdle());
    EXPECT_FALSE(echo.isIdle());

    // Every chunk in which either effect still rings is rendered; the engine
    // sleeps only after both have gone quiet, and then half a second more.
    int previous = h.engine().scopeWriteIndex();
    int idleAt = -1;
    int lastBusy = -1;
    for (int chunk = 0; chunk < 3000 && idleAt < 0; ++chunk)
    {
        const bool ringing = ! halle.isIdle() || ! echo.isIdle();
        h.run(512);
        const int write = h.engine().scopeWriteIndex();
        if (ringing)
        {
            ASSERT_NE(write, previous) << "chunk " << chunk;
            lastBusy = chunk;
        }
        if (write == previous)
            idleAt = chunk;
        previous = write;
    }
    ASSERT_GT(idleAt, 0);
    EXPECT_EQ(idleAt - lastBusy, 47) << "half a second after the last tail";
    EXPECT_GT(idleAt * 512, 2 * 48000) << "the hall alone rings for two seconds past its tail";
    // The returns were heard long after the kick.
    EXPECT_GT(peak(h.left, 24000, 48000), 1e-3);
}

TEST(SendEffectsInEngine, PanicSilencesBothTailsAtOnce)
{
    EngineHarness h;
    kickIntoBothEffects(h);
    h.set(param::halDecay, 20.0f);
    h.set(param::echFb, 1.0f);
    h.play();
    h.run(48000);
    h.stop();
    ASSERT_FALSE(h.engine().halleUnit().isIdle());
    h.engine().shared.panicRequest.store(true);
    h.run(512);
    EXPECT_TRUE(h.engine().halleUnit().isIdle());
    EXPECT_TRUE(h.engine().echoUnit().isIdle());
    EXPECT_EQ(h.engine().echoUnit().delay(), -1.0);
    // With nothing left ringing the engine sleeps after its half second.
    const int idleAt = chunksUntilIdle(h, 200);
    EXPECT_GE(idleAt, 44);
    EXPECT_LE(idleAt, 47);
}

TEST(SendEffectsInEngine, NoAllocationWithBothEffectsBusy)
{
    EngineHarness h(48000.0, 512);
    h.engine().setDispatchTap({});
    busy::fillPattern(h.bank(), h.snapshot);
    h.set(param::track(kTrackKick, param::echo), 0.7f);
    h.set(param::track(kTrackKick, param::halle), 0.7f);
    juce::MidiBuffer midi;
    std::vector<float> left(512), right(512);
    auto& shared = h.engine().shared;

    AllocationCounter counter;
    shared.playRequest.store(true);
    for (int chunk = 0; chunk < 4000; ++chunk)
    {
        // Every routing, a division change mid-glide, the size gliding, the
        // drive on and off, a panic and a stop into silence and idle.
        if (chunk % 500 == 0)
        {
            h.set(param::echMode, static_cast<float>((chunk / 500) % 3));
            h.set(param::echDiv, static_cast<float>((chunk / 100) % 12));
            h.set(param::halSize, (chunk / 500) % 2 == 0 ? 0.0f : 1.0f);
            h.set(param::echDrive, (chunk / 1000) % 2 == 0 ? 0.0f : 0.8f);
        }
        if (chunk == 1700)
            shared.panicRequest.store(true);
        if (chunk == 2500)
            shared.playRequest.store(false);
        if (chunk == 3500)
            shared.playRequest.store(true);
        h.engine().process(left.data(), right.data(), 200 + chunk % 313, midi, h.snapshot, h.host, h.bank());
    }
    EXPECT_EQ(counter.count(), 0);
}
} // namespace
} // namespace kv::test
