// Transport, tempo and pattern switching, on the own clock and the host's.

#include "dsp/EngineHarness.h"

#include <gtest/gtest.h>

namespace kv::test
{
namespace
{
using dsp::EventType;

Step withCondition(int cond)
{
    Step s;
    s.on = true;
    s.cond = cond;
    return s;
}

TEST(Transport, QueuedPatternIsTakenAtOnceWhileStopped)
{
    EngineHarness h;
    h.engine().shared.queuedPattern.store(3);
    h.run(512);
    EXPECT_EQ(h.engine().shared.currentPattern.load(), 3);
    EXPECT_EQ(h.engine().shared.queuedPattern.load(), -1);
    EXPECT_EQ(h.engine().shared.playingPattern.load(), 3);

    h.engine().shared.queuedPattern.store(40); // beyond the bank: the last pattern
    h.run(512);
    EXPECT_EQ(h.engine().shared.currentPattern.load(), 15);
}

TEST(Transport, PatternSwitchLandsOnTheQuantiseBoundary)
{
    struct Case
    {
        int block;
        int quant;
        int64_t boundary; // sample of the switch
        size_t firstLoop; // sixteenths left in the loop that holds the switch
    };
    const Case cases[] = {
        { 512, 1, 192000, 16 }, // 1 BAR: beat 8; a chunk starts exactly there
        { 700, 1, 192000, 16 }, // ... and here the boundary falls inside a chunk
        { 1000, 1, 192000, 16 },
        { 700, 0, 144000, 8 },  // 1 BEAT: beat 6, half-way through a loop
        { 700, 3, 384000, 16 }, // 4 BARS: beat 16
    };
    for (const Case& c : cases)
    {
        EngineHarness h;
        for (int i = 0; i < 16; ++i)
        {
            h.setSteps(0, kTrackKick, { i });
            h.setStep(2, kTrackClap, i, withCondition(18)); // FIRST: counts loops from the switch
        }
        h.set(param::grvQuant, static_cast<float>(c.quant));
        h.play();
        h.runToBeat(5.1, c.block);
        h.engine().shared.queuedPattern.store(2);
        h.runToBeat(24.0, c.block);

        const auto kicks = h.events(kTrackKick);
        ASSERT_FALSE(kicks.empty());
        EXPECT_EQ(kicks.back().sample, c.boundary - 6000) << "block " << c.block;
        const auto claps = h.events(kTrackClap);
        ASSERT_EQ(claps.size(), c.firstLoop) << "block " << c.block << " quant " << c.quant;
        EXPECT_EQ(claps[0].sample, c.boundary);
        EXPECT_EQ(h.engine().shared.currentPattern.load(), 2);
        EXPECT_EQ(h.engine().shared.queuedPattern.load(), -1);
        EXPECT_EQ(h.engine().shared.playingPattern.load(), 2);
    }
}

TEST(Transport, LoopCountStartsFromTheStartPosition)
{
    // Start at beat 5.3 on a 16-step 1/16 track: the loop holding the start is
    // loop 1 (steps 16..31), so the step at beat 5.5 (step 22) counts as FIRST.
    EngineHarness h;
    h.setStep(0, kTrackKick, 6, withCondition(18));
    h.setStep(0, kTrackClap, 6, withCondition(19));
    h.runHost(24000 * 8, 512, 5.3, 120.0);
    const auto kicks = h.events(kTrackKick);
    ASSERT_EQ(kicks.size(), 1u);
    EXPECT_EQ(kicks[0].sample, 4800); // 0.2 beat after the start
    const auto claps = h.events(kTrackClap);
    ASSERT_EQ(claps.size(), 1u);
    EXPECT_EQ(claps[0].sample, 4800 + 96000);
}

TEST(Transport, LoopCountCarriesOverALengthChange)
{
    // A one-step track started at beat 100 has counted 400 loops; growing it to
    // 64 steps must not throw the count back to before the start.
    EngineHarness h;
    h.setTrack(0, kTrackKick, 1, 2);
    h.setStep(0, kTrackKick, 0, withCondition(19)); // NOT FIRST
    h.setTrack(0, kTrackClap, 1, 2);
    h.setStep(0, kTrackClap, 0, withCondition(18)); // FIRST
    h.runHost(24000, 512, 100.0, 120.0);
    EXPECT_EQ(h.events(kTrackKick).size(), 3u) << "loops 1..3 of the first beat";
    EXPECT_EQ(h.events(kTrackClap).size(), 1u);

    h.setTrack(0, kTrackKick, 64, 2);
    h.setTrack(0, kTrackClap, 64, 2);
    h.trace.clear();
    h.runHost(24000 * 32, 512, 101.0, 120.0);
    EXPECT_EQ(h.events(kTrackKick).size(), 2u) << "step 0 of each later 64-step loop";
    EXPECT_TRUE(h.events(kTrackClap).empty()) << "FIRST does not come back";
}

TEST(Transport, HostDrivesPositionAndTempo)
{
    EngineHarness h;
    h.setSteps(0, kTrackKick, { 0, 1 });
    h.runHost(32000 * 4, 512, 0.0, 90.0); // 90 BPM: 32000 samples a beat
    const auto kicks = h.events(kTrackKick);
    ASSERT_EQ(kicks.size(), 2u);
    EXPECT_EQ(kicks[1].sample, 8000);
    EXPECT_TRUE(h.engine().shared.hostPlaying.load());
    EXPECT_FLOAT_EQ(h.engine().shared.tempo.load(), 90.0f);

    // Host stopped but giving a tempo, own transport on: the own clock runs at the host's tempo.
    EngineHarness own;
    own.setSteps(0, kTrackKick, { 0, 1 });
    own.engine().shared.followHost.store(true);
    own.host.hasTempo = true;
    own.host.playing = false;
    own.host.bpm = 90.0;
    own.play();
    own.run(32000);
    ASSERT_EQ(own.events(kTrackKick).size(), 2u);
    EXPECT_EQ(own.events(kTrackKick)[1].sample, 8000);
    EXPECT_FALSE(own.engine().shared.hostPlaying.load());

    // Not following: the host's tempo still counts, its transport does not.
    EngineHarness free;
    free.engine().shared.followHost.store(false);
    free.host = { 90.0, 7.0, true, true };
    free.run(512);
    EXPECT_FALSE(free.engine().shared.playing.load());
    EXPECT_FLOAT_EQ(free.engine().shared.tempo.load(), 90.0f);
}

TEST(Transport, TempoIsClampedAndBadHostTempoIgnored)
{
    struct Case
    {
        double hostBpm;
        bool hasTempo;
        float own;
        float used;
    };
    const Case cases[] = {
        { 1.0, true, 128.0f, 128.0f },   // 1 BPM or less: no tempo
        { 500.0, true, 128.0f, 300.0f }, // clamped
        { 10.0, true, 128.0f, 30.0f },
        { 140.0, false, 100.0f, 100.0f },
        { std::nan(""), true, 100.0f, 100.0f },
    };
    for (const Case& c : cases)
    {
        EngineHarness h;
        h.engine().shared.followHost.store(false);
        h.host = { c.hostBpm, 0.0, false, c.hasTempo };
        h.set(param::grvTempo, c.own);
        h.run(512);
        EXPECT_FLOAT_EQ(h.engine().shared.tempo.load(), c.used) << c.hostBpm;
    }
}

TEST(Transport, HostLoopJumpReleasesAndRestartsTheLoopCount)
{
    EngineHarness h;
    h.setStep(0, kTrackKick, 0, withCondition(18)); // FIRST
    h.runHost(24000 * 16, 500, 0.0, 120.0);
    EXPECT_EQ(h.events(kTrackKick).size(), 1u);
    EXPECT_EQ(h.releases(), 0);
    h.runHost(24000 * 4, 500, 0.0, 120.0); // the host loops back to beat 0
    EXPECT_EQ(h.releases(), 1);
    ASSERT_EQ(h.events(kTrackKick).size(), 2u);
    EXPECT_EQ(h.events(kTrackKick)[1].sample, 24000 * 16);
}

TEST(Transport, StopReleasesAndRewindRestartsAtZero)
{
    EngineHarness h;
    h.setSteps(0, kTrackKick, { 0 });
    Step held;
    held.on = true;
    held.gate = 15; // sixteen steps: its off is still pending at the stop
    h.setStep(0, kTrackBass, 0, held);
    h.play();
    h.runToBeat(2.0);
    EXPECT_EQ(h.releases(), 0);
    EXPECT_GE(h.engine().shared.playhead[0].load(), 0);

    h.stop();
    h.run(512);
    EXPECT_EQ(h.releases(), 1);
    for (const auto& p : h.engine().shared.playhead)
        EXPECT_EQ(p.load(), -1);
    EXPECT_TRUE(h.eventsOfType(EventType::NoteOff).empty()) << "the pending off went with the stop";

    // Play resumes where the own clock stopped; a rewind while playing
    // releases and starts again from beat 0.
    h.play();
    h.run(512);
    EXPECT_EQ(h.engine().shared.positionBeats.load(), 2.0);
    h.engine().shared.rewindRequest.store(true);
    const int64_t rewoundAt = h.now();
    h.run(512);
    EXPECT_EQ(h.releases(), 2);
    EXPECT_EQ(h.engine().shared.positionBeats.load(), 0.0);
    EXPECT_FALSE(h.engine().shared.rewindRequest.load());
    ASSERT_FALSE(h.events(kTrackKick).empty());
    EXPECT_EQ(h.events(kTrackKick).back().sample, rewoundAt);
}

TEST(Transport, PlayheadsShowTheStepUnderTheChunkStart)
{
    EngineHarness h;
    for (const auto& p : h.engine().shared.playhead)
        EXPECT_EQ(p.load(), -1);
    h.setTrack(0, kTrackClap, 8, 4); // 1/8: 12000 samples a step
    h.set(param::track(kTrackKick, param::shift), 3);
    h.play();
    h.run(6000 * 5);
    // The last chunk started at sample 29488: sixteenth step 4, eighth step 2.
    EXPECT_EQ(h.engine().shared.playhead[kTrackKick].load(), 1); // shifted by 3
    EXPECT_EQ(h.engine().shared.playhead[kTrackClap].load(), 2);
    EXPECT_EQ(h.engine().shared.playhead[kTrackHat].load(), 4);
}
} // namespace
} // namespace kv::test
