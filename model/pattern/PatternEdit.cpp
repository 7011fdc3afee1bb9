#include "model/pattern/PatternEdit.h"

namespace kv
{
PatternEdit::PatternEdit(PatternBank* target, std::vector<Change> list, bool skip)
    : bank(target), changes(std::move(list)), skipNextPerform(skip)
{
}

bool PatternEdit::perform()
{
    if (skipNextPerform)
    {
        skipNextPerform = false;
        return true;
    }
    for (const Change& c : changes)
        bank->setTrack(c.pattern, c.track, c.after);
    return true;
}

bool PatternEdit::undo()
{
    // Last change first, so a track changed twice ends at its earliest state.
    for (auto c = changes.rbegin(); c != changes.rend(); ++c)
        bank->setTrack(c->pattern, c->track, c->before);
    return true;
}

int PatternEdit::getSizeInUnits()
{
    return static_cast<int>(changes.size());
}

juce::UndoableAction* PatternEdit::createCoalescedAction(juce::UndoableAction* next)
{
    const auto* later = dynamic_cast<const PatternEdit*>(next);
    if (later == nullptr || later->bank != bank)
        return nullptr;

    std::vector<Change> merged = changes;
    for (const Change& change : later->changes)
    {
        bool matched = false;
        for (Change& earlier : merged)
        {
            if (earlier.pattern == change.pattern && earlier.track == change.track)
            {
                earlier.after = change.after;
                matched = true;
            }
        }
        if (! matched)
            merged.push_back(change);
    }
    return new PatternEdit(bank, std::move(merged), false);
}
} // namespace kv
