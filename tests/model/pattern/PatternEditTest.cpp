/*
 * Checks the undo action for pattern edits: what it writes to the bank, when it writes nothing,
 * and how two actions merge into one. An edit is normally stored in the bank first and registered
 * afterwards, so the first perform has nothing to do, while undo and later performs write. Merging
 * keeps one entry per track and per pattern name, from the earliest state to the latest. The tests
 * call the action directly, and the last one drives it through the framework's undo manager.
 */
#include "model/pattern/PatternEdit.h"

#include <gtest/gtest.h>

#include <memory>

namespace kv
{
namespace
{
// A track told apart by its length.
TrackData trackOfLength(int length)
{
    TrackData t;
    t.length = length;
    return t;
}

// The two lengths stand for the whole state of the track before and after the edit.
PatternEdit::Change change(int pattern, int track, int before, int after)
{
    return { pattern, track, trackOfLength(before), trackOfLength(after) };
}

int lengthIn(const PatternBank& bank, int pattern, int track)
{
    return bank.copyTrack(pattern, track).length;
}

// An action of another type that does nothing and succeeds, used to show that a pattern edit
// refuses to merge with it.
class OtherAction final : public juce::UndoableAction
{
public:
    bool perform() override { return true; }
    bool undo() override { return true; }
};

TEST(PatternEditTest, FirstPerformLeavesTheBankThenUndoAndRedoWriteTheTracks)
{
    PatternBank bank;
    // The bank already holds the after states 20, 21 and 22, as it does when an edit is registered
    // after being made.
    bank.setTrack(1, 0, trackOfLength(20));
    bank.setTrack(1, 1, trackOfLength(21));
    bank.setTrack(4, 7, trackOfLength(22));
    PatternEdit edit(&bank, { change(1, 0, 10, 20), change(1, 1, 11, 21), change(4, 7, 12, 22) });

    // The lengths would look the same even if perform wrote them again, so the unchanged revision
    // is what proves that nothing was written.
    const int revision = bank.currentRevision();
    EXPECT_TRUE(edit.perform());
    EXPECT_EQ(bank.currentRevision(), revision); // the changes were already stored

    EXPECT_TRUE(edit.undo());
    EXPECT_EQ(lengthIn(bank, 1, 0), 10);
    EXPECT_EQ(lengthIn(bank, 1, 1), 11);
    EXPECT_EQ(lengthIn(bank, 4, 7), 12);

    // The second perform is the redo and has to write, since undo has put the old tracks back.
    EXPECT_TRUE(edit.perform());
    EXPECT_EQ(lengthIn(bank, 1, 0), 20);
    EXPECT_EQ(lengthIn(bank, 1, 1), 21);
    EXPECT_EQ(lengthIn(bank, 4, 7), 22);
    EXPECT_EQ(edit.getSizeInUnits(), 3);
}

TEST(PatternEditTest, ATrackListedTwiceUndoesToItsEarliestAndRedoesToItsLatestState)
{
    PatternBank bank;
    // With false the edit is not taken as stored, so its first perform writes. The track goes from
    // 5 to 6 to 7: undo must end on 5, which a pass from front to back would overwrite with 6.
    PatternEdit edit(&bank, { change(2, 3, 5, 6), change(2, 3, 6, 7) }, false);
    edit.undo();
    EXPECT_EQ(lengthIn(bank, 2, 3), 5);
    edit.perform();
    EXPECT_EQ(lengthIn(bank, 2, 3), 7);
}

TEST(PatternEditTest, CoalescingKeepsEachTrackOnceWithItsFirstBeforeAndLastAfter)
{
    PatternBank bank;
    PatternEdit first(&bank, { change(2, 0, 1, 2), change(3, 1, 30, 31) });

    PatternEdit sameTrack(&bank, { change(2, 0, 2, 3) });
    // The merged action is a new object that the caller owns. The first one stays unchanged, so it
    // can be merged again below.
    std::unique_ptr<juce::UndoableAction> merged(first.createCoalescedAction(&sameTrack));
    ASSERT_NE(merged, nullptr);
    const auto& same = dynamic_cast<PatternEdit&>(*merged).getChanges();
    // 1 to 2 followed by 2 to 3 becomes one entry from 1 to 3, next to the untouched track of
    // pattern 3.
    ASSERT_EQ(same.size(), 2u);
    EXPECT_EQ(same[0].before.length, 1);
    EXPECT_EQ(same[0].after.length, 3);
    EXPECT_EQ(merged->getSizeInUnits(), 2);

    // A new track is appended, and a track changed twice inside the later
    // action still ends as one entry.
    PatternEdit newTracks(&bank, { change(5, 5, 50, 51), change(5, 5, 51, 52), change(6, 0, 60, 61) });
    std::unique_ptr<juce::UndoableAction> grown(first.createCoalescedAction(&newTracks));
    ASSERT_NE(grown, nullptr);
    const auto& list = dynamic_cast<PatternEdit&>(*grown).getChanges();
    // Two entries come from the first action and two from the later one, whose pair 50 to 51 and
    // 51 to 52 joins into 50 to 52. The old entries keep their order and the new ones follow.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].pattern, 2);
    EXPECT_EQ(list[1].pattern, 3);
    EXPECT_EQ(list[2].pattern, 5);
    EXPECT_EQ(list[2].before.length, 50);
    EXPECT_EQ(list[2].after.length, 52);
    EXPECT_EQ(list[3].pattern, 6);

    // The merged action is not marked as already stored: its perform writes.
    grown->perform();
    EXPECT_EQ(lengthIn(bank, 5, 5), 52);
}

// A pattern's name goes and comes back with its tracks: undo writes the
// earliest name, redo the latest, and merging keeps one entry per pattern.
TEST(PatternEditTest, NamesComeBackWithTheTracksAndMergeLikeThem)
{
    PatternBank bank;
    bank.setTrack(3, 0, trackOfLength(20));
    bank.setName(3, "MAIN");
    bank.setName(5, "OUTRO");
    PatternEdit first(&bank, { change(3, 0, 10, 20) }, { { 3, "", "MAIN" }, { 5, "BREAK", "OUTRO" } });
    // Carries a name change and no tracks, so the merge has to keep the track of the first action.
    PatternEdit later(&bank, {}, { { 3, "MAIN", "PEAK" } });
    std::unique_ptr<juce::UndoableAction> merged(first.createCoalescedAction(&later));
    ASSERT_NE(merged, nullptr);
    const auto& names = dynamic_cast<PatternEdit&>(*merged).getNameChanges();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].before, "");
    EXPECT_EQ(names[0].after, "PEAK");
    // One track and two names count as three units.
    EXPECT_EQ(merged->getSizeInUnits(), 3);

    // The bank now holds the latest name. If the first perform wrote after all, it would set MAIN
    // again and raise the revision.
    bank.setName(3, "PEAK");
    const int revision = bank.currentRevision();
    EXPECT_TRUE(first.perform());
    EXPECT_EQ(bank.currentRevision(), revision) << "already stored";
    merged->undo();
    EXPECT_EQ(bank.nameOf(3), "");
    EXPECT_EQ(bank.nameOf(5), "BREAK");
    EXPECT_EQ(lengthIn(bank, 3, 0), 10);
    merged->perform();
    EXPECT_EQ(bank.nameOf(3), "PEAK");
    EXPECT_EQ(bank.nameOf(5), "OUTRO");
    EXPECT_EQ(lengthIn(bank, 3, 0), 20);
}

TEST(PatternEditTest, DoesNotCoalesceWithOtherActionsOrAnotherBank)
{
    PatternBank bank, otherBank;
    PatternEdit edit(&bank, { change(0, 0, 1, 2) });
    OtherAction other;
    PatternEdit elsewhere(&otherBank, { change(0, 0, 2, 3) });
    EXPECT_EQ(edit.createCoalescedAction(&other), nullptr);
    // One action writes to one bank, so merging across banks would put tracks into the wrong one.
    EXPECT_EQ(edit.createCoalescedAction(&elsewhere), nullptr);
    EXPECT_EQ(edit.createCoalescedAction(nullptr), nullptr);
}

TEST(PatternEditTest, AnUndoManagerMergesEditsOfOneTransaction)
{
    PatternBank bank;
    juce::UndoManager undo;
    undo.beginNewTransaction();
    bank.setTrack(0, 0, trackOfLength(2));
    // The undo manager takes ownership of each action, performs it, and then offers it to the
    // previous action of the same transaction for merging. The track is set in the bank beforehand
    // because that first perform writes nothing.
    undo.perform(new PatternEdit(&bank, { change(0, 0, 16, 2) }));
    bank.setTrack(0, 0, trackOfLength(3));
    undo.perform(new PatternEdit(&bank, { change(0, 0, 2, 3) }));
    bank.setTrack(0, 1, trackOfLength(4));
    undo.perform(new PatternEdit(&bank, { change(0, 1, 16, 4) }));

    // No new transaction starts between the three edits, so they end as one action, even though
    // the third touches another track. A single undo therefore takes both tracks back to 16.
    EXPECT_EQ(undo.getNumActionsInCurrentTransaction(), 1);
    undo.undo();
    EXPECT_EQ(lengthIn(bank, 0, 0), 16);
    EXPECT_EQ(lengthIn(bank, 0, 1), 16);
    // Redo performs the merged action, which is not marked as stored and so writes both final
    // lengths.
    undo.redo();
    EXPECT_EQ(lengthIn(bank, 0, 0), 3);
    EXPECT_EQ(lengthIn(bank, 0, 1), 4);
}
} // namespace
} // namespace kv
