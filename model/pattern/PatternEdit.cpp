#include "model/pattern/PatternEdit.h"

namespace kv
{
namespace
{
// Each entry of `later` lands on the entry of `merged` for the same place, or
// is appended: the place keeps its earliest `before` and takes the latest `after`.
template <typename Entry, typename SamePlace>
void mergeInto(std::vector<Entry>& merged, const std::vector<Entry>& later, SamePlace samePlace)
{
    for (const Entry& entry : later)
    {
        bool matched = false;
        for (Entry& earlier : merged)
        {
            if (samePlace(earlier, entry))
            {
                earlier.after = entry.after;
                matched = true;
            }
        }
        if (! matched)
            merged.push_back(entry);
    }
}
} // namespace

PatternEdit::PatternEdit(PatternBank* target, std::vector<Change> list, bool skip)
    : PatternEdit(target, std::move(list), {}, skip)
{
}

PatternEdit::PatternEdit(PatternBank* target, std::vector<Change> list, std::vector<NameChange> nameList, bool skip)
    : bank(target), changes(std::move(list)), names(std::move(nameList)), skipNextPerform(skip)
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
    for (const NameChange& n : names)
        bank->setName(n.pattern, n.after);
    return true;
}

bool PatternEdit::undo()
{
    // Last change first, so a track or name changed twice ends at its earliest state.
    for (auto n = names.rbegin(); n != names.rend(); ++n)
        bank->setName(n->pattern, n->before);
    for (auto c = changes.rbegin(); c != changes.rend(); ++c)
        bank->setTrack(c->pattern, c->track, c->before);
    return true;
}

int PatternEdit::getSizeInUnits()
{
    return static_cast<int>(changes.size() + names.size());
}

juce::UndoableAction* PatternEdit::createCoalescedAction(juce::UndoableAction* next)
{
    const auto* later = dynamic_cast<const PatternEdit*>(next);
    if (later == nullptr || later->bank != bank)
        return nullptr;

    std::vector<Change> mergedTracks = changes;
    mergeInto(mergedTracks, later->changes, [](const Change& a, const Change& b) {
        return a.pattern == b.pattern && a.track == b.track;
    });
    std::vector<NameChange> mergedNames = names;
    mergeInto(mergedNames, later->names,
              [](const NameChange& a, const NameChange& b) { return a.pattern == b.pattern; });
    return new PatternEdit(bank, std::move(mergedTracks), std::move(mergedNames), false);
}
} // namespace kv
