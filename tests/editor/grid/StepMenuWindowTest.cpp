#include "window/WindowTest.h"

#include "editor/grid/GridRig.h"
#include "support/GoldenImage.h"

namespace kv::test
{
namespace
{
// The grid takes no keyboard focus of its own; its window is a holder that does,
// as the editor's content is.
class Holder final : public juce::Component
{
public:
    explicit Holder(juce::Component& child)
    {
        setWantsKeyboardFocus(true);
        addAndMakeVisible(child);
    }
};

class StepMenuWindowTest : public WindowTest
{
protected:
    // A press and release with `mods` at a cell, through the grid's window.
    // The window takes only the buttons of a mouse event; the keys held come
    // from the current modifiers, which the windowing layer keeps from the
    // event's state, and so does this.
    void pressCell(int row, int column, juce::ModifierKeys mods)
    {
        const juce::ModifierKeys keysBefore = juce::ModifierKeys::currentModifiers;
        juce::ModifierKeys::currentModifiers = mods.withoutMouseButtons();
        juce::ComponentPeer* peer = rig.grid->getPeer();
        ASSERT_NE(peer, nullptr);
        const juce::Point<float> at = rig.cellCentre(row, column).toFloat();
        const auto send = [&](juce::ModifierKeys buttons) {
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, buttons,
                                   juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                   juce::Time::currentTimeMillis());
        };
        send(mods);
        send(mods.withoutMouseButtons());
        juce::ModifierKeys::currentModifiers = keysBefore;
    }

    GridRig rig;
};
} // namespace

// Right button or Ctrl with the left one open the step menu in its own
// window; it stays open until a choice, which edits the step, or a dismissal,
// which changes nothing.
TEST_F(StepMenuWindowTest, TheStepMenuOpensOnARightClickOrCtrlClickAndItsChoiceEditsTheStep)
{
    Step bass;
    bass.on = true;
    bass.pitch = 3;
    bass.gate = 7;
    rig.put(0, kTrackBass, 2, bass);
    rig.grid->setLookAndFeel(&lookAndFeel);
    Holder holder(*rig.grid);
    ASSERT_TRUE(show(holder, { 40, 40, GridRig::kWidth, GridRig::kHeight }));
    const int revision = rig.processor->bank.currentRevision();

    const juce::Array<juce::Component*> before = desktopWindows();
    pressCell(kTrackBass, 2, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier));
    ASSERT_TRUE(waitUntil([&] { return newWindows(before).size() == 1; })) << "no menu window appeared";
    pump(300);
    juce::Array<juce::Component*> opened = newWindows(before);
    ASSERT_EQ(opened.size(), 1) << "the menu closed by itself";
    EXPECT_EQ(rig.processor->surface->section.load(), kTrackBass);
    EXPECT_EQ(rig.grid->dragRow, -1);
    EXPECT_TRUE(matchesGolden(snapshot(*opened.getFirst()), "editor/step-menu"));

    EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());
    ASSERT_TRUE(waitUntil([&] { return newWindows(before).isEmpty(); }));
    pump(50);
    EXPECT_EQ(rig.processor->bank.currentRevision(), revision);
    EXPECT_EQ(rig.word(0, kTrackBass, 2), bass.pack());

    pressCell(kTrackBass, 2,
              juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ(rig.grid->dragRow, -1) << "Ctrl-click started a gesture";
    EXPECT_EQ(rig.word(0, kTrackBass, 2), bass.pack());
    ASSERT_TRUE(waitUntil([&] { return newWindows(before).size() == 1; })) << "Ctrl-click opened no menu";
    opened = newWindows(before);
    // The first item below the header: "Off".
    opened.getFirst()->keyPressed(juce::KeyPress(juce::KeyPress::downKey));
    opened.getFirst()->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    Step off = bass;
    off.on = false;
    EXPECT_TRUE(waitUntil([&] { return rig.word(0, kTrackBass, 2) == off.pack(); }));
    EXPECT_TRUE(waitUntil([&] { return newWindows(before).isEmpty(); }));
    EXPECT_TRUE(rig.processor->undoManager.undo());
    EXPECT_EQ(rig.word(0, kTrackBass, 2), bass.pack());
    rig.grid->setLookAndFeel(nullptr);
    holder.removeChildComponent(rig.grid.get());
}
} // namespace kv::test
