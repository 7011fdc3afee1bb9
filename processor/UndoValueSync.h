#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kv
{
// Keeps an undo or redo of a parameter from erasing the redo steps.
//
// An undo writes back the plain value the parameter tree stored. The
// parameter takes it through its 0..1 mapping, and on a logarithmic range the
// value it ends with can differ from the stored one in the last bit; the
// tree's own timer would then store the difference as a new edit, which
// clears every step that could be redone. So while the undo manager undoes or
// redoes, the value the parameter really took is written straight back into
// the tree, outside the history. Message thread.
class UndoValueSync final : private juce::ValueTree::Listener
{
public:
    UndoValueSync(juce::AudioProcessorValueTreeState& state, juce::UndoManager& undoManager);
    ~UndoValueSync() override;

    UndoValueSync(const UndoValueSync&) = delete;
    UndoValueSync& operator=(const UndoValueSync&) = delete;

private:
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;

    juce::AudioProcessorValueTreeState& apvts;
    juce::UndoManager& undo;
    bool writing = false;
};
} // namespace kv
