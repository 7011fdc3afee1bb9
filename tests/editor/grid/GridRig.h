#pragma once

#include "editor/grid/StepGrid.h"
#include "processor/ProcessorFixture.h"

#include <memory>

namespace kv::test
{
// A mouse event on `component` at `at` (component pixels), pressed at `down`,
// as the framework's main mouse source would send it.
juce::MouseEvent mouseEvent(juce::Component& component, juce::Point<int> at,
                            juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                            juce::Optional<juce::Point<int>> down = {}, bool dragged = false);

// A real processor in a temporary home with every pattern empty, no track
// muted or soloed, the groove scale MINOR on root C, the transport stopped,
// and a step grid at the editor's size (1222 x 260) that has ticked once.
// Destroy it before the typeface scope of the test.
struct GridRig
{
    static constexpr int kWidth = 1222;
    static constexpr int kHeight = 260;
    static constexpr float kFrame = 1.0f / 64.0f; // exact in binary: 750 samples at 48 kHz

    GridRig();
    ~GridRig();
    GridRig(const GridRig&) = delete;
    GridRig& operator=(const GridRig&) = delete;

    // Stores a step or a length straight into the bank (no undo record).
    void put(int pattern, int row, int step, const Step& value);
    void setLength(int pattern, int row, int length);
    void setAllLengths(int pattern, int length);
    uint64_t word(int pattern, int row, int step) const;
    Step stepAt(int pattern, int row, int step) const { return Step::fromWord(word(pattern, row, step)); }

    // The middle of a column's cell in a row, for the grid as laid out now.
    juce::Point<int> cellCentre(int row, int column) const;

    // Presses (and releases) with the given modifiers; drags move up by `up` pixels.
    void press(juce::Point<int> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
    void drag(juce::Point<int> from, int up);
    void release(juce::Point<int> at);
    void click(juce::Point<int> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
    void wheel(juce::Point<int> at, float deltaY);

    TempHome home;
    std::unique_ptr<KorvaneProcessor> processor;
    std::unique_ptr<StepGrid> grid;
};
} // namespace kv::test
