/*
 * Checks the editing operations of the processor (copy, paste, clear, random, vary) by their
 * effect on the pattern bank, the parameter values and the undo history. A test writes its
 * starting patterns straight into the bank, calls the operation on the processor, then reads the
 * bank back and compares whole tracks or patterns. Track operations act on the selected pattern,
 * so those tests select one first, while pattern operations take an index. Undo steps are counted
 * from the empty history that the fixture leaves, which is why the order of calls within a test
 * matters.
 */
#include "processor/ProcessorFixture.h"

namespace kv
{
namespace
{
constexpr uint64_t kOn = 0x3800080C9; // an on-step, velocity 100

// Steps not listed keep the empty default. The indices are not checked against the length, which
// lets a test put hits beyond it, but they must stay below the size of the step array.
TrackData trackOf(int length, int rate, std::initializer_list<int> onSteps)
{
    TrackData t;
    t.length = length;
    t.rate = rate;
    for (int i : onSteps)
        t.steps[static_cast<size_t>(i)] = kOn;
    return t;
}

class TrackOperationsTest : public test::ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        // Start from an empty bank and history, the set's parameters taken in.
        processor->bank.clearAll();
        (void) processor->apvts.copyState();
        // Comes last, so that nothing recorded during the setup is counted and undoSteps() starts
        // at 0.
        processor->undoManager.clearUndoHistory();
    }

    PatternBank& bank() { return processor->bank; }
    juce::UndoManager& undo() { return processor->undoManager; }
    // Counts only what can still be undone: an undo lowers it by one and a redo raises it again.
    int undoSteps() const { return processor->undoManager.getUndoDescriptions().size(); }
    void selectPattern(int p) { processor->engine.shared.currentPattern = p; }

    // Undo steps the last operation left, with the name of the newest.
    void expectOneStepNamed(int before, const char* name)
    {
        // Takes the count from before the operation. An edit that joined the previous step, or
        // split into two, fails here even if its name is right.
        EXPECT_EQ(undoSteps(), before + 1);
        EXPECT_EQ(undo().getUndoDescription(), name);
    }

    std::array<float, kNumParams> values() const
    {
        std::array<float, kNumParams> v {};
        for (int i = 0; i < kNumParams; ++i)
            v[static_cast<size_t>(i)] = processor->rawValues[static_cast<size_t>(i)]->load();
        return v;
    }
};

TEST_F(TrackOperationsTest, APastedPatternBringsItsTracksAndName)
{
    PatternData source;
    source.tracks[0] = trackOf(32, 1, { 0, 31 });
    source.tracks[6] = trackOf(5, 5, { 4 });
    bank().setPattern(2, source);
    bank().setName(2, "Source");
    // Track 3 has hits here and none in the source, so the paste must also empty tracks, not just
    // add hits.
    bank().setPattern(7, [] {
        PatternData other;
        other.tracks[3] = trackOf(16, 2, { 1, 2, 3 });
        return other;
    }());

    // The pattern operations act on the pattern given, not the one selected.
    selectPattern(9);
    processor->copyPattern(2);
    EXPECT_TRUE(processor->hasPatternClipboard.load());
    EXPECT_EQ(undoSteps(), 0) << "copying records nothing";
    // Only the clipboard is renamed, pattern 2 stays "Source". The name has 26 characters, of
    // which the paste keeps the first 16.
    processor->patternClipboard.name = "A name longer than sixteen";

    processor->pastePattern(7);
    expectOneStepNamed(0, "Paste pattern");
    EXPECT_TRUE(bank().copyPattern(7).tracks == source.tracks);
    EXPECT_EQ(bank().copyPattern(7).name, "A name longer th");

    // Undo brings back the pattern as it was, its name with its tracks; redo the pasted one.
    undo().undo();
    EXPECT_TRUE(bank().copyTrack(7, 3) == trackOf(16, 2, { 1, 2, 3 }));
    EXPECT_TRUE(bank().copyTrack(7, 0) == TrackData());
    EXPECT_EQ(bank().copyPattern(7).name, "");
    undo().redo();
    EXPECT_TRUE(bank().copyPattern(7).tracks == source.tracks);
    EXPECT_EQ(bank().copyPattern(7).name, "A name longer th");

    // A paste that changes only the name is an undo step of its own.
    processor->copyPattern(2);
    // The tracks already match after the redo, so the name is the only difference. The undo and
    // redo left the count at 1, and this paste makes it 2.
    processor->pastePattern(7);
    expectOneStepNamed(1, "Paste pattern");
    EXPECT_EQ(bank().copyPattern(7).name, "Source");
    undo().undo();
    EXPECT_EQ(bank().copyPattern(7).name, "A name longer th");
}

TEST_F(TrackOperationsTest, PastingWithoutACopyDoesNothing)
{
    // The bank is already empty, so pasting an empty pattern could go unseen in its contents. The
    // revision is compared instead.
    const int revision = bank().currentRevision();
    processor->pastePattern(0);
    processor->pasteTrack(2);
    EXPECT_EQ(bank().currentRevision(), revision);
    EXPECT_EQ(undoSteps(), 0);
}

TEST_F(TrackOperationsTest, APastedTrackTakesTheSourcesLengthAndRate)
{
    selectPattern(4);
    bank().setTrack(4, 1, trackOf(32, 0, { 0, 17, 31 }));
    bank().setTrack(4, 5, trackOf(16, 3, { 2 }));
    processor->copyTrack(1);
    EXPECT_TRUE(processor->hasTrackClipboard.load());
    processor->pasteTrack(5);
    expectOneStepNamed(0, "Paste track");
    EXPECT_TRUE(bank().copyTrack(4, 5) == trackOf(32, 0, { 0, 17, 31 }));

    // The same contents again change nothing, so there is no new undo step.
    processor->pasteTrack(5);
    EXPECT_EQ(undoSteps(), 1);
    // Track indices are clamped.
    processor->copyTrack(-3);
    // Track 0 is empty while the clipboard still held the hits of track 1, so equality shows that
    // the copy really took place.
    EXPECT_TRUE(processor->trackClipboard == bank().copyTrack(4, 0));
}

TEST_F(TrackOperationsTest, ClearingEmptiesEveryStepAndKeepsLengthRateAndName)
{
    selectPattern(3);
    bank().setTrack(3, 2, trackOf(12, 4, { 0, 11, 40, 63 })); // also steps beyond the length
    bank().setTrack(3, 6, trackOf(64, 1, { 9 }));
    bank().setName(3, "Kept");

    processor->clearTrack(2);
    expectOneStepNamed(0, "Clear track");
    EXPECT_TRUE(bank().copyTrack(3, 2) == trackOf(12, 4, {}));
    processor->clearTrack(2);
    EXPECT_EQ(undoSteps(), 1) << "an empty track cleared again leaves no undo step";

    processor->clearPattern(3);
    // Track 2 is empty by now; the hit in track 6 is what gives this clear something to record.
    expectOneStepNamed(1, "Clear pattern");
    EXPECT_TRUE(bank().copyTrack(3, 6) == trackOf(64, 1, {}));
    EXPECT_FALSE(bank().hasNotes(3));
    EXPECT_EQ(bank().copyPattern(3).name, "Kept");
}

TEST_F(TrackOperationsTest, RandomAndVaryAreNamedStepsOnTheCurrentPattern)
{
    selectPattern(6);
    juce::Random random(77);
    processor->randomTrack(0, random);
    expectOneStepNamed(0, "Random track");
    for (int k : { 0, 4, 8, 12 })
        EXPECT_EQ(bank().copyTrack(6, 0).steps[static_cast<size_t>(k)], 0x3800080E1u);
    // Pattern 0 is not the selected one and must stay empty.
    EXPECT_FALSE(bank().hasNotes(0));

    // Eight hits give the vary plenty to change, since one that alters nothing leaves no undo step
    // and the next check would fail.
    bank().setTrack(6, 5, trackOf(16, 2, { 0, 2, 4, 6, 8, 10, 12, 14 }));
    processor->vary(5, true, 1.0f, random);
    expectOneStepNamed(1, "Vary");

    // Each operation ends its step: the next edit is a step of its own.
    processor->setStep(5, 1, Step::fromWord(kOn));
    EXPECT_EQ(undoSteps(), 3);
}

TEST_F(TrackOperationsTest, AVaryOfAmountZeroChangesNothing)
{
    selectPattern(1);
    bank().setTrack(1, 4, trackOf(16, 2, { 1, 5, 9 }));
    const PatternData pattern = bank().copyPattern(1);
    const auto before = values();
    const int64_t stamp = processor->lastChangeMs.load();
    juce::Random random(5);
    for (int section : { -1, 0, 4, 7 })
    {
        processor->vary(section, true, 0.0f, random);
        processor->vary(section, false, 0.0f, random);
    }
    test::pump(200);
    // Checked after the pump, so that a change arriving late is caught as well.
    EXPECT_TRUE(bank().copyPattern(1) == pattern);
    // The floats are compared exactly: a value written back with a tiny rounding error would count
    // as a change.
    EXPECT_TRUE(values() == before);
    EXPECT_EQ(processor->lastChangeMs.load(), stamp);
    EXPECT_EQ(undoSteps(), 0);
}

TEST_F(TrackOperationsTest, VaryingTheSoundTouchesOnlyThatSection)
{
    // Without steps, or without a track, the section's parameters vary; the
    // patterns stay.
    bank().setTrack(0, 2, trackOf(16, 2, { 0, 4 }));
    const PatternData pattern = bank().copyPattern(0);
    const auto& catalogue = params();
    for (int section : { -1, 2 })
    {
        for (const bool steps : { true, false })
        {
            // Leaves three runs: section -1 with and without steps, and section 2 without.
            if (section >= 0 && steps)
                continue; // that would vary the steps
            // Read anew for each run, because the values varied by the run before are not put
            // back.
            const auto before = values();
            juce::Random random(section + 10);
            processor->vary(section, steps, 1.0f, random);
            const auto after = values();
            int changed = 0;
            for (int i = 0; i < kNumParams; ++i)
            {
                const ParamInfo& info = catalogue[static_cast<size_t>(i)];
                if (after[static_cast<size_t>(i)] == before[static_cast<size_t>(i)])
                    continue;
                ++changed;
                EXPECT_EQ(info.section, section) << info.id;
                EXPECT_TRUE(info.varies) << info.id;
                EXPECT_NE(info.kind, Kind::Bool) << info.id;
                EXPECT_GE(after[static_cast<size_t>(i)], info.min) << info.id;
                EXPECT_LE(after[static_cast<size_t>(i)], info.max) << info.id;
            }
            // Without this, a vary that did nothing would pass, as the loop above skips unchanged
            // values.
            EXPECT_GT(changed, 0) << section;
            EXPECT_TRUE(bank().copyPattern(0) == pattern);
        }
    }
    EXPECT_GT(processor->lastChangeMs.load(), 0) << "varied values are edits";
}
} // namespace
} // namespace kv
