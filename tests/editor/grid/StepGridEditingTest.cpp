/*
 * Drives StepGrid with mouse events and menu results and checks what reaches the pattern bank, the
 * undo manager, the shared engine state and the controller surface. A typical test places a step
 * through the rig, sends presses, drags, releases or wheel turns at pixel positions, then compares
 * the packed step word and the bank's revision. Layout follows tick, so a test that changes a
 * track length ticks before it relies on the new columns or page buttons. The later tests flatten
 * the step's popup menu into a list to check labels, ids and ticks, and hand ids straight to
 * applyMenuResult or to the result handler without opening a menu.
 */
#include "editor/EditorFixture.h"
#include "editor/grid/GridRig.h"

#include "model/Params.h"

#include <vector>

namespace kv::test
{
namespace
{
class StepGridEditingTest : public EditorTest
{
protected:
    // Must stay the first member: the references below are initialised from it, and members are
    // initialised in the order they are declared.
    GridRig rig;
    // Bound to the object, not to the rig's pointer, so it must not be used once a test has reset
    // rig.grid.
    StepGrid& grid = *rig.grid;
    KorvaneProcessor& processor = *rig.processor;
    dsp::EngineShared& shared = rig.processor->engine.shared;
};

// A column on the first page, where column number and absolute step number are the same.
constexpr int kStep = 3;
const juce::ModifierKeys kLeft { juce::ModifierKeys::leftButtonModifier };
const juce::ModifierKeys kRight { juce::ModifierKeys::rightButtonModifier };
const juce::ModifierKeys kShiftLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier };
const juce::ModifierKeys kCtrlLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier };
constexpr float kNotch = 50.0f / 256.0f; // one wheel notch on X11

// Fields not passed in keep the defaults of Step, so an expected value built here also states that
// an edit left the other fields alone.
Step makeStep(bool on, int velocity, int pitch = 0)
{
    Step s;
    s.on = on;
    s.velocity = velocity;
    s.pitch = pitch;
    return s;
}

// Takes the step by value, so the step handed in stays as it was and one base step can serve
// several cases.
Step with(Step s, const std::function<void(Step&)>& change)
{
    change(s);
    return s;
}

// What the mouse does over one cell: press (with modifiers), drag up by
// pixels from the press, release, or a wheel turn by notches.
struct Action
{
    enum Type
    {
        press,
        drag,
        release,
        wheel
    } type;
    // Pixels for a drag, positive upwards, and notches for a wheel turn, positive for up. A press
    // and a release ignore it.
    int amount = 0;
    // Read for a press only; the loop that plays the actions passes no modifiers for the other
    // types.
    juce::ModifierKeys mods = kLeft;
};
const Action kPress { Action::press };
const Action kShiftPress { Action::press, 0, kShiftLeft };
const Action kRelease { Action::release };
Action dragUp(int pixels) { return { Action::drag, pixels }; }
Action wheel(int notches) { return { Action::wheel, notches }; }

struct EditCase
{
    const char* what;
    // Both the grid row to aim at and the track index in the bank.
    int row;
    Step start;
    std::vector<Action> actions;
    Step expected;
};
} // namespace

// Each edit lands in the bank (the revision rises) and is one undo step.
TEST_F(StepGridEditingTest, GesturesOnACellEditTheStepAsOneUndoStep)
{
    const Step plain = makeStep(true, 100);
    // Sets fields a click has no business touching, so that a lost field shows up in the packed
    // word.
    const Step rich = with(makeStep(true, 77, 5), [](Step& s) {
        s.slide = true;
        s.cond = 2;
        s.ratchet = 4;
        s.nudge = -6;
        s.gate = 9;
    });
    const Step offRich = with(rich, [](Step& s) { s.on = false; });
    // Drum rows drag velocity one per pixel: 100 + 4 is 104, 100 + 40 stops at 127, 100 - 30 is
    // 70. Melodic rows move along the scale, two notes for 16 pixels: pitch 1 lies between 0 and
    // 2, snaps to the lower, then climbs 0, 2, 3. A wheel notch is 6 velocities or one scale note,
    // and 4 - 6 stops at 1, so the wheel cannot bring a velocity to 0. Shift turns 111 into 127
    // but 120 into 100.
    const EditCase cases[] = {
        { "an off drum step stored nearly silent turns on at 100", kTrackKick, makeStep(false, 10),
          { kPress, kRelease }, makeStep(true, 100) },
        { "an off drum step keeps a stored velocity of 16", kTrackHat, makeStep(false, 16), { kPress, kRelease },
          makeStep(true, 16) },
        { "an off BASS step turns on at its stored velocity", kTrackBass, makeStep(false, 10), { kPress, kRelease },
          makeStep(true, 10) },
        { "a drag starts from the velocity the press wrote", kTrackKick, makeStep(false, 10),
          { kPress, dragUp(4), kRelease }, makeStep(true, 104) },
        { "40 pixels up clamp at 127", kTrackKick, makeStep(false, 10), { kPress, dragUp(40), kRelease },
          makeStep(true, 127) },
        { "a drag down lowers the velocity and leaves the step on", kTrackClap, plain,
          { kPress, dragUp(-30), kRelease }, makeStep(true, 70) },
        { "a click on an on step switches it off at the release, fields kept", kTrackSignal, rich,
          { kPress, kRelease }, offRich },
        { "a second click brings back the same word", kTrackPerc, rich, { kPress, kRelease, kPress, kRelease },
          rich },
        { "3 pixels are no drag: the release switches the step off", kTrackOpen, plain,
          { kPress, dragUp(3), kRelease }, makeStep(false, 100) },
        { "a melodic drag of 16 pixels: two scale notes up from the nearest", kTrackBass, makeStep(true, 100, 1),
          { kPress, dragUp(16), kRelease }, makeStep(true, 100, 3) },
        { "4 pixels snap an off-scale note to the nearest, the lower on a tie", kTrackStab, makeStep(true, 100, 1),
          { kPress, dragUp(4), kRelease }, makeStep(true, 100, 0) },
        { "a melodic drag down walks the scale down", kTrackStab, makeStep(true, 100, 0),
          { kPress, dragUp(-17), kRelease }, makeStep(true, 100, -4) },
        { "a melodic drag stops at the highest choice", kTrackSignal, makeStep(true, 100, 0),
          { kPress, dragUp(400), kRelease }, makeStep(true, 100, 24) },
        { "Shift-click on an accent takes it back to 100", kTrackKick, makeStep(true, 120), { kShiftPress, kRelease },
          makeStep(true, 100) },
        { "Shift-click on 111 accents", kTrackKick, makeStep(true, 111), { kShiftPress, kRelease },
          makeStep(true, 127) },
        { "Shift-click on an off step switches it on accented", kTrackBass, offRich, { kShiftPress, kRelease },
          with(rich, [](Step& s) { s.velocity = 127; }) },
        { "a wheel notch up over an on drum step adds 6", kTrackHat, plain, { wheel(1) }, makeStep(true, 106) },
        { "a wheel notch down takes 6 away", kTrackHat, makeStep(true, 4), { wheel(-1) }, makeStep(true, 1) },
        { "a wheel notch over a melodic step moves one scale note", kTrackBass, makeStep(true, 90, 3), { wheel(1) },
          makeStep(true, 90, 5) },
        { "the wheel snaps an off-scale note first", kTrackBass, makeStep(true, 90, 1), { wheel(1) },
          makeStep(true, 90, 2) },
    };
    for (const EditCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        rig.put(0, c.row, kStep, c.start);
        // Begins after the start step is in place, so the undo at the end takes back the gesture
        // and not the setup.
        processor.undoManager.beginNewTransaction();
        // Word and revision are read after the put, or the setup itself could pass for the edit.
        const uint64_t before = rig.word(0, c.row, kStep);
        const int revision = processor.bank.currentRevision();
        const juce::Point<int> at = rig.cellCentre(c.row, kStep);
        for (const Action& a : c.actions)
        {
            // The whole sequence uses the same point; a drag is given as a distance from the
            // press, so its amounts do not add up from one action to the next.
            if (a.type == Action::press)
                rig.press(at, a.mods);
            else if (a.type == Action::drag)
                rig.drag(at, a.amount);
            else if (a.type == Action::release)
                rig.release(at);
            else
                rig.wheel(at, kNotch * static_cast<float>(a.amount));
        }
        // Comparing packed words checks the untouched fields together with the edited one.
        EXPECT_EQ(rig.word(0, c.row, kStep), c.expected.pack());
        // -1 means no gesture is held. A row left here would keep the page from following the
        // playhead.
        EXPECT_EQ(grid.dragRow, -1);
        // Greater, not one more: a press and the drag after it may both write, as when an off step
        // is switched on and then made louder.
        EXPECT_GT(processor.bank.currentRevision(), revision);
        // A single undo has to reach the starting word even when the gesture wrote at the press
        // and again later, as in the off kick going from 10 to 100 to 104.
        ASSERT_TRUE(processor.undoManager.undo());
        EXPECT_EQ(rig.word(0, c.row, kStep), before);
    }
}

TEST_F(StepGridEditingTest, TheWheelChangesOnlyOnSteps)
{
    // Five steps on track 1 make column 9 a place with no step behind it. The tick lets the grid
    // take up the new length before the wheel turns.
    rig.setLength(0, 1, 5);
    grid.tick(GridRig::kFrame);
    rig.put(0, 0, kStep, makeStep(false, 50));
    // Read after the put, so that any later rise must come from one of the wheel turns below.
    const int revision = processor.bank.currentRevision();
    const int section = processor.surface->section.load();
    rig.wheel(rig.cellCentre(0, kStep), kNotch);            // an off step
    rig.wheel({ 40, rig.cellCentre(0, kStep).y }, kNotch);   // a name box
    rig.wheel(rig.cellCentre(1, 9), kNotch);                 // past the track's length
    // With 16 columns of 64.875 pixels the first group of four ends at 172 + 259.5 = 431.5, and
    // the next begins 4 pixels later, so x 433 hits no cell.
    rig.wheel({ 433, rig.cellCentre(2, 0).y }, -kNotch);     // a group gap
    rig.wheel({ 300, 10 }, kNotch);                          // a pattern slot
    EXPECT_EQ(processor.bank.currentRevision(), revision);
    EXPECT_EQ(rig.word(0, 0, kStep), makeStep(false, 50).pack());
    // The wheel claims nothing and moves neither the section nor the focus.
    rig.put(0, 4, kStep, makeStep(true, 50));
    rig.wheel(rig.cellCentre(4, kStep), kNotch);
    // 50 + 6: this turn does edit, which shows that the unchanged section below is not just the
    // result of an ignored wheel.
    EXPECT_EQ(rig.stepAt(0, 4, kStep).velocity, 56);
    EXPECT_EQ(processor.surface->section.load(), section);
}

TEST_F(StepGridEditingTest, TheButtonAndModifiersChooseMenuAccentOrGesture)
{
    struct Case
    {
        const char* what;
        juce::ModifierKeys mods;
        bool startsGesture;
        Step expected;
    };
    const Case cases[] = {
        { "right button: the menu", kRight, false, makeStep(false, 60) },
        { "Ctrl with the left button: the menu", kCtrlLeft, false, makeStep(false, 60) },
        { "Shift with the left button: the accent", kShiftLeft, false, makeStep(true, 127) },
        { "the left button: a gesture", kLeft, true, makeStep(true, 60) },
    };
    int row = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A different row for each case, so the section has to move with every press. Velocity 60
        // is loud enough to be kept when a plain press switches the step on.
        rig.put(0, row, kStep, makeStep(false, 60));
        rig.press(rig.cellCentre(row, kStep), c.mods);
        // Section and focus follow the press before any menu opens.
        EXPECT_EQ(processor.surface->section.load(), row);
        EXPECT_EQ(processor.surface->focusStep.load(), kStep);
        // The accent is written at the press without starting a gesture, so the release that
        // follows has nothing to finish and cannot switch the step off again.
        EXPECT_EQ(grid.dragRow >= 0, c.startsGesture);
        // Checked before the release: switching on happens at the press, while switching off waits
        // for the release.
        EXPECT_EQ(rig.word(0, row, kStep), c.expected.pack());
        // Closes the menu a case may have opened, so that it is not still up when the next press
        // comes.
        juce::PopupMenu::dismissAllActiveMenus();
        rig.release(rig.cellCentre(row, kStep));
        ++row;
    }
    pump(20);
}

// The engine may take a queued pattern between press and release: the
// release still finishes the gesture on the pattern pressed.
TEST_F(StepGridEditingTest, AGestureEditsThePatternItWasPressedOn)
{
    rig.put(0, 2, kStep, makeStep(true, 90));
    rig.put(1, 2, kStep, makeStep(true, 80));
    // The whole track is kept for comparison, so a write to any step of the other pattern's track
    // would be noticed, not just one to the pressed step.
    const auto otherTrack = processor.bank.copyTrack(1, 2);
    rig.press(rig.cellCentre(2, kStep));
    // Changed between press and release with no tick, as the engine would do it.
    shared.currentPattern = 1;
    rig.release(rig.cellCentre(2, kStep));
    EXPECT_EQ(rig.word(0, 2, kStep), makeStep(false, 90).pack());
    EXPECT_EQ(processor.bank.copyTrack(1, 2), otherTrack);

    // So does a drag.
    shared.currentPattern = 0;
    // Builds on the first half, which left this step off at 90: the press switches it on at 90 and
    // the 10 pixels bring it to 100.
    rig.press(rig.cellCentre(2, kStep));
    shared.currentPattern = 1;
    rig.drag(rig.cellCentre(2, kStep), 10);
    rig.release(rig.cellCentre(2, kStep));
    EXPECT_EQ(rig.word(0, 2, kStep), makeStep(true, 100).pack());
    EXPECT_EQ(processor.bank.copyTrack(1, 2), otherTrack);
}

TEST_F(StepGridEditingTest, EveryPressClaimsTheControllerFirst)
{
    // The link is shared between processors, so its lock is held while the preferred client is
    // read.
    const auto preferred = [](const KorvaneProcessor& p) {
        const juce::ScopedLock lock(p.surface->link->clientsLock);
        return p.surface->link->preferred == p.surface.get();
    };
    // A second instance in the same process. Both surfaces must end up on one link, as asserted
    // below, or there would be nothing to compete for.
    auto second = std::make_unique<KorvaneProcessor>();
    {
        // Lives in its own block so that the grid is destroyed before the processor it refers to.
        StepGrid secondGrid(*second);
        secondGrid.setBounds(0, 0, GridRig::kWidth, GridRig::kHeight);
        secondGrid.tick(GridRig::kFrame);
        ASSERT_EQ(second->surface->link, processor.surface->link);
        // The starting point: creating a second processor and grid does not take the claim away,
        // so the change seen below comes from the press.
        ASSERT_TRUE(preferred(processor));

        // Even a press on nothing (the strip's label) claims.
        secondGrid.mouseDown(mouseEvent(secondGrid, { 20, 12 }));
        secondGrid.mouseUp(mouseEvent(secondGrid, { 20, 12 }, juce::ModifierKeys()));
        EXPECT_TRUE(preferred(*second));
        rig.click({ 20, 12 });
        EXPECT_TRUE(preferred(processor));
        rig.wheel(rig.cellCentre(0, 0), kNotch); // the wheel does not
        // Sent to the grid that does not hold the claim, where a wheel that claimed would show.
        secondGrid.mouseWheelMove(mouseEvent(secondGrid, { 300, 100 }, juce::ModifierKeys()), {});
        EXPECT_TRUE(preferred(processor));
    }
    second.reset();
    pump(20);
}

TEST_F(StepGridEditingTest, NameBoxesSelectAndMuteAndSoloToggleInOneGesture)
{
    rig.click({ 40, rig.cellCentre(4, 0).y });
    EXPECT_EQ(processor.surface->section.load(), 4);
    // The engine's own selected track follows the section when a track is chosen.
    EXPECT_EQ(shared.selectedTrack.load(), 4);

    HostEar ear;
    processor.addListener(&ear);
    // The x positions fall inside the mute box (100 to 121) and the solo box (126 to 147).
    for (const auto& [x, key] : { std::pair(110, param::mute), std::pair(136, param::solo) })
    {
        const int index = param::track(6, key);
        // Emptied before the first click of each box, so the log holds that one click: begin, one
        // change, end, which a host sees as one complete gesture.
        ear.log.clear();
        rig.click({ x, rig.cellCentre(6, 0).y });
        EXPECT_EQ(processor.rawValues[(size_t) index]->load(), 1.0f) << x;
        EXPECT_EQ(ear.log, "begin change end ") << x;
        rig.click({ x, rig.cellCentre(6, 0).y });
        EXPECT_EQ(processor.rawValues[(size_t) index]->load(), 0.0f) << x;
    }
    // The listener is a local object, so it has to be removed before it goes out of scope ahead of
    // the processor.
    processor.removeListener(&ear);
    // Row 6 was clicked four times, yet the section is still the 4 chosen by the name box.
    EXPECT_EQ(processor.surface->section.load(), 4); // the boxes do not select
}

TEST_F(StepGridEditingTest, PatternSlotsQueueWhilePlayingAndSwitchWhileStopped)
{
    // Slots start at x 74 and are 71.75 wide while there are no page buttons; the extra 10 lands
    // inside the slot. Slot 5 gives 74 + 358 + 10 = 442. With page buttons the slots are narrower
    // and this no longer holds.
    const auto slotX = [](int i) { return 74 + static_cast<int>(static_cast<float>(i) * 71.75f) + 10; };
    shared.playing = true;
    shared.currentPattern = 2;
    rig.click({ slotX(5), 12 });
    EXPECT_EQ(shared.queuedPattern.load(), 5);
    EXPECT_EQ(shared.currentPattern.load(), 2);
    rig.click({ slotX(2), 12 }); // the current slot calls the change off
    // -1 stands for nothing queued. Clicking the current slot cancels instead of queueing the
    // pattern that already plays.
    EXPECT_EQ(shared.queuedPattern.load(), -1);

    shared.playing = false;
    // A leftover from playing: a click while stopped must drop it as well as switch at once, or
    // the old choice would stay pending.
    shared.queuedPattern = 7;
    rig.click({ slotX(9), 12 });
    EXPECT_EQ(shared.queuedPattern.load(), -1);
    EXPECT_EQ(shared.currentPattern.load(), 9);
}

TEST_F(StepGridEditingTest, PageButtonsTurnThePage)
{
    // Page buttons exist only when a track is longer than 32 steps, so one long track and a tick
    // are needed before they can be clicked.
    rig.setLength(0, 7, 64);
    grid.tick(GridRig::kFrame);
    rig.click({ 1190, 15 });
    // A page is 32 steps, so the second one starts at step 32 counted from 0.
    EXPECT_EQ(grid.firstStep, 32);
    rig.click({ 1140, 15 });
    EXPECT_EQ(grid.firstStep, 0);
}

TEST_F(StepGridEditingTest, ACellPressMovesTheSectionAndTheFocusStep)
{
    // Section 8 is none of the eight track rows, so the press has to change it.
    processor.surface->selectSection(8);
    rig.click(rig.cellCentre(3, 7));
    EXPECT_EQ(processor.surface->section.load(), 3);
    EXPECT_EQ(processor.surface->focusStep.load(), 7);

    // On page 2 the focus is the absolute step.
    rig.setLength(0, 3, 64);
    grid.tick(GridRig::kFrame);
    // Set after the tick, because a tick goes back to the first page as long as the tracks fit on
    // one.
    grid.firstStep = 32;
    rig.click(rig.cellCentre(3, 1));
    // The cell is given by its column on the page: column 1 on a page starting at 32 is step 33.
    EXPECT_EQ(processor.surface->focusStep.load(), 33);
    // The edit went to the same absolute step as the focus, not to step 1 of the first page.
    EXPECT_TRUE(rig.stepAt(0, 3, 33).on);
}

//==============================================================================
// Step menu

namespace
{
struct MenuEntry
{
    juce::String path; // submenu names and the text, joined by " / "
    int id;
    bool ticked;
    bool header;
};

// Walks the menu depth first and keeps its order, so list positions and the order of ticks can be
// tested. A submenu adds no entry of its own; its name becomes the prefix of its items, as in
// "Ratchet / 2 hits". Separators are kept as "---" with id 0, so they count towards the size.
void flatten(const juce::PopupMenu& menu, const juce::String& prefix, std::vector<MenuEntry>& out)
{
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const juce::PopupMenu::Item& item = it.getItem();
        if (item.isSeparator)
            out.push_back({ prefix + "---", 0, false, false });
        else if (item.subMenu != nullptr)
            flatten(*item.subMenu, prefix + item.text + " / ", out);
        else
            out.push_back({ prefix + item.text, item.itemID, item.isTicked, item.isSectionHeader });
    }
}

// Copies what the tests need, so the list can outlive a menu passed in as a temporary.
std::vector<MenuEntry> entries(const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> out;
    flatten(menu, {}, out);
    return out;
}

// The result points into the list and is valid only as long as that list lives, so do not call
// this on a temporary. Null means that no item has the id; section headers are passed over.
const MenuEntry* find(const std::vector<MenuEntry>& list, int id)
{
    for (const MenuEntry& e : list)
        if (e.id == id && ! e.header)
            return &e;
    return nullptr;
}

// Ids come in menu order, not sorted: a ticked slide, id 3, follows the gate ids because it stands
// below them.
std::vector<int> tickedIds(const std::vector<MenuEntry>& list)
{
    std::vector<int> ids;
    for (const MenuEntry& e : list)
        if (e.ticked)
            ids.push_back(e.id);
    return ids;
}
} // namespace

TEST_F(StepGridEditingTest, TheStepMenuOfADrumTrackHasNoGateAndNoSlide)
{
    // 112 is already an accent, which is why id 2 is expected among the ticks.
    rig.put(0, kTrackClap, 6, makeStep(true, 112));
    const std::vector<MenuEntry> list = entries(grid.buildStepMenu(kTrackClap, 6));
    ASSERT_FALSE(list.empty());
    // Step numbers in the title count from 1, so index 6 reads STEP 7.
    EXPECT_EQ(list.front().path, "CLAP  STEP 7");
    EXPECT_TRUE(list.front().header);
    // The item names what it will do: "Off" for a step that is on, "On" for one that is off.
    EXPECT_EQ(list[1].path, "Off");
    EXPECT_EQ(list[1].id, 1);
    EXPECT_EQ(list[2].path, "Accent");
    EXPECT_EQ(list.back().path, "Clear the step");
    EXPECT_EQ(list.back().id, 4);
    EXPECT_EQ(list[list.size() - 2].path, "---");
    EXPECT_EQ(find(list, 3), nullptr);
    // The 16 gate ids, 500 to 515, must be missing for a drum, like the slide with id 3 above.
    for (int g = 500; g < 516; ++g)
        EXPECT_EQ(find(list, g), nullptr) << g;
    // The step at its defaults, accented: those are ticked.
    EXPECT_EQ(tickedIds(list), (std::vector<int> { 2, 100, 201, 424 }));

    // A nudge id is 424 plus the nudge, and the text gives it as a share of 48 with the fraction
    // dropped: 406 is -18, and 18 / 48 = 37.5% reads "Early 37%".
    const std::pair<int, const char*> texts[] = {
        { 100, "Condition / Always" },         { 101, "Condition / 90% of the time" },
        { 105, "Condition / 10%" },            { 106, "Condition / 1st of 2 loops" },
        { 116, "Condition / Only in a FILL" }, { 119, "Condition / Not the first loop" },
        { 201, "Ratchet / None" },             { 202, "Ratchet / 2 hits" },
        { 208, "Ratchet / 8 hits" },           { 400, "Nudge / Early 50%" },
        { 406, "Nudge / Early 37%" },          { 418, "Nudge / Early 12%" },
        { 424, "Nudge / On the grid" },        { 430, "Nudge / Late 12%" },
        { 448, "Nudge / Late 50%" },
    };
    for (const auto& [id, text] : texts)
    {
        const MenuEntry* e = find(list, id);
        ASSERT_NE(e, nullptr) << id;
        EXPECT_EQ(e->path, text);
    }
    // Title, on/off and accent, then 20 conditions, 8 ratchets and 9 nudges, then a separator and
    // the clear item: 42 entries.
    EXPECT_EQ(list.size(), 3u + 20u + 8u + 9u + 2u);
}

TEST_F(StepGridEditingTest, TheStepMenuOfAMelodicTrackHasGatesAndSlideAndTicksTheStep)
{
    // Each value maps to one tick: condition 17 to 117, ratchet 5 to 205, nudge -12 to 424 - 12 =
    // 412, gate 7 to 507, and the slide to 3. Velocity 90 is no accent, so 2 stays unticked.
    const Step s = with(makeStep(false, 90, 2), [](Step& x) {
        x.cond = 17;
        x.ratchet = 5;
        x.nudge = -12;
        x.gate = 7;
        x.slide = true;
    });
    rig.put(0, kTrackStab, 40, s);
    const std::vector<MenuEntry> list = entries(grid.buildStepMenu(kTrackStab, 40));
    EXPECT_EQ(list.front().path, "STAB  STEP 41");
    EXPECT_EQ(list[1].path, "On");
    EXPECT_EQ(find(list, 500)->path, "Gate / 1/8 steps");
    EXPECT_EQ(find(list, 507)->path, "Gate / 1 step");
    EXPECT_EQ(find(list, 515)->path, "Gate / 16 steps");
    EXPECT_EQ(find(list, 3)->path, "Slide into the next");
    EXPECT_EQ(tickedIds(list), (std::vector<int> { 117, 205, 412, 507, 3 }));
    // The 42 entries of a drum menu plus 16 gates and one slide.
    EXPECT_EQ(list.size(), 3u + 20u + 8u + 9u + 16u + 1u + 2u);

    // A nudge between the menu's choices ticks none of them.
    rig.put(0, kTrackStab, 40, with(s, [](Step& x) { x.nudge = 5; }));
    EXPECT_EQ(tickedIds(entries(grid.buildStepMenu(kTrackStab, 40))), (std::vector<int> { 117, 205, 507, 3 }));
}

TEST_F(StepGridEditingTest, EveryMenuResultEditsItsField)
{
    const Step on = makeStep(true, 100);
    // Carries a gate other than the default, so a result that rebuilt the step instead of changing
    // one field would be caught.
    const Step off = with(makeStep(false, 60), [](Step& x) { x.gate = 5; });
    struct Case
    {
        const char* what;
        Step start;
        int result;
        Step expected;
    };
    // Ids from 100 up carry a value: 119 - 100 is condition 19, 208 - 200 is ratchet 8, 442 - 424
    // is nudge 18, 515 - 500 is gate 15. Those items leave the on flag alone, while 2 also
    // switches an off step on. Clearing gives the default word, not merely an off step with its
    // old fields.
    const Case cases[] = {
        { "1 switches off", on, 1, makeStep(false, 100) },
        { "1 switches on", off, 1, with(off, [](Step& x) { x.on = true; }) },
        { "2 accents", on, 2, makeStep(true, 127) },
        { "2 on an accent goes back to 100", makeStep(true, 112), 2, makeStep(true, 100) },
        { "2 on an off step switches it on accented", off, 2, with(off, [](Step& x) { x.on = true; x.velocity = 127; }) },
        { "3 slides", on, 3, with(on, [](Step& x) { x.slide = true; }) },
        { "4 clears the step", with(on, [](Step& x) { x.cond = 3; x.ratchet = 2; x.gate = 12; x.pitch = 7; }), 4,
          Step::fromWord(defaultStepWord()) },
        { "100 + i sets the condition", on, 119, with(on, [](Step& x) { x.cond = 19; }) },
        { "200 + n sets the ratchet", on, 208, with(on, [](Step& x) { x.ratchet = 8; }) },
        { "201 is no ratchet", with(on, [](Step& x) { x.ratchet = 4; }), 201, on },
        { "400 + k nudges early", on, 400, with(on, [](Step& x) { x.nudge = -24; }) },
        { "424 + k nudges late", on, 442, with(on, [](Step& x) { x.nudge = 18; }) },
        { "500 + g sets the gate", on, 515, with(on, [](Step& x) { x.gate = 15; }) },
        { "field items leave an off step off: condition", off, 106, with(off, [](Step& x) { x.cond = 6; }) },
        { "field items leave an off step off: ratchet", off, 203, with(off, [](Step& x) { x.ratchet = 3; }) },
        { "field items leave an off step off: nudge", off, 430, with(off, [](Step& x) { x.nudge = 6; }) },
        { "field items leave an off step off: gate", off, 509, with(off, [](Step& x) { x.gate = 9; }) },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        rig.put(0, kTrackSignal, 12, c.start);
        // Same order as for the gestures: place the step, open a transaction, then read word and
        // revision, so that one undo covers exactly the menu's edit.
        processor.undoManager.beginNewTransaction();
        const uint64_t before = rig.word(0, kTrackSignal, 12);
        const int revision = processor.bank.currentRevision();
        grid.applyMenuResult(kTrackSignal, 12, c.result);
        EXPECT_EQ(rig.word(0, kTrackSignal, 12), c.expected.pack());
        EXPECT_GT(processor.bank.currentRevision(), revision);
        ASSERT_TRUE(processor.undoManager.undo());
        EXPECT_EQ(rig.word(0, kTrackSignal, 12), before);
    }

    // Dismissed, or an id the menu does not have: nothing.
    rig.put(0, kTrackSignal, 12, on);
    const int revision = processor.bank.currentRevision();
    // 0 is what a JUCE menu reports when it is dismissed; 5 and 99 fall between the single items
    // (1 to 4) and the conditions, which start at 100.
    for (int result : { 0, -1, 5, 99 })
        grid.applyMenuResult(kTrackSignal, 12, result);
    EXPECT_EQ(processor.bank.currentRevision(), revision);
}

TEST_F(StepGridEditingTest, AMenuResultEditsThePatternCurrentWhenItArrives)
{
    rig.put(0, kTrackHat, 2, makeStep(true, 100));
    // The handler is bound to track and step but looks up the pattern when it runs, unlike a mouse
    // gesture, which stays on the pattern it was pressed on.
    const std::function<void(int)> handler = StepGrid::menuResultHandler(grid, kTrackHat, 2);
    shared.currentPattern = 4;
    handler(1);
    // Result 1 toggles: it switched the step on in pattern 4. Had it gone to pattern 0, the step
    // there would now be off.
    EXPECT_TRUE(rig.stepAt(4, kTrackHat, 2).on);
    EXPECT_TRUE(rig.stepAt(0, kTrackHat, 2).on);

    // After the grid is gone the result is dropped.
    const std::function<void(int)> late = StepGrid::menuResultHandler(grid, kTrackHat, 2);
    // From here on the test goes through the rig and the processor, since the grid reference no
    // longer refers to a living object.
    rig.grid.reset();
    const int revision = processor.bank.currentRevision();
    late(1);
    // Toggle and clear are both tried, because either would raise the revision if it still reached
    // the bank.
    late(4);
    EXPECT_EQ(processor.bank.currentRevision(), revision);
    EXPECT_TRUE(rig.stepAt(4, kTrackHat, 2).on);
}
} // namespace kv::test
