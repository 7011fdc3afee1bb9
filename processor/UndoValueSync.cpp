#include "processor/UndoValueSync.h"

namespace kv
{
namespace
{
// The names the parameter tree gives its entries.
const juce::Identifier kId { "id" };
const juce::Identifier kValue { "value" };
} // namespace

UndoValueSync::UndoValueSync(juce::AudioProcessorValueTreeState& state, juce::UndoManager& undoManager)
    : apvts(state), undo(undoManager)
{
    apvts.state.addListener(this);
}

UndoValueSync::~UndoValueSync()
{
    apvts.state.removeListener(this);
}

void UndoValueSync::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    if (writing || property != kValue || ! undo.isPerformingUndoRedo() || tree.getParent() != apvts.state)
        return;
    const juce::String id = tree.getProperty(kId).toString();
    auto* parameter = apvts.getParameter(id);
    auto* raw = apvts.getRawParameterValue(id);
    if (parameter == nullptr || raw == nullptr)
        return;

    // The parameter takes the stored value now, as the tree's own listener
    // does (whichever of the two runs first, the second finds nothing to do),
    // and the tree is given the value it ended with.
    const auto stored = static_cast<float>(tree.getProperty(kValue));
    if (stored != raw->load())
        parameter->setValueNotifyingHost(parameter->convertTo0to1(stored));
    const float taken = raw->load();
    if (static_cast<float>(tree.getProperty(kValue)) != taken)
    {
        const juce::ScopedValueSetter<bool> guard(writing, true);
        tree.setProperty(kValue, taken, nullptr);
    }
}
} // namespace kv
