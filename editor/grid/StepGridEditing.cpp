// The step grid's mouse gestures and its step menu: picking patterns and
// pages, selecting, muting and soloing tracks, switching and accenting steps,
// dragging velocities and notes, the wheel, and a menu with every field of a
// step. Every step edit is one changeTrack, so it lands in the bank and the
// undo history.

#include "editor/grid/StepGrid.h"

#include "editor/widgets/ClaimController.h"

#include "model/Params.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cstdlib>

namespace kv
{
namespace
{
constexpr int kDragThreshold = 4;  // pixels before a press becomes a drag
constexpr int kPixelsPerNote = 8;  // a melodic drag moves one scale note per 8 pixels
constexpr int kWheelVelocity = 6;  // a wheel notch over a drum step
constexpr int kAccentVelocity = 112; // a step at this velocity or above is accented
constexpr int kPlainVelocity = 100;
constexpr int kQuietestNewDrum = 16; // an off drum step stored quieter turns on at kPlainVelocity

// Step menu ids.
enum MenuId : int
{
    dismissed = 0,
    toggleOn = 1,
    accent = 2,
    slide = 3,
    clearStep = 4,
    conditionBase = 100, // + condition 0..19
    ratchetBase = 200,   // + hits 1..8 ("None" is 201)
    nudgeGrid = 424,     // + nudge -24..24
    nudgeFirst = 400,
    gateBase = 500       // + gate 0..15
};

constexpr const char* kCondMenu[kNumConditions] = {
    "Always",         "90% of the time", "75%",      "50%",      "25%",      "10%",           "1st of 2 loops",
    "2nd of 2",       "1st of 3",        "2nd of 3", "3rd of 3", "1st of 4", "2nd of 4",      "3rd of 4",
    "4th of 4",       "1st of 8",        "Only in a FILL", "Not in a FILL", "First loop only", "Not the first loop"
};

// The nudges the menu offers, in 48ths of a step, and how far off the grid
// each is in percent of a step.
struct NudgeChoice
{
    int nudge;
    int percent;
};
constexpr NudgeChoice kNudgeMenu[] = { { -24, 50 }, { -18, 37 }, { -12, 25 }, { -6, 12 }, { 0, 0 },
                                       { 6, 12 },   { 12, 25 },  { 18, 37 },  { 24, 50 } };

// Shift-click and the menu's "Accent": an accented on step goes back to the
// plain velocity, anything else becomes an accented on step.
void toggleAccent(Step& step) noexcept
{
    const bool accented = step.on && step.velocity >= kAccentVelocity;
    step.on = true;
    step.velocity = accented ? kPlainVelocity : 127;
}

// The note `steps` scale notes away from the one nearest to `pitch`, kept
// inside the choices.
int noteAway(const std::vector<int>& choices, int pitch, int steps) noexcept
{
    const int last = static_cast<int>(choices.size()) - 1;
    if (last < 1)
        return pitch;
    const int index = std::clamp(Surface::nearestNoteIndex(choices, pitch) + steps, 1, last);
    return choices[(size_t) index];
}
} // namespace

//==============================================================================
// Step edits

Step StepGrid::readStep(int pattern, int row, int step) const noexcept
{
    const BankTrack& track = processor.bank.track(pattern, row);
    return Step::fromWord(track.steps[(size_t) (step & 63)].load(std::memory_order_relaxed));
}

void StepGrid::writeStep(int pattern, int row, int step, const Step& value)
{
    const uint64_t word = value.pack();
    processor.changeTrack(pattern, row, [step, word](TrackData& t) { t.steps[(size_t) (step & 63)] = word; });
    repaint();
}

//==============================================================================
// Presses

void StepGrid::mouseDown(const juce::MouseEvent& e)
{
    // Whatever the press hits, this instance takes the controller first.
    claimController(processor);

    const Hit h = hitAt(e.getPosition());
    dragRow = -1;
    switch (h.kind)
    {
    case nameBox:
        processor.surface->selectSection(h.row);
        repaint();
        break;
    case muteBox:
    case soloBox:
    {
        const int index = param::track(h.row, h.kind == muteBox ? param::mute : param::solo);
        const bool on = processor.rawValues[(size_t) index]->load() > 0.5f;
        processor.setValue(index, on ? 0.0f : 1.0f, true);
        repaint();
        break;
    }
    case slot:
        pressSlot(h.index);
        repaint();
        break;
    case pageButton:
        firstStep = h.index == 1 ? visibleSteps : 0;
        repaint();
        break;
    case cell:
        pressCell(e, h.row, h.step);
        break;
    default:
        break;
    }
}

void StepGrid::pressSlot(int pattern)
{
    dsp::choosePattern(processor.engine.shared, PatternBank::clampPattern(pattern));
}

void StepGrid::pressCell(const juce::MouseEvent& e, int row, int step)
{
    // The controller's step pots follow the cell pressed, at once.
    Surface& surface = *processor.surface;
    if (surface.section.load() != row)
        surface.selectSection(row);
    surface.focusStep = std::clamp(step, 0, kMaxSteps - 1);
    surface.wake();

    const int p = currentPattern();
    Step s = readStep(p, row, step);

    // Ctrl is the popup modifier too: the framework's reads only the right
    // button on Linux, where Command is Ctrl.
    if (e.mods.isPopupMenu() || e.mods.isCtrlDown())
    {
        stepMenu(row, step);
        return;
    }
    if (e.mods.isShiftDown())
    {
        toggleAccent(s);
        writeStep(p, row, step, s);
        return;
    }

    dragRow = row;
    dragStep = step;
    dragPattern = p;
    dragWasOn = s.on;
    dragMoved = false;
    dragStartY = e.y;
    if (! s.on)
    {
        // A drum step left nearly silent would turn on inaudible.
        s.on = true;
        if (! isMelodic(row) && s.velocity < kQuietestNewDrum)
            s.velocity = kPlainVelocity;
        writeStep(p, row, step, s);
    }
    // A drag starts from what the press wrote.
    dragVelocity = s.velocity;
    dragPitch = s.pitch;
    repaint();
}

void StepGrid::mouseDrag(const juce::MouseEvent& e)
{
    if (dragRow < 0)
        return;
    const int dy = dragStartY - e.y; // upwards is positive
    if (! dragMoved)
    {
        if (std::abs(dy) < kDragThreshold)
            return;
        dragMoved = true;
    }

    Step s = readStep(dragPattern, dragRow, dragStep);
    s.on = true;
    if (isMelodic(dragRow))
        s.pitch = noteAway(processor.surface->stepNoteChoices(dragRow), dragPitch, dy / kPixelsPerNote);
    else
        s.velocity = std::clamp(dragVelocity + dy, 1, 127);
    writeStep(dragPattern, dragRow, dragStep, s);
}

void StepGrid::mouseUp(const juce::MouseEvent&)
{
    // A click on an on step switches it off at the release, keeping every
    // field for the next time it is switched on; a drag leaves it on.
    if (dragRow >= 0 && dragWasOn && ! dragMoved)
    {
        Step s = readStep(dragPattern, dragRow, dragStep);
        s.on = false;
        writeStep(dragPattern, dragRow, dragStep, s);
    }
    dragRow = -1;
    repaint();
}

void StepGrid::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const Hit h = hitAt(e.getPosition());
    if (h.kind != cell)
        return;
    const int p = currentPattern();
    Step s = readStep(p, h.row, h.step);
    if (! s.on)
        return;
    const int dir = wheel.deltaY > 0.0f ? 1 : -1;
    if (isMelodic(h.row))
        s.pitch = noteAway(processor.surface->stepNoteChoices(h.row), s.pitch, dir);
    else
        s.velocity = std::clamp(s.velocity + kWheelVelocity * dir, 1, 127);
    writeStep(p, h.row, h.step, s);
}

//==============================================================================
// Step menu

juce::PopupMenu StepGrid::buildStepMenu(int row, int step) const
{
    const int r = PatternBank::clampTrack(row);
    const Step s = readStep(currentPattern(), r, step);
    juce::PopupMenu menu;
    menu.addSectionHeader(juce::String(kTrackNames[r]) + "  STEP " + juce::String((step & 63) + 1));
    menu.addItem(toggleOn, s.on ? "Off" : "On");
    menu.addItem(accent, "Accent", true, s.on && s.velocity >= kAccentVelocity);

    juce::PopupMenu conditions;
    for (int i = 0; i < kNumConditions; ++i)
        conditions.addItem(conditionBase + i, kCondMenu[i], true, s.cond == i);
    menu.addSubMenu("Condition", conditions);

    juce::PopupMenu ratchets;
    ratchets.addItem(ratchetBase + 1, "None", true, s.ratchet == 1);
    for (int n = 2; n <= 8; ++n)
        ratchets.addItem(ratchetBase + n, juce::String(n) + " hits", true, s.ratchet == n);
    menu.addSubMenu("Ratchet", ratchets);

    juce::PopupMenu nudges;
    for (const NudgeChoice& choice : kNudgeMenu)
    {
        const juce::String text = choice.nudge == 0  ? juce::String("On the grid")
                                  : choice.nudge < 0 ? "Early " + juce::String(choice.percent) + "%"
                                                     : "Late " + juce::String(choice.percent) + "%";
        nudges.addItem(nudgeGrid + choice.nudge, text, true, s.nudge == choice.nudge);
    }
    menu.addSubMenu("Nudge", nudges);

    if (isMelodic(r))
    {
        juce::PopupMenu gates;
        for (int g = 0; g < kNumGates; ++g)
            gates.addItem(gateBase + g, juce::String(kGateNames[g]) + (g == 7 ? " step" : " steps"), true, s.gate == g);
        menu.addSubMenu("Gate", gates);
        menu.addItem(slide, "Slide into the next", true, s.slide);
    }
    menu.addSeparator();
    menu.addItem(clearStep, "Clear the step");
    return menu;
}

void StepGrid::stepMenu(int row, int step)
{
    // The menu opens beside the grid on screen; a grid that is not showing
    // (drawn off screen, or without a display) has nowhere to put it.
    if (! isShowing())
        return;
    buildStepMenu(row, step)
        .showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this).withMousePosition(),
                       menuResultHandler(*this, row, step));
}

std::function<void(int)> StepGrid::menuResultHandler(StepGrid& grid, int row, int step)
{
    return [safe = juce::Component::SafePointer<StepGrid>(&grid), row, step](int result) {
        if (StepGrid* g = safe.getComponent())
            g->applyMenuResult(row, step, result);
    };
}

void StepGrid::applyMenuResult(int row, int step, int result)
{
    if (result <= dismissed || (result > clearStep && result < conditionBase))
        return;
    // The pattern current when the choice is made: the menu may have stayed
    // open across a pattern change.
    const int p = currentPattern();
    const int r = PatternBank::clampTrack(row);
    Step s = readStep(p, r, step);
    if (result == toggleOn)
        s.on = ! s.on;
    else if (result == accent)
        toggleAccent(s);
    else if (result == slide)
        s.slide = ! s.slide;
    else if (result == clearStep)
        s = Step::fromWord(defaultStepWord());
    else if (result < ratchetBase)
        s.cond = result - conditionBase;
    else if (result < nudgeFirst)
        s.ratchet = result - ratchetBase;
    else if (result < gateBase)
        s.nudge = result - nudgeGrid;
    else
        s.gate = result - gateBase;
    // The packing clamps every field into its range.
    writeStep(p, r, step, s);
}
} // namespace kv
