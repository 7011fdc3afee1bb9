#pragma once

#include "model/pattern/Pattern.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace kv
{
// The undoable record of pattern changes that are already in the bank: whole
// tracks before and after each change, and the names of the patterns whose
// name changed with them, written back on undo and redo. Created, performed,
// undone and merged on the message thread only; its bank writes are ordinary
// lock-free setTrack calls and setName under the bank's name lock.
class PatternEdit : public juce::UndoableAction
{
public:
    struct Change
    {
        int pattern = 0; // 0..15
        int track = 0;   // 0..7
        TrackData before;
        TrackData after;
    };

    // A pattern's name, as the bank holds it (cut to its 16 characters).
    struct NameChange
    {
        int pattern = 0; // 0..15
        juce::String before;
        juce::String after;
    };

    // `skipNextPerform` true: the undo manager's first perform, which follows
    // at once, finds the changes already stored and leaves the bank alone.
    PatternEdit(PatternBank* bank, std::vector<Change> changes, bool skipNextPerform = true);
    PatternEdit(PatternBank* bank, std::vector<Change> changes, std::vector<NameChange> names,
                bool skipNextPerform = true);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override;
    // Merges `next` into a copy of this action when both are pattern edits on
    // the same bank: each (pattern, track) and each pattern's name appears
    // once, with its earliest `before` and its latest `after`. Null when they
    // cannot merge.
    juce::UndoableAction* createCoalescedAction(juce::UndoableAction* next) override;

    const std::vector<Change>& getChanges() const noexcept { return changes; }
    const std::vector<NameChange>& getNameChanges() const noexcept { return names; }

private:
    PatternBank* bank;
    std::vector<Change> changes;
    std::vector<NameChange> names;
    bool skipNextPerform;
};
} // namespace kv
