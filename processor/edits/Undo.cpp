// Undo and redo of the history that parameter changes and pattern edits
// share, and the step of a set load that brings back which set is loaded.

#include "processor/PluginProcessor.h"

#include <utility>

namespace kv
{
// Kept in the undo step of a set load, after its pattern and parameter
// changes: undone first, so the record names the set whose content the rest
// of the step brings back, and redone last.
class KorvaneProcessor::LoadedSetChange final : public juce::UndoableAction
{
public:
    LoadedSetChange(KorvaneProcessor& owner, LoadedSet replaced, LoadedSet loaded)
        : processor(owner), before(std::move(replaced)), after(std::move(loaded))
    {
    }

    bool perform() override
    {
        // The undo manager performs a new action at once; the load has
        // already put `after` in place.
        if (std::exchange(skipNextPerform, false))
            return true;
        processor.restoreLoadedSet(after);
        return true;
    }

    bool undo() override
    {
        processor.restoreLoadedSet(before);
        return true;
    }

private:
    KorvaneProcessor& processor;
    LoadedSet before;
    LoadedSet after;
    bool skipNextPerform = true;
};

bool KorvaneProcessor::undo(bool redo)
{
    // The parameter tree moves parameter changes into the history only from
    // its timer, which slows to twice a second when idle. A pot turned just
    // before UNDO would otherwise not be in the history yet: the undo would
    // take the edit before it, and the late record would then wipe the redo.
    // Copying the state moves every pending change in first.
    (void) apvts.copyState();
    return redo ? undoManager.redo() : undoManager.undo();
}

bool KorvaneProcessor::LoadedSet::sameAs(const LoadedSet& other) const
{
    return record == other.record && program == other.program && *reference == *other.reference;
}

KorvaneProcessor::LoadedSet KorvaneProcessor::loadedSet() const
{
    auto reference = std::make_shared<LoadedReference>();
    reference->values = referenceValues;
    reference->patterns = referencePatterns;
    for (size_t i = 0; i < appliedValues.size(); ++i)
    {
        reference->appliedValues[i] = appliedValues[i].load();
        reference->appliedNormalised[i] = appliedNormalised[i].load();
    }
    return { currentSet(), currentProgram.load(), std::move(reference) };
}

void KorvaneProcessor::restoreLoadedSet(const LoadedSet& loaded)
{
    {
        const juce::ScopedLock sl(currentLock);
        currentName = loaded.record.name;
        currentCategory = loaded.record.row;
        currentIndex = loaded.record.index;
        currentFile = loaded.record.userFile;
        // The user folder may have been rescanned, or the set renamed or
        // deleted, since the record was kept.
        (void) refindUserSetLocked();
    }
    referenceValues = loaded.reference->values;
    referencePatterns = loaded.reference->patterns;
    for (size_t i = 0; i < appliedValues.size(); ++i)
    {
        appliedValues[i] = loaded.reference->appliedValues[i];
        appliedNormalised[i] = loaded.reference->appliedNormalised[i];
    }
    comparedRevision = 0; // edited is found again on the next tick
    const bool programChanged = currentProgram.exchange(loaded.program) != loaded.program;
    ++setCounter;
    if (programChanged)
        notifyProgramChanged();
}

void KorvaneProcessor::recordLoadedSetChange(const LoadedSet& before)
{
    LoadedSet after = loadedSet();
    // Loading the set that is loaded changes nothing to take back.
    if (after.sameAs(before) || undoManager.isPerformingUndoRedo())
        return;
    undoManager.perform(new LoadedSetChange(*this, before, std::move(after)));
}

void KorvaneProcessor::notifyProgramChanged()
{
    updateHostDisplay(juce::AudioProcessor::ChangeDetails().withProgramChanged(true));
}
} // namespace kv
