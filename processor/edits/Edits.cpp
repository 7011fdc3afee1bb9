// The edit path: parameters set by plain value, pattern tracks changed and
// recorded for undo, and the change stamps the timer groups undo steps by.

#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace kv
{
float KorvaneProcessor::validValue(int index, float value) noexcept
{
    return kv::validValue(params()[static_cast<size_t>(index)], value);
}

void KorvaneProcessor::setValue(int index, float value, bool gesture)
{
    if (index < 0 || index >= kNumParams)
        return;
    auto* parameter = paramObjects[static_cast<size_t>(index)];
    if (parameter == nullptr)
        return;
    const float normalised = parameter->convertTo0to1(validValue(index, value));
    if (gesture)
        parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(normalised);
    if (gesture)
        parameter->endChangeGesture();
}

void KorvaneProcessor::parameterChanged(const juce::String& parameterID, float newValue)
{
    // An undo or redo writes a stored value into the parameter tree, and the
    // parameter may hold it only to within its host range's rounding. The
    // tree's timer would then write the held value back as a new action and
    // drop every redo step; the tree takes the held value now, outside the history.
    if (juce::MessageManager::existsAndIsCurrentThread() && undoManager.isPerformingUndoRedo())
    {
        static const juce::Identifier valueId { "value" };
        auto entry = apvts.state.getChildWithProperty("id", parameterID);
        if (entry.isValid() && static_cast<float>(entry.getProperty(valueId)) != newValue)
            entry.setProperty(valueId, newValue, nullptr);
    }

    // Set loads and state restores are not edits.
    if (loading)
        return;
    lastChangeMs = juce::Time::currentTimeMillis();
}

void KorvaneProcessor::changeTrack(int pattern, int track, const std::function<void(TrackData&)>& edit)
{
    pattern = PatternBank::clampPattern(pattern);
    track = PatternBank::clampTrack(track);

    TrackData before, after;
    {
        // The message thread and the controller's input thread both edit:
        // read, change and store as one, so neither edit is lost to the other.
        // The audio thread only reads the bank and never takes this.
        const juce::ScopedLock sl(trackEditLock);
        before = bank.copyTrack(pattern, track);
        after = before;
        edit(after);
        after.length = std::clamp(after.length, 1, kMaxSteps);
        after.rate = std::clamp(after.rate, 0, kNumRates - 1);
        // All 64 words count, also those beyond the length: they come back when
        // the track grows again.
        if (after == before)
            return;
        bank.setTrack(pattern, track, after);
    }
    lastChangeMs = juce::Time::currentTimeMillis();

    std::vector<PatternEdit::Change> changes;
    changes.push_back({ pattern, track, before, after });
    recordUndo(std::move(changes));
}

void KorvaneProcessor::recordUndo(std::vector<PatternEdit::Change> changes,
                                  std::vector<PatternEdit::NameChange> names)
{
    if (changes.empty() && names.empty())
        return;

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && mm->isThisTheMessageThread())
    {
        performPatternEdit(std::move(changes), std::move(names));
        return;
    }

    // The undo history lives on the message thread: the change is in the bank
    // already and joins the history when the job runs, unless this processor
    // is gone by then.
    struct Record
    {
        std::vector<PatternEdit::Change> changes;
        std::vector<PatternEdit::NameChange> names;
    };
    auto shared = std::make_shared<Record>(Record { std::move(changes), std::move(names) });
    std::weak_ptr<std::atomic<bool>> weakAlive = alive;
    juce::MessageManager::callAsync(
        [this, weakAlive, shared]
        {
            const auto flag = weakAlive.lock();
            if (flag == nullptr || ! flag->load())
                return;
            performPatternEdit(std::move(shared->changes), std::move(shared->names));
        });
}

void KorvaneProcessor::performPatternEdit(std::vector<PatternEdit::Change> changes,
                                          std::vector<PatternEdit::NameChange> names)
{
    // An undo or redo is writing the bank; that write is not a new action.
    if (undoManager.isPerformingUndoRedo())
        return;
    undoManager.perform(new PatternEdit(&bank, std::move(changes), std::move(names)));
}

void KorvaneProcessor::setStep(int track, int step, const Step& value)
{
    const int pattern = PatternBank::clampPattern(engine.shared.currentPattern.load());
    const uint64_t word = value.pack();
    changeTrack(pattern, track, [step, word](TrackData& t) { t.steps[static_cast<size_t>(step & 63)] = word; });
}
} // namespace kv
