/*
 * Brings a real processor and step grid into a known state, then works the grid by calling its
 * mouse handlers directly. Edits through put() and setLength() go into the processor's bank, and
 * word() reads back from the same bank. cellCentre() turns a row and column into the point that
 * press(), drag(), release() and wheel() take.
 */
#include "editor/grid/GridRig.h"

#include "editor/MouseEvents.h"
#include "model/Params.h"

namespace kv::test
{
juce::MouseEvent mouseEvent(juce::Component& component, juce::Point<int> at, juce::ModifierKeys mods,
                            juce::Optional<juce::Point<int>> down, bool dragged)
{
    // With no press position given, the event counts as pressed where it is.
    return mouseEvent(component, at.toFloat(), down.orFallback(at).toFloat(), mods, dragged);
}

GridRig::GridRig() : processor(std::make_unique<KorvaneProcessor>())
{
    processor->bank.clearAll();
    for (int t = 0; t < kNumTracks; ++t)
    {
        processor->setValue(param::track(t, param::mute), 0.0f, false);
        processor->setValue(param::track(t, param::solo), 0.0f, false);
    }
    processor->setValue(param::grvScale, 0.0f, false); // MINOR
    processor->setValue(param::grvRoot, 0.0f, false);
    processor->engine.shared.currentPattern = 0;
    processor->engine.shared.queuedPattern = -1;
    processor->engine.shared.playing = false;
    processor->surface->selectSection(0);
    processor->surface->focusStep = 0;
    // Cleared after the setup above, so that a test's undo history starts empty.
    processor->undoManager.clearUndoHistory();

    grid = std::make_unique<StepGrid>(*processor);
    grid->setBounds(0, 0, kWidth, kHeight);
    grid->tick(kFrame);
}

GridRig::~GridRig()
{
    // The grid was built on a reference to the processor, so it has to go first.
    grid.reset();
    processor.reset();
    // Jobs the processor posted must find it gone and do nothing.
    pump(20);
}

void GridRig::put(int pattern, int row, int step, const Step& value)
{
    // setTrack() takes a whole track, so the copy keeps the other steps and the length. The mask
    // wraps the step into 0 to 63: step 64 lands on 0.
    TrackData track = processor->bank.copyTrack(pattern, row);
    track.steps[(size_t) (step & 63)] = value.pack();
    processor->bank.setTrack(pattern, row, track);
}

void GridRig::setLength(int pattern, int row, int length)
{
    TrackData track = processor->bank.copyTrack(pattern, row);
    track.length = length;
    processor->bank.setTrack(pattern, row, track);
}

void GridRig::setAllLengths(int pattern, int length)
{
    for (int t = 0; t < kNumTracks; ++t)
        setLength(pattern, t, length);
}

uint64_t GridRig::word(int pattern, int row, int step) const
{
    return processor->bank.track(pattern, row).steps[(size_t) (step & 63)].load();
}

juce::Point<int> GridRig::cellCentre(int row, int column) const
{
    // A gap follows each group of four columns, so column 5 is shifted by 5 / 4 = 1 gap.
    const float x = grid->cellsLeft + static_cast<float>(column) * grid->cellWidth
                    + static_cast<float>(StepGrid::kGroupGap * (column / 4)) + grid->cellWidth / 2.0f;
    const float y = grid->gridTop + (static_cast<float>(row) + 0.5f) * grid->rowHeight;
    return { static_cast<int>(x), static_cast<int>(y) };
}

void GridRig::press(juce::Point<int> at, juce::ModifierKeys mods)
{
    grid->mouseDown(mouseEvent(*grid, at, mods));
}

void GridRig::drag(juce::Point<int> from, int up)
{
    // Up the screen means a smaller y, hence the minus. With `up` at 0 the event is not marked as
    // dragged.
    grid->mouseDrag(mouseEvent(*grid, from.translated(0, -up), juce::ModifierKeys::leftButtonModifier, from, up != 0));
}

void GridRig::release(juce::Point<int> at)
{
    grid->mouseUp(mouseEvent(*grid, at, juce::ModifierKeys()));
}

void GridRig::click(juce::Point<int> at, juce::ModifierKeys mods)
{
    press(at, mods);
    release(at);
}

void GridRig::wheel(juce::Point<int> at, float deltaY)
{
    grid->mouseWheelMove(mouseEvent(*grid, at, juce::ModifierKeys()), test::wheel(deltaY));
}
} // namespace kv::test
