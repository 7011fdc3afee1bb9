/*
 * Checks what the processor's timer tick does: it decides whether the set differs from its
 * reference, cuts the undo history after a pause in editing, and brings notes recorded by the
 * audio callback into the pattern bank. The timer tests call timerCallback by hand and set raw
 * values or the change stamp directly, so their outcome does not hang on the clock, apart from one
 * test that waits for the timer itself. The last test calls applyRecording on a bare track, with
 * no processor.
 */
#include "ProcessorFixture.h"

#include "processor/edits/RecordingEdit.h"

namespace kv
{
namespace
{
using test::ProcessorTest;

class TimerTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        // The order matters: the copy flushes the loaded set's values into the parameter tree,
        // which can add undo actions, so the history is cleared after it. The final tick gives the
        // tests a settled state to start from.
        ProcessorTest::SetUp();
        (void) processor->apvts.copyState();
        processor->undoManager.clearUndoHistory();
        processor->timerCallback();
    }

    // Stores straight into the atomic the processor reads, so the move brings no host
    // notification, undo action or change stamp with it.
    void setRaw(int index, float v) { processor->rawValues[static_cast<size_t>(index)]->store(v); }
    float raw(int index) const { return processor->rawValues[static_cast<size_t>(index)]->load(); }

    // The flag is computed by the tick, so reading it without ticking first would give the answer
    // for an earlier state.
    bool editedAfterTick()
    {
        processor->timerCallback();
        return processor->edited.load();
    }

    int undoSteps() const { return processor->undoManager.getUndoDescriptions().size(); }

    // A pattern edit on the message thread stamped at `ms`, then a tick.
    void editAt(int64_t ms, int length)
    {
        // changeTrack stamps the edit with the current time itself, so the chosen stamp has to be
        // written after it and before the tick that compares stamps.
        processor->changeTrack(14, 0, [length](TrackData& t) { t.length = length; });
        processor->lastChangeMs = ms;
        processor->timerCallback();
    }
};

TEST_F(TimerTest, PerformanceMovesAreNotEdits)
{
    ASSERT_FALSE(editedAfterTick());
    for (int t = 0; t < kNumTracks; ++t)
    {
        setRaw(param::track(t, param::mute), 1.0f);
        setRaw(param::track(t, param::solo), 1.0f);
    }
    // Flips the switch whichever way the loaded set has it, so the value is certain to change.
    setRaw(param::strOn, 1.0f - raw(param::strOn));
    setRaw(param::mstFilter, 0.8f);
    setRaw(param::mstSpace, raw(param::mstSpace) + 0.3f);
    EXPECT_FALSE(editedAfterTick());
}

TEST_F(TimerTest, ParametersCountAsEditedBeyondATenThousandthOfTheirRange)
{
    struct Case
    {
        int index;
        float delta;
        bool edited;
    };
    // grv_swing spans less than 1, so the threshold is 0.0001; the stab's
    // 40 Hz..16 kHz cutoff has a threshold of 1.596.
    const int wide = param::stabCutoff;
    ASSERT_FLOAT_EQ(params()[wide].max - params()[wide].min, 15960.0f);
    const Case cases[] = {
        { param::grvSwing, 0.00005f, false },
        { param::grvSwing, 0.0002f, true },
        { wide, 1.5f, false },
        { wide, 1.7f, true },
    };
    for (const Case& c : cases)
    {
        const float reference = raw(c.index);
        setRaw(c.index, reference + c.delta);
        EXPECT_EQ(editedAfterTick(), c.edited) << params()[static_cast<size_t>(c.index)].id << " " << c.delta;
        // Back to the starting value, so the next case measures its delta from an unedited set.
        setRaw(c.index, reference);
        EXPECT_FALSE(editedAfterTick());
    }
}

TEST_F(TimerTest, PatternsCountAsEditedByTheirTracksNotTheirNames)
{
    processor->bank.setName(3, "ANOTHER");
    EXPECT_FALSE(editedAfterTick());

    const TrackData original = processor->bank.copyTrack(0, 2);
    processor->changeTrack(0, 2, [](TrackData& t) { t.steps[63] ^= 1; }); // beyond the length counts too
    EXPECT_TRUE(editedAfterTick());
    EXPECT_TRUE(editedAfterTick()); // unchanged bank: the earlier answer stands

    // Writing the old content back clears the flag: the tick compares content with the reference
    // and does not count changes.
    processor->changeTrack(0, 2, [&](TrackData& t) { t = original; });
    EXPECT_FALSE(editedAfterTick());

    // The reference can be taken anew.
    processor->changeTrack(0, 2, [](TrackData& t) { t.length = 5; });
    // A pattern and a parameter both differ here, so the new reference must take in both for the
    // flag to stay clear.
    setRaw(param::grvSwing, 0.9f);
    processor->storeAsReference();
    EXPECT_FALSE(editedAfterTick());
}

TEST_F(TimerTest, ThePeriodicTickNoticesEdits)
{
    // No tick by hand after this edit: the flag can only rise through the processor's own timer.
    processor->changeTrack(0, 0, [](TrackData& t) { t.length = 3; });
    EXPECT_TRUE(test::waitUntil([this] { return processor->edited.load(); }));
}

TEST_F(TimerTest, APauseOfMoreThan600MsStartsANewUndoStep)
{
    // Gives the tick a known previous stamp of 10000, so the gaps below are measured from it and
    // not from the time the set was loaded.
    processor->lastChangeMs = 10000;
    processor->timerCallback();
    editAt(10000, 2);
    const int first = undoSteps();
    editAt(10500, 3); // 500 ms after: same step
    EXPECT_EQ(undoSteps(), first);
    // 11200 - 10500 is 700 ms, over the limit. The edit is already in the history when the tick
    // sees the gap, and a new transaction shows in the count once another action is performed.
    editAt(11200, 4); // the edit joined the open step; the tick cuts after it
    EXPECT_EQ(undoSteps(), first);
    editAt(11300, 5); // this one starts the new step
    EXPECT_EQ(undoSteps(), first + 1);

    // An unchanged stamp starts nothing, however long the pause; a clock that
    // went backwards starts nothing either.
    processor->timerCallback();
    processor->timerCallback();
    editAt(11300, 6);
    EXPECT_EQ(undoSteps(), first + 1);
    // 5000 - 11300 is negative and so not above 600; the next edit is 100 ms later, which does not
    // cut either.
    editAt(5000, 7);
    editAt(5100, 8);
    EXPECT_EQ(undoSteps(), first + 1);
}

TEST_F(TimerTest, NotesRecordedWhilePlayingBecomeOneUndoableEdit)
{
    prepare(48000.0, 512);
    const int pattern = processor->engine.shared.currentPattern.load();
    // With 64 steps at four a beat, beat 4 falls on step 16; a 16-step track would wrap it to step
    // 0.
    processor->changeTrack(pattern, kTrackBass, [](TrackData& t) { t.length = 64; t.rate = 2; });
    processor->setValue(param::track(kTrackBass, param::shift), 0.0f, false);
    processor->setValue(param::grvRoot, 0.0f, false);
    const TrackData before = processor->bank.copyTrack(pattern, kTrackBass);
    // Closes the setup edits into their own step, so the single undo at the end goes back to
    // `before` and no further.
    processor->timerCallback();
    processor->undoManager.beginNewTransaction();

    // The host plays at 120 BPM (24000 samples a beat) from beat 4; a BASS
    // note is held from beat 4.0 to 4.4 (sample 9600 = block 18, offset 384).
    processor->engine.shared.selectedTrack = kTrackBass;
    processor->engine.shared.record = true;
    test::FakePlayHead host;
    processor->setPlayHead(&host);
    juce::AudioBuffer<float> buffer(2, 512);
    for (int block = 0; block < 20; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 50, (juce::uint8) 90), 0);
        if (block == 18)
            midi.addEvent(juce::MidiMessage::noteOff(1, 50), 384);
        // The position is set before the block is processed: block 18 starts at beat 4 + 9216 /
        // 24000 = 4.384.
        host.set(120.0, 4.0 + block * 512 / 24000.0, true);
        processor->processBlock(buffer, midi);
    }
    // The play head is a local object, so the processor must let go of it before it is destroyed.
    processor->setPlayHead(nullptr);

    // The callback only hands the recorded notes over; this tick writes them into the bank.
    processor->timerCallback();
    const Step step = Step::fromWord(processor->bank.copyTrack(pattern, kTrackBass).steps[16]);
    EXPECT_TRUE(step.on);
    EXPECT_EQ(step.velocity, 90);
    EXPECT_EQ(step.pitch, 50 - 24); // the BASS base note is 24
    EXPECT_EQ(step.gate, 9);        // 1.6 steps held: gate 1.5
    EXPECT_TRUE(processor->edited.load());

    // The note-on and its length merged into one step of the history.
    ASSERT_TRUE(processor->undoManager.undo());
    EXPECT_EQ(processor->bank.copyTrack(pattern, kTrackBass), before);
}

TEST(RecordingEditTest, WritesNotesAndGatesWithThePackingClamps)
{
    // The fields differ from a new step's defaults, so the cases can tell a replaced step from one
    // that kept its content.
    Step existing;
    existing.on = true;
    existing.velocity = 40;
    existing.pitch = -7;
    existing.slide = true;
    existing.cond = 4;
    existing.ratchet = 3;
    existing.nudge = 5;
    existing.gate = 1;

    struct Case
    {
        const char* name;
        bool startOn;
        dsp::Recording record;
        Step expected;
    };
    const Case cases[] = {
        { "note-on replaces the step", true, { 0, 0, 70, 90, 12, 3, false }, { true, 90, 12, false, 0, 1, 0, 3 } },
        { "velocity 0 is 1", false, { 0, 0, 5, 0, 0, 3, false }, { true, 1, 0, false, 0, 1, 0, 3 } },
        { "pitch 60 is 48", false, { 0, 0, 5, 100, 60, 3, false }, { true, 100, 48, false, 0, 1, 0, 3 } },
        { "note-off changes only the gate", true, { 0, 0, 5, 100, 0, 9, true }, { true, 40, -7, true, 4, 3, 5, 9 } },
        { "an off step stays off", false, { 0, 0, 5, 100, 0, 12, true }, { false, 100, 0, false, 0, 1, 0, 12 } },
    };
    for (const Case& c : cases)
    {
        TrackData track;
        // Step numbers wrap at 64: the first case records at 70, which lands on 70 & 63 = 6.
        const int index = c.record.step & 63;
        if (c.startOn)
            track.steps[static_cast<size_t>(index)] = existing.pack();
        applyRecording(track, c.record);
        EXPECT_EQ(track.steps[static_cast<size_t>(index)], c.expected.pack()) << c.name;
    }
}
} // namespace
} // namespace kv
