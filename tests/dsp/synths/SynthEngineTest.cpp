// The synth tracks inside the engine: the notes the scheduler gives them, ties
// from slid steps, chord identities, release on stop and panic, idling, and
// real-time safety in both qualities.

#include "SynthRig.h"
#include "bench/BusyPattern.h"
#include "dsp/EngineHarness.h"
#include "dsp/sequencer/StepRules.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kv::test
{
namespace
{
constexpr double kRate = 48000.0;
constexpr int kLongGate = 15; // 16 steps: two seconds at 120 BPM

// A step at velocity 100 whose gate outlasts what these tests play before they look at the held
// note. The pitch is in semitones on top of key and base note, so 12 sounds an octave higher.
Step longNote(int pitch = 0, bool slide = false)
{
    Step s;
    s.on = true;
    s.velocity = 100;
    s.pitch = pitch;
    s.gate = kLongGate;
    s.slide = slide;
    return s;
}

TEST(SynthEngine, DefaultStepsPlayTheDefaultNotes)
{
    // Key A (the default root) over each track's base note: BASS A1, SIGNAL A4,
    // STAB a MINOR 9 on A3.
    struct Case
    {
        int track;
        int note;
        std::vector<double> hz;
    };
    const Case cases[] = {
        { kTrackBass, 33, { 55.0 } },
        { kTrackSignal, 69, { 440.0 } },
        { kTrackStab, 57, { 220.0, 261.626, 329.628, 391.995, 493.883 } },
    };
    for (const Case& c : cases)
    {
        // A new engine for each case, so only the track under test has a step and the spectrum
        // holds nothing else.
        EngineHarness h;
        h.keepAudio = true;
        h.set(param::stabSustain, 1.0f); // hold the chord and the signal steady for the measurement
        h.set(param::sigSustain, 1.0f);
        h.setStep(0, c.track, 0, longNote());
        h.play();
        // One second is half the gate: the note is still held throughout the measured window,
        // samples 4800 to 43200.
        h.run(48000);
        ASSERT_FALSE(h.events(c.track).empty());
        EXPECT_EQ(h.events(c.track).front().note, c.note);

        if (c.hz.size() == 1)
        {
            // The scan runs 10 % either side in 0.25 Hz steps, for BASS from 49.5 to 60.5 Hz, so
            // it tells the right semitone from its neighbours but would not notice a wrong octave.
            EXPECT_NEAR(dominantHz(h.left, kRate, 4800, 43200, c.hz[0] * 0.9, c.hz[0] * 1.1, 0.25), c.hz[0], 0.5)
                << c.track;
            continue;
        }
        // Every chord note stands out against what lies a quarter tone away.
        const double quarterTone = std::exp2(1.0 / 24.0);
        // Neighbouring chord notes lie at least three semitones apart, so a probe a quarter tone
        // off, such as 226.4 Hz for 220 Hz, never lands on another note of the chord.
        for (const double hz : c.hz)
        {
            const double at = magnitudeAt(h.left, hz, kRate, 4800, 43200);
            EXPECT_GT(at, 4.0 * magnitudeAt(h.left, hz * quarterTone, kRate, 4800, 43200)) << hz;
            EXPECT_GT(at, 4.0 * magnitudeAt(h.left, hz / quarterTone, kRate, 4800, 43200)) << hz;
        }
    }
}

TEST(SynthEngine, SlidStepTiesIntoTheNextWithoutRestartingTheEnvelopes)
{
    for (const int track : { kTrackBass, kTrackSignal })
        for (const bool slide : { false, true })
        {
            EngineHarness h;
            h.set(param::bassGlide, 0.05f);
            h.set(param::sigGlide, 0.05f);
            Step first = longNote(0, slide);
            // Four steps long, so the first note is still sounding when the second step arrives,
            // with or without the slide. Only the slide flag then decides between a tie and a
            // restart.
            first.gate = 3;
            h.setStep(0, track, 0, first);
            h.setStep(0, track, 1, longNote(12));
            h.play();
            // A sixteenth at 120 BPM is 48000 / 8 = 6000 samples. Stopping 64 samples later
            // catches a restarted envelope still near 1 and a 50 ms glide barely begun.
            h.run(6000 + 64, 64); // the second step sounds at sample 6000
            const auto ons = h.eventsOfType(dsp::EventType::NoteOn);
            ASSERT_EQ(ons.size(), 2u);
            EXPECT_EQ(ons[1].legato, slide);

            // For BASS this is 33, the note the default step plays. The second step aims at 45: a
            // tie must still be below 34 here, a fresh note exactly on 45.
            const float base = static_cast<float>(9 + dsp::kSynthBase[track]); // key A
            if (track == kTrackBass)
            {
                const auto& bass = h.engine().bassTrack();
                // Comparing with the negated flag checks both ways: a fresh note must restart the
                // envelope, and a tied one must leave it decayed.
                EXPECT_EQ(bass.filterEnvelope() > 0.9f, ! slide) << "filter envelope restarts only without a tie";
                if (slide)
                    EXPECT_LT(bass.currentPitch(), base + 1.0f) << "gliding from the first note";
                else
                    EXPECT_EQ(bass.currentPitch(), base + 12.0f);
            }
            else
            {
                const auto& signal = h.engine().signalTrack();
                EXPECT_EQ(signal.modulationEnvelope() > 0.9f, ! slide);
                if (slide)
                    EXPECT_LT(signal.currentPitch(), base + 1.0f);
                else
                    EXPECT_EQ(signal.currentPitch(), base + 12.0f);
            }
        }
}

// Chords are released by id, so a scheduled chord sharing an id with a live one would be let go
// along with it.
TEST(SynthEngine, ScheduledChordIdsNeverTakeTheLiveRange)
{
    EXPECT_EQ(dsp::liveChordId(0), 100000);
    EXPECT_EQ(dsp::liveChordId(127), 100127);
    // The loop crosses both ends of the 128 reserved ids, including starting values inside them.
    for (int id = 99900; id < 100300; ++id)
    {
        const int next = dsp::nextChordId(id);
        EXPECT_FALSE(next >= 100000 && next <= 100127) << id;
    }
    EXPECT_EQ(dsp::nextChordId(99999), 100128);
    // The counter wraps to the negative ids instead of overflowing, then climbs through -1 to 0.
    EXPECT_EQ(dsp::nextChordId(std::numeric_limits<int>::max()), std::numeric_limits<int>::min());
    EXPECT_EQ(dsp::nextChordId(-1), 0);
}

TEST(SynthEngine, StopReleasesTheSynthsAndTheEngineThenSleeps)
{
    EngineHarness h;
    for (const int t : { kTrackBass, kTrackStab, kTrackSignal })
        h.setStep(0, t, 0, longNote());
    h.set(param::stabSustain, 1.0f);
    h.set(param::sigSustain, 1.0f);
    // The send effects' tails would keep the engine awake for seconds more.
    h.set(param::halOn, 0.0f);
    h.set(param::echOn, 0.0f);
    h.play();
    // Two steps into a gate of sixteen, so the release seen below comes from the stop and not from
    // the notes' own ends.
    h.run(12000);
    const auto& e = h.engine();
    ASSERT_TRUE(e.bassTrack().isGated() && e.signalTrack().isGated() && e.stabTrack().voice(0).held);

    h.stop();
    h.run(512);
    EXPECT_FALSE(e.bassTrack().isGated());
    EXPECT_FALSE(e.signalTrack().isGated());
    for (int i = 0; i < dsp::StabTrack::kVoices; ++i)
        EXPECT_FALSE(e.stabTrack().voice(i).held) << i;

    // The tails end, then half a second of silence puts the engine to sleep.
    h.run(48000 * 2);
    EXPECT_FALSE(e.bassTrack().isActive());
    EXPECT_FALSE(e.signalTrack().isActive());
    EXPECT_FALSE(e.stabTrack().busy());
    // A sleeping engine leaves the scope's write index where it is, so another 512 samples must
    // not move it.
    const int write = h.engine().scopeWriteIndex();
    h.run(512);
    EXPECT_EQ(h.engine().scopeWriteIndex(), write);
}

TEST(SynthEngine, PanicSilencesEverySynthVoiceAtOnce)
{
    EngineHarness h;
    for (const int t : { kTrackBass, kTrackStab, kTrackSignal })
        h.setStep(0, t, 0, longNote());
    h.play();
    h.run(6000);
    // Unlike a stop, which lets the voices ring out, panic must leave them inactive within the
    // next 64 samples.
    h.engine().shared.panicRequest.store(true);
    h.run(64);
    EXPECT_FALSE(h.engine().bassTrack().isActive());
    EXPECT_FALSE(h.engine().signalTrack().isActive());
    EXPECT_FALSE(h.engine().stabTrack().busy());
}

TEST(SynthEngine, NoAllocationWithTheSynthsInEitherQuality)
{
    for (const bool hq : { false, true })
    {
        EngineHarness h(kRate, 512);
        h.engine().prepare(kRate, 512, hq);
        // With an empty tap, nothing a test hook does on dispatch can add to the count.
        h.engine().setDispatchTap({});
        busy::fillPattern(h.bank(), h.snapshot);
        h.set(param::bassDrive, 0.8f);
        h.set(param::bassDetune, 0.5f);
        h.set(param::bassSub, 0.5f);
        h.set(param::stabDrive, 0.6f);
        h.set(param::stabStrum, 0.7f);
        h.set(param::sigFold, 0.5f);
        h.set(param::sigNoise, 0.3f);
        juce::MidiBuffer midi;
        std::vector<float> left(512), right(512);
        auto& shared = h.engine().shared;

        // Counting starts only here, after the engine, pattern and buffers have made their own
        // allocations.
        AllocationCounter counter;
        shared.playRequest.store(true);
        for (int chunk = 0; chunk < 3000; ++chunk)
        {
            // Panic, both filter changes and the stop each fall inside the counted run, so their
            // paths are held to zero allocations too.
            if (chunk == 1000)
                shared.panicRequest.store(true);
            if (chunk == 1500)
                h.set(param::bassFilter, 1.0f);
            if (chunk == 2000)
                h.set(param::sigMode, 2.0f);
            if (chunk == 2500)
                shared.playRequest.store(false);
            // Lengths run from 16 to 512 and start over, never beyond the prepared block size or
            // the two buffers. The 3000 calls make about 16 seconds of audio.
            h.engine().process(left.data(), right.data(), 16 + chunk % 497, midi, h.snapshot, h.host, h.bank());
        }
        EXPECT_EQ(counter.count(), 0) << hq;
    }
}
} // namespace
} // namespace kv::test
