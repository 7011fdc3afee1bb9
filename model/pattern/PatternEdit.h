#pragma once

#include "model/pattern/Pattern.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace kv
{
// The undoable record of pattern-track changes that are already in the bank.
// It keeps whole tracks before and after each change and writes them back on
// undo and redo. Created, performed, undone and merged on the message thread
// only; its bank writes are ordinary lock-free setTrack calls.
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

    // `skipNextPerform` true: the undo manager's first perform, which follows
    // at once, finds the changes already stored and leaves the bank alone.
    PatternEdit(PatternBank* bank, std::vector<Change> changes, bool skipNextPerform = true);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override;
    // Merges `next` into a copy of this action when both are pattern edits on
    // the same bank: each (pattern, track) appears once, with its earliest
    // `before` and its latest `after`. Null when they cannot merge.
    juce::UndoableAction* createCoalescedAction(juce::UndoableAction* next) override;

    const std::vector<Change>& getChanges() const noexcept { return changes; }

private:
    PatternBank* bank;
    std::vector<Change> changes;
    bool skipNextPerform;
};
} // namespace kv
