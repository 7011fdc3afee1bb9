#include "dsp/EngineHarness.h"

#include <gtest/gtest.h>

#include <array>
#include <tuple>
#include <vector>

namespace kv
{
namespace
{
using dsp::EventType;

// One dispatched event with its absolute sample.
struct Heard
{
    int64_t sample = 0;
    dsp::DispatchRecord record;
};

// An engine at 120 BPM (24000 samples a beat) whose every dispatched event is
// kept whole, live flag and pitch included.
class LiveInputTest : public ::testing::Test
{
protected:
    LiveInputTest() { h.engine().setDispatchTap({ &LiveInputTest::hear, this }); }

    static void hear(void* context, const dsp::DispatchRecord& record)
    {
        auto* self = static_cast<LiveInputTest*>(context);
        self->heard.push_back({ self->h.now() + record.hit.offset, record });
    }

    // The message at `offset` in the next chunk of 512 samples.
    void send(const juce::MidiMessage& message, int offset = 0)
    {
        h.midi.addEvent(message, offset);
        h.run(512);
    }

    void sendBytes(std::initializer_list<juce::uint8> bytes)
    {
        const std::vector<juce::uint8> data(bytes);
        h.midi.addEvent(data.data(), static_cast<int>(data.size()), 0);
        h.run(512);
    }

    std::vector<dsp::ScheduledHit> live() const
    {
        std::vector<dsp::ScheduledHit> out;
        for (const Heard& e : heard)
            if (e.record.hit.live && ! e.record.synthRelease)
                out.push_back(e.record.hit);
        return out;
    }

    std::vector<dsp::Recording> recordings()
    {
        std::vector<dsp::Recording> out;
        dsp::Recording r;
        while (h.engine().popRecording(r))
            out.push_back(r);
        return out;
    }

    dsp::EngineShared& shared() { return h.engine().shared; }

    test::EngineHarness h;
    std::vector<Heard> heard;
};

juce::MidiMessage on(int channel, int note, int velocity = 100)
{
    return juce::MidiMessage::noteOn(channel, note, static_cast<juce::uint8>(velocity));
}

juce::MidiMessage off(int channel, int note)
{
    return juce::MidiMessage::noteOff(channel, note);
}

TEST_F(LiveInputTest, ThePercussionChannelPlaysTheDrumMap)
{
    // The map as the manual gives it; every other note plays nothing.
    std::array<int, 128> expected;
    expected.fill(-1);
    for (int n : { 35, 36 })
        expected[static_cast<size_t>(n)] = kTrackKick;
    for (int n : { 37, 38, 39, 40 })
        expected[static_cast<size_t>(n)] = kTrackClap;
    for (int n : { 42, 44 })
        expected[static_cast<size_t>(n)] = kTrackHat;
    for (int n : { 46, 49, 51, 52, 53, 55, 57, 59 })
        expected[static_cast<size_t>(n)] = kTrackOpen;
    for (int n : { 41, 43, 45, 47, 48, 50, 54, 56, 58, 75, 76, 77 })
        expected[static_cast<size_t>(n)] = kTrackPerc;
    for (int n = 60; n <= 70; ++n)
        expected[static_cast<size_t>(n)] = kTrackPerc;

    shared().selectedTrack = kTrackBass; // the channel ignores the selection
    for (int note = 0; note < 128; ++note)
        h.midi.addEvent(on(10, note), note * 2);
    h.run(512);

    std::array<int, 128> played;
    played.fill(-1);
    for (const auto& hit : live())
    {
        ASSERT_EQ(hit.type, EventType::Trigger);
        EXPECT_EQ(hit.pitch, 0.0f);
        played[static_cast<size_t>(hit.offset / 2)] = hit.track;
    }
    EXPECT_EQ(played, expected);

    // Drum note-offs do nothing.
    heard.clear();
    send(off(10, 36));
    EXPECT_TRUE(live().empty());
}

TEST_F(LiveInputTest, ChannelModeAddressesTracksByChannel)
{
    struct Case
    {
        int mode;
        int channel;
        int note;
        int track;
    };
    const Case cases[] = {
        { 0, 3, 60, kTrackPerc },   // the selected track
        { 1, 3, 60, kTrackHat },    // channel 3 is track 3
        { 1, 1, 60, kTrackKick },
        { 1, 9, 60, kTrackPerc },   // past the eighth channel: the selected track
        { 1, 10, 36, kTrackKick },  // the percussion channel keeps its map
        { 1, 6, 60, kTrackBass },
    };
    shared().selectedTrack = kTrackPerc;
    for (const Case& c : cases)
    {
        shared().midiMode = c.mode;
        heard.clear();
        send(on(c.channel, c.note));
        send(off(c.channel, c.note));
        ASSERT_FALSE(live().empty()) << c.mode << " " << c.channel;
        EXPECT_EQ(live().front().track, c.track) << c.mode << " " << c.channel;
    }
}

TEST_F(LiveInputTest, DrumPitchFollowsTheNoteWithinFourOctaves)
{
    shared().selectedTrack = kTrackClap;
    const std::pair<int, float> cases[] = { { 0, -48.0f }, { 11, -48.0f }, { 60, 0.0f }, { 72, 12.0f }, { 127, 48.0f } };
    for (const auto& [note, pitch] : cases)
    {
        heard.clear();
        send(on(1, note));
        ASSERT_EQ(live().size(), 1u);
        EXPECT_EQ(live()[0].pitch, pitch) << note;
    }
}

TEST_F(LiveInputTest, TheMonoSynthsPlayLegatoFromAStackOfHeldNotes)
{
    shared().selectedTrack = kTrackBass;
    send(on(1, 48));
    send(on(1, 52));
    send(off(1, 52));
    send(off(1, 48));

    std::vector<std::tuple<EventType, int, float, bool>> seen;
    for (const Heard& e : heard)
        if (e.record.hit.live)
            seen.emplace_back(e.record.hit.type, e.record.hit.note, e.record.hit.velocity, e.record.legato);
    const std::vector<std::tuple<EventType, int, float, bool>> expected = {
        { EventType::NoteOn, 48, 100.0f / 127.0f, false },
        { EventType::NoteOn, 52, 100.0f / 127.0f, true },
        { EventType::NoteOn, 48, 0.8f, true }, // back to the key still held
        { EventType::NoteOff, 0, 1.0f, false },
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(LiveInputTest, ANoteOffGoesWhereItsNoteOnWent)
{
    // Changing the selected track or the channel mode while keys are down
    // must not leave a note hanging on the first track.
    shared().selectedTrack = kTrackBass;
    send(on(1, 48));
    shared().selectedTrack = kTrackSignal;
    send(off(1, 48));

    shared().midiMode = 1;
    send(on(8, 60)); // channel 8: SIGNAL
    shared().midiMode = 0;
    shared().selectedTrack = kTrackStab;
    send(off(8, 60));

    const auto hits = live();
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_EQ(hits[1].track, kTrackBass);
    EXPECT_EQ(hits[1].type, EventType::NoteOff);
    EXPECT_EQ(hits[3].track, kTrackSignal);
    EXPECT_EQ(hits[3].type, EventType::NoteOff);
}

TEST_F(LiveInputTest, AllNotesOffReleasesTheSynthsAndDropsTheirQueuedEvents)
{
    // A BASS step four beats long: its note-off waits in the pending queue.
    h.setTrack(0, kTrackBass, 64, 2);
    Step longNote;
    longNote.on = true;
    longNote.gate = 15;
    h.setStep(0, kTrackBass, 0, longNote);
    h.play();
    h.run(512);

    shared().selectedTrack = kTrackBass;
    send(on(1, 40));
    for (int controller : { 123, 120 })
    {
        heard.clear();
        send(juce::MidiMessage::controllerEvent(5, controller, 0));
        int releases = 0;
        for (const Heard& e : heard)
            releases += e.record.synthRelease ? 1 : 0;
        EXPECT_EQ(releases, 1) << controller;
    }
    heard.clear();
    h.runToBeat(6.0);
    for (const Heard& e : heard)
        EXPECT_NE(e.record.hit.type, EventType::NoteOff) << "at sample " << e.sample;

    // The stack went too: the next key is not played legato.
    heard.clear();
    send(on(1, 43));
    ASSERT_FALSE(live().empty());
    EXPECT_FALSE(heard.back().record.legato);
}

TEST_F(LiveInputTest, MalformedMessagesAreSkipped)
{
    shared().selectedTrack = kTrackBass;
    sendBytes({ 0x90, 0x3C });       // a note-on without its velocity
    sendBytes({ 0x90, 0xC8, 0x64 }); // a "note" of 200
    sendBytes({ 0x80, 0x3C, 0xFF });
    sendBytes({ 0xB0, 0xFB, 0x00 }); // 123 with the top bit set is no controller number
    sendBytes({ 0xB0, 0x7B });
    EXPECT_TRUE(heard.empty());

    send(on(1, 60));
    EXPECT_EQ(live().size(), 1u);
}

// Recording: the engine's records of what was played, as the processor's
// timer receives them.
class RecordingTest : public LiveInputTest
{
protected:
    RecordingTest()
    {
        h.setTrack(0, kTrackKick, 64, 2); // 1/16: four steps a beat
        h.setTrack(0, kTrackBass, 64, 2);
        h.setTrack(0, kTrackStab, 64, 2);
        shared().record = true;
    }

    // Plays from the start and sends the message at song position `beat`.
    void sendAtBeat(const juce::MidiMessage& message, double beat)
    {
        h.play();
        h.runToBeat(beat);
        send(message);
    }

    bool kickHeardAt(int64_t sample) const
    {
        for (const Heard& e : heard)
            if (e.record.hit.track == kTrackKick && ! e.record.hit.live && e.sample == sample)
                return true;
        return false;
    }
};

TEST_F(RecordingTest, ANotePlayedGoesToTheNearestStep)
{
    h.setSteps(0, kTrackKick, { 17 }); // beat 4.25
    sendAtBeat(on(1, 60, 90), 4.1);
    h.runToBeat(4.5);

    const auto r = recordings();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].step, 16); // beat 4.0 lies nearer
    EXPECT_EQ(r[0].velocity, 90);
    EXPECT_EQ(r[0].pitch, 0);
    EXPECT_EQ(r[0].gate, 3);
    EXPECT_FALSE(r[0].merge);
    EXPECT_TRUE(kickHeardAt(102000)); // nothing was suppressed
}

TEST_F(RecordingTest, ANotePlayedJustBeforeAStepTakesItsPlaceOnThisPass)
{
    h.setSteps(0, kTrackKick, { 17 });
    sendAtBeat(on(1, 60), 4.2);
    h.runToBeat(4.5);

    const auto r = recordings();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].step, 17);
    EXPECT_FALSE(kickHeardAt(102000)); // the note was just heard live

    h.runToBeat(20.5); // the next pass plays the step again
    EXPECT_TRUE(kickHeardAt(102000 + 16 * 24000));
}

TEST_F(RecordingTest, ShiftMovesTheRecordedStep)
{
    h.set(param::track(kTrackKick, param::shift), 3.0f);
    sendAtBeat(on(1, 60), 4.0);
    const auto r = recordings();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].step, 13);
}

TEST_F(RecordingTest, StepInputFillsOneStepAfterAnother)
{
    h.setTrack(0, kTrackKick, 16, 2);
    shared().recordCursor = 15;
    send(on(1, 60));
    send(on(1, 62));
    const auto r = recordings();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].step, 15);
    EXPECT_EQ(r[1].step, 0);
    EXPECT_EQ(shared().recordCursor.load(), 1);

    // Stopped, a held synth note records no length.
    shared().selectedTrack = kTrackBass;
    send(on(1, 40));
    send(off(1, 40));
    EXPECT_EQ(recordings().size(), 1u);
}

TEST_F(RecordingTest, ReleasingASynthNoteRecordsTheNearestGate)
{
    // 0.4 beat at 1/16 is 1.6 steps: gate 1.5. Half a step on the STAB: gate 1/2.
    shared().selectedTrack = kTrackBass;
    sendAtBeat(on(1, 50), 8.0);
    h.runToBeat(8.4);
    send(off(1, 50));
    shared().selectedTrack = kTrackStab;
    h.runToBeat(12.0);
    send(on(1, 60));
    h.runToBeat(12.125);
    send(off(1, 60));

    const auto r = recordings();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].step, 32);
    EXPECT_EQ(r[1].step, 32);
    EXPECT_TRUE(r[1].merge);
    EXPECT_EQ(r[1].gate, 9);
    EXPECT_EQ(r[1].track, kTrackBass);
    EXPECT_EQ(r[3].gate, 3);
    EXPECT_EQ(r[3].track, kTrackStab);
}

TEST_F(RecordingTest, PitchIsTheNoteRelativeToTheTracksBaseAndKey)
{
    struct Case
    {
        int track;
        int channel;
        int note;
        int root;
        int pitch;
    };
    const Case cases[] = {
        { kTrackBass, 1, 48, 0, 24 },    // base 24
        { kTrackBass, 1, 48, 3, 21 },
        { kTrackStab, 1, 60, 0, 12 },    // base 48
        { kTrackSignal, 1, 127, 0, 48 }, // base 60, clamped
        { kTrackSignal, 1, 2, 0, -48 },
        { kTrackKick, 1, 5, 0, -48 },
        { kTrackKick, 1, 120, 0, 48 },
        { kTrackKick, 10, 36, 0, 0 },
    };
    for (const Case& c : cases)
    {
        shared().selectedTrack = c.track;
        h.set(param::grvRoot, static_cast<float>(c.root));
        send(on(c.channel, c.note));
        send(off(c.channel, c.note));
        const auto r = recordings();
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(r[0].pitch, c.pitch) << c.track << " " << c.note;
    }
}

TEST_F(RecordingTest, AFullRingDropsTheRecordingButNotTheNote)
{
    for (int i = 0; i < 255; ++i)
        h.midi.addEvent(on(1, 60), i);
    h.run(512);
    heard.clear();
    send(on(1, 60));
    EXPECT_EQ(live().size(), 1u); // still sounds
    EXPECT_EQ(recordings().size(), 255u);
}
} // namespace
} // namespace kv
