// The editor window on a display: the claim at its first showing, the step
// menu through the scaled panel, and the keyboard focus coming back to the
// editor after the set browser.
#include "editor/EditorOnScreen.h"

#include "editor/panel/EditorContent.h"

namespace kv::test
{
namespace
{
class EditorOnScreenTest : public EditorOnScreen
{
protected:
    ControllerLink::Client* preferred()
    {
        const juce::ScopedLock sl(processor->surface->link->clientsLock);
        return processor->surface->link->preferred;
    }

    // A press and release through the editor's window at `at` in the
    // coordinates of `target`, which may sit inside the scaled panel.
    void pressAt(juce::Component& target, juce::Point<int> at, juce::ModifierKeys buttons)
    {
        juce::ComponentPeer* peer = editor->getPeer();
        ASSERT_NE(peer, nullptr);
        const juce::Point<float> where = peer->getComponent().getLocalPoint(&target, at.toFloat());
        const auto send = [&](juce::ModifierKeys mods) {
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, where, mods,
                                   juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                   juce::Time::currentTimeMillis());
        };
        send(buttons);
        send(juce::ModifierKeys());
    }

    void keys(std::initializer_list<juce::KeyPress> presses)
    {
        for (const juce::KeyPress& key : presses)
        {
            editor->getPeer()->handleKeyPress(key);
            pump(60);
        }
    }

    // A second instance, to take the controller away from this one.
    std::unique_ptr<KorvaneProcessor> other = std::make_unique<KorvaneProcessor>();

    void TearDown() override
    {
        editor.reset();
        other.reset();
        EditorOnScreen::TearDown();
    }
};
} // namespace

TEST_F(EditorOnScreenTest, TheFirstShowingClaimsTheControllerOnceMore)
{
    ASSERT_EQ(preferred(), processor->surface.get()); // created: claimed
    processor->surface->link->claim(*other->surface);
    ASSERT_EQ(preferred(), other->surface.get());
    EXPECT_FALSE(editor->claimedOnShow);

    ASSERT_TRUE(show(*editor, kWindow));
    EXPECT_TRUE(editor->claimedOnShow);
    EXPECT_EQ(preferred(), processor->surface.get());

    // Shown again later: no claim.
    processor->surface->link->claim(*other->surface);
    editor->removeFromDesktop();
    pump(50);
    ASSERT_TRUE(show(*editor, kWindow));
    EXPECT_EQ(preferred(), other->surface.get());
}

TEST_F(EditorOnScreenTest, ARightClickOnAStepOpensTheStepMenu)
{
    ASSERT_TRUE(show(*editor, kWindow));
    pump(100);
    StepGrid& grid = editor->content->grid;
    const juce::Point<int> cell(juce::roundToInt(grid.cellsLeft + 2.5f * grid.cellWidth),
                                juce::roundToInt(grid.gridTop + 0.5f * grid.rowHeight));
    const juce::Array<juce::Component*> before = desktopWindows();
    const juce::ModifierKeys keysBefore = juce::ModifierKeys::currentModifiers;
    pressAt(grid, cell, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier));
    juce::ModifierKeys::currentModifiers = keysBefore;
    ASSERT_TRUE(waitUntil([&] { return newWindows(before).size() == 1; })) << "no menu window appeared";
    EXPECT_EQ(grid.dragRow, -1);
    EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_TRUE(waitUntil([&] { return newWindows(before).isEmpty(); }));
}

TEST_F(EditorOnScreenTest, AfterTheBrowserClosesTheKeysReachTheEditorAgain)
{
    ASSERT_TRUE(show(*editor, kWindow));
    // As a player would: a click on a bare spot of the panel first. The
    // window's own focus event from the display comes late and would take
    // the focus back from the browser.
    pressAt(*editor->content, { 740, 327 }, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
    pump(300);
    SetBrowser& browser = editor->content->browser;
    keys({ juce::KeyPress('b', 0, 'b') });
    ASSERT_TRUE(browser.isVisible());
    EXPECT_FALSE(editor->hasKeyboardFocus(false)); // the search field has it
    keys({ juce::KeyPress(juce::KeyPress::escapeKey) });
    ASSERT_TRUE(waitUntil([&] { return ! browser.isVisible(); }));
    EXPECT_TRUE(waitUntil([&] { return editor->hasKeyboardFocus(false); }));

    ASSERT_FALSE(processor->engine.shared.playRequest.load());
    keys({ juce::KeyPress(' ', 0, ' ') });
    EXPECT_TRUE(processor->engine.shared.playRequest.load());
}
} // namespace kv::test
