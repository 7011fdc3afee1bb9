// The engine frame: queues, dispatch order, reset, chunk-size independence,
// real-time safety and bad input.

#include "EngineHarness.h"
#include "bench/BusyPattern.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kv::test
{
namespace
{
using dsp::EventType;

TEST(EngineFrame, SameTraceForEveryBlockSize)
{
    // Random draws, conditions, swing, nudges, ratchets, slides and chords:
    // the events must land on the same samples, in the same order, however the
    // audio is cut. The own clock counts samples, so no step drifts by a sample.
    std::vector<TraceEvent> reference;
    for (const int block : { 1000, 512, 64, 16 })
    {
        EngineHarness h;
        busy::fillPattern(h.bank(), h.snapshot);
        h.play();
        h.runToBeat(32.0, block);
        if (reference.empty())
        {
            reference = h.trace;
            ASSERT_GT(reference.size(), 500u);
            continue;
        }
        ASSERT_EQ(h.trace.size(), reference.size()) << "block " << block;
        for (size_t i = 0; i < reference.size(); ++i)
            ASSERT_EQ(h.trace[i], reference[i]) << "block " << block << ", event " << i << " at sample "
                                                << reference[i].sample;
    }
}

TEST(EngineFrame, BlockQueueKeepsTheFirst1024Events)
{
    // 1100 triggers inside one four-beat chunk: four tracks of 32 eight-fold
    // ratchets (1024) and 19 four-fold ones on the PERC (76).
    EngineHarness h(48000.0, 96000);
    Step dense;
    dense.on = true;
    dense.ratchet = 8;
    for (int t = 0; t < 4; ++t)
    {
        h.setTrack(0, t, 32, 0);
        for (int i = 0; i < 32; ++i)
            h.setStep(0, t, i, dense);
    }
    h.setTrack(0, kTrackPerc, 32, 0);
    dense.ratchet = 4;
    for (int i = 0; i < 19; ++i)
        h.setStep(0, kTrackPerc, i, dense);
    h.play();
    h.run(96000, 96000);

    EXPECT_EQ(h.trace.size(), 1024u);
    int counted = 0;
    for (const auto& c : h.engine().shared.hitCount)
        counted += c.load();
    EXPECT_EQ(counted, 1024);
    // The later events are the ones lost, whatever their track.
    EXPECT_LT(h.trace.back().sample, 96000);
    for (size_t i = 1; i < h.trace.size(); ++i)
        ASSERT_LE(h.trace[i - 1].sample, h.trace[i].sample);
}

TEST(EngineFrame, PanicReleasesNotesAndDropsTheirPendingEnds)
{
    EngineHarness h;
    Step held;
    held.on = true;
    held.gate = 15; // sixteen steps
    h.setStep(0, kTrackBass, 0, held);
    Step ratchet;
    ratchet.on = true;
    ratchet.ratchet = 2;
    h.setTrack(0, kTrackKick, 16, 5); // quarter steps: the second repeat is half a beat later
    h.setStep(0, kTrackKick, 0, ratchet);
    h.play();
    h.run(6000);
    const double before = h.engine().shared.positionBeats.load();
    h.engine().shared.panicRequest.store(true);
    h.run(24000 * 4);

    EXPECT_FALSE(h.engine().shared.panicRequest.load());
    EXPECT_EQ(h.releases(), 1);
    EXPECT_TRUE(h.eventsOfType(EventType::NoteOff).empty()) << "the held note's end was dropped";
    EXPECT_EQ(h.events(kTrackKick).size(), 1u) << "the pending ratchet repeat was dropped";
    EXPECT_GT(h.engine().shared.positionBeats.load(), before) << "the transport runs on";
    EXPECT_TRUE(h.engine().shared.playing.load());
}

TEST(EngineFrame, EventsAtOneOffsetDispatchInOrderOfInsertion)
{
    // Kick, clap and hat on the same step, with the hat's second repeat and the
    // clap on one sample: the sort must keep track order on equal offsets.
    EngineHarness h;
    for (int t = 0; t < 3; ++t)
        h.setSteps(0, t, { 1 });
    h.play();
    h.run(12000, 100);
    ASSERT_EQ(h.trace.size(), 3u);
    for (int t = 0; t < 3; ++t)
    {
        EXPECT_EQ(h.trace[static_cast<size_t>(t)].track, t);
        EXPECT_EQ(h.trace[static_cast<size_t>(t)].sample, 6000);
    }
}

TEST(EngineFrame, NoAllocationInProcess)
{
    EngineHarness h(48000.0, 512);
    h.engine().setDispatchTap({});
    busy::fillPattern(h.bank(), h.snapshot);
    busy::fillPattern(h.bank(), h.snapshot, 1);
    juce::MidiBuffer midi;
    midi.ensureSize(256);
    std::vector<float> left(512), right(512);

    AllocationCounter counter;
    auto& shared = h.engine().shared;
    shared.playRequest.store(true);
    for (int chunk = 0; chunk < 6000; ++chunk)
    {
        if (chunk == 1000)
            shared.queuedPattern.store(1);
        if (chunk == 2000)
            shared.panicRequest.store(true);
        if (chunk == 3000)
            shared.playRequest.store(false);
        if (chunk == 3500)
            shared.playRequest.store(true);
        if (chunk == 4000)
            shared.rewindRequest.store(true);
        if (chunk == 1500)
        {
            // Every effect of the chain engaged: room, tone, DJ filter, strobe, shelves.
            h.set(param::rumAmount, 1.0f);
            h.set(param::rumDelay, 5.0f);
            h.set(param::track(kTrackKick, param::chtone), -0.4f);
            h.set(param::mstFilter, 0.3f);
            h.set(param::mstLow, 4.0f);
            h.set(param::strOn, 1.0f);
        }
        if (chunk == 2500)
            h.set(param::strMode, 2.0f);
        h.engine().process(left.data(), right.data(), 256 + chunk % 257, midi, h.snapshot, h.host, h.bank());
    }
    EXPECT_EQ(counter.count(), 0);
}

TEST(EngineFrame, BadInputIsReadSafely)
{
    EngineHarness h;
    // A snapshot of garbage: not-finite values read as defaults, the rest clamped.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int i = 0; i < kNumParams; ++i)
        h.set(i, i % 3 == 0 ? nan : (i % 3 == 1 ? inf : -1.0e9f));
    for (int t = 0; t < 2; ++t)
        h.set(param::track(t, param::chance), 1.0f); // clamped to 0 it would silence the tracks
    // A bank track whose stored length and rate are out of range.
    h.bank().tracks[0][0].length.store(999);
    h.bank().tracks[0][0].rate.store(-7);
    h.bank().tracks[0][1].length.store(-3);
    h.bank().tracks[0][1].rate.store(42);
    for (int t = 0; t < 2; ++t)
        for (auto& word : h.bank().tracks[0][static_cast<size_t>(t)].steps)
            word.store(~uint64_t { 0 });
    h.engine().shared.currentPattern.store(-5);
    h.engine().shared.selectedTrack.store(99);
    h.play();
    h.run(24000 * 4, 333);
    EXPECT_FALSE(h.trace.empty());
    for (const auto& e : h.trace)
        EXPECT_TRUE(e.release || (e.track >= 0 && e.track < kNumTracks));

    // A host position that is not finite or absurdly far leaves the engine running.
    EngineHarness host;
    host.setSteps(0, kTrackKick, { 0 });
    host.runHost(512, 512, std::nan(""), 120.0);
    host.runHost(512, 512, 1.0e300, 120.0);
    host.runHost(512, 512, -1.0e300, 120.0);
    EXPECT_TRUE(host.engine().shared.playing.load());
    EXPECT_TRUE(std::isfinite(host.engine().shared.positionBeats.load()));
}

TEST(EngineFrame, RendersAtMostTheBlockItWasPreparedFor)
{
    dsp::Engine engine;
    engine.prepare(44100.0, 8, false);
    EXPECT_EQ(engine.getMaxBlock(), 16);
    PatternBank bank;
    const Snapshot s = dsp::SnapshotSanitiser().defaults();
    std::vector<float> left(64, 7.0f), right(64, 7.0f);
    engine.process(left.data(), right.data(), 64, {}, s, {}, bank);
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ(left[static_cast<size_t>(i)], i < 16 ? 0.0f : 7.0f) << i;
        EXPECT_EQ(right[static_cast<size_t>(i)], i < 16 ? 0.0f : 7.0f) << i;
    }
    engine.process(left.data(), right.data(), 0, {}, s, {}, bank);
    engine.process(left.data(), right.data(), -5, {}, s, {}, bank);
}
} // namespace
} // namespace kv::test
