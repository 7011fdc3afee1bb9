// Keys as a player presses them, through the X server: what is typed into the
// open set browser goes to its fields and never acts on the panel behind it,
// and the editor takes the keys from the moment its window shows, without a
// click, as the standalone's window and a host's hold it.
#include "editor/EditorOnScreen.h"

#include "editor/panel/EditorContent.h"
#include "window/XKeyboard.h"

#include <X11/keysym.h>

#include <functional>

namespace kv::test
{
namespace
{
// What the panel's shortcuts change: any difference means a key acted on it.
struct PanelState
{
    int section = 0;
    int page = 0;
    int seqPage = 0;
    bool muteMode = false;
    bool stepHeld = false;
    bool fill = false;
    bool playRequest = false;
    bool keysShown = false;
    std::array<float, kNumTracks> mutes {};

    static PanelState of(const KorvaneEditor& editor)
    {
        const Surface& surface = *editor.processor.surface;
        const auto& shared = editor.processor.engine.shared;
        PanelState state;
        state.section = surface.section.load();
        state.page = surface.page.load();
        state.seqPage = surface.seqPage.load();
        state.muteMode = surface.muteMode.load();
        state.stepHeld = surface.stepPressMs.load() >= 0.0;
        state.fill = shared.fill.load();
        state.playRequest = shared.playRequest.load();
        state.keysShown = editor.content->keysPanel.isVisible();
        for (int t = 0; t < kNumTracks; ++t)
            state.mutes[static_cast<size_t>(t)]
                = editor.processor.rawValues[static_cast<size_t>(param::track(t, param::mute))]->load();
        return state;
    }

    bool operator==(const PanelState&) const = default;
};

class EditorKeysOnScreenTest : public EditorOnScreen
{
protected:
    void SetUp() override { ASSERT_TRUE(keyboard.opened()); }

    // Waits until the X server sends the keys to `window`'s desktop window,
    // asking for it as a window manager gives a new window the focus, then
    // lets the framework take in the focus events that brings.
    bool serverFocusOn(juce::Component& window)
    {
        const bool focused = waitUntil([&] {
            if (keyboard.focusWindow() == XKeyboard::windowOf(window))
                return true;
            window.getPeer()->grabFocus();
            return false;
        });
        pump(200);
        return focused;
    }

    // Presses keys through the X server. On a loaded machine they take a
    // while through the server and the framework, so what they should bring
    // about (`arrived`, when given) is waited for; either way the keys get a
    // moment more, so that one acting where it must not is seen. Then the
    // editor is given the frame ticks that let the keys go, or a press of
    // the same key next would count as their auto-repeat.
    void type(juce::Component& window, const juce::String& text, const std::function<bool()>& arrived = {})
    {
        keyboard.type(XKeyboard::windowOf(window), text);
        settle(arrived, text);
    }
    void tap(juce::Component& window, unsigned long keysym, const std::function<bool()>& arrived = {})
    {
        keyboard.tap(XKeyboard::windowOf(window), keysym);
        settle(arrived, keysym < 0x80 ? juce::String::charToString(static_cast<juce::juce_wchar>(keysym)) : "");
    }
    void settle(const std::function<bool()>& arrived, const juce::String& keys)
    {
        if (arrived)
            waitUntil(arrived);
        pump(200);
        EXPECT_TRUE(waitUntil(
            [&] {
                for (const juce::juce_wchar c : keys)
                    if (editor->tapKeys.isHeld(static_cast<int>(juce::CharacterFunctions::toLowerCase(c))))
                        return false;
                return true;
            }))
            << "a key typed is never let go";
    }
    static std::function<bool()> holds(const juce::TextEditor& field, const juce::String& text)
    {
        return [&field, text] { return field.getText() == text; };
    }

    XKeyboard keyboard;
};
} // namespace

// Typing "m5set" behind the browser's back once switched mute mode on, muted
// PERC and moved the panel to STEPS. Typed characters go to the search field,
// in save mode to the name field; the browser's own keys still work, and once
// it closes the panel's keys act again.
TEST_F(EditorKeysOnScreenTest, LettersTypedIntoTheOpenBrowserNeverReachThePanel)
{
    ASSERT_TRUE(show(*editor, kWindow));
    ASSERT_TRUE(serverFocusOn(*editor));
    SetBrowser& browser = editor->content->browser;
    tap(*editor, XK_b, [&] { return browser.isVisible(); });
    ASSERT_TRUE(browser.isVisible());
    const PanelState before = PanelState::of(*editor);

    type(*editor, "m5set", holds(browser.searchEditor, "m5set"));
    EXPECT_EQ(browser.searchEditor.getText(), "m5set");
    EXPECT_TRUE(PanelState::of(*editor) == before) << "a typed letter acted on the panel";
    type(*editor, "Kf 9", holds(browser.searchEditor, "m5setKf 9"));
    EXPECT_EQ(browser.searchEditor.getText(), "m5setKf 9");
    EXPECT_TRUE(PanelState::of(*editor) == before);

    // The browser's Escape empties the search, a second closes the browser.
    tap(*editor, XK_Escape, holds(browser.searchEditor, ""));
    EXPECT_EQ(browser.searchEditor.getText(), "");
    tap(*editor, XK_Escape, [&] { return ! browser.isVisible(); });
    ASSERT_FALSE(browser.isVisible());

    // Save mode: the name field has the keys, and keeps them when the focus
    // went to the browser's panel (a click on a bare spot of it).
    browser.open(true);
    ASSERT_TRUE(waitUntil([&] { return browser.nameEditor.hasKeyboardFocus(false); }));
    type(*editor, "Dusk", holds(browser.nameEditor, "Dusk"));
    EXPECT_EQ(browser.nameEditor.getText(), "Dusk");
    browser.grabKeyboardFocus();
    type(*editor, " m2", holds(browser.nameEditor, "Dusk m2"));
    EXPECT_EQ(browser.nameEditor.getText(), "Dusk m2");
    EXPECT_EQ(browser.searchEditor.getText(), "");
    EXPECT_TRUE(PanelState::of(*editor) == before);
    tap(*editor, XK_Escape, [&] { return ! browser.isVisible(); });
    ASSERT_FALSE(browser.isVisible());

    type(*editor, "m", [&] { return processor->surface->muteMode.load(); });
    EXPECT_TRUE(processor->surface->muteMode.load()) << "the panel's keys are back";
}

// The standalone's window, like a host's, is a window of its own that takes
// the focus for itself when it shows and when it is activated: the first key
// then acts, with no click into the panel first.
TEST_F(EditorKeysOnScreenTest, TheFirstKeyAfterTheWindowShowsActs)
{
    juce::DocumentWindow window("Korvane", juce::Colours::black, juce::DocumentWindow::allButtons);
    window.setUsingNativeTitleBar(false);
    window.setContentNonOwned(editor.get(), true);
    window.setTopLeftPosition(60, 30);
    window.setVisible(true);
    window.toFront(true);
    ASSERT_TRUE(waitUntil([&] { return editor->isShowing(); }));
    ASSERT_TRUE(serverFocusOn(window));

    KeysPanel& keys = editor->content->keysPanel;
    ASSERT_FALSE(keys.isVisible());
    type(window, "k", [&] { return keys.isVisible(); });
    EXPECT_TRUE(keys.isVisible()) << "the first key did nothing";

    // The window's focus event may be taken in together with the first key
    // press: the window takes the focus for itself, and the key comes to it
    // before the focus has moved on to the editor.
    window.grabKeyboardFocus();
    ASSERT_TRUE(window.hasKeyboardFocus(false));
    window.getPeer()->handleKeyPress(juce::KeyPress('k', 0, 'k'));
    EXPECT_FALSE(keys.isVisible()) << "a key that came to the window itself did nothing";
    EXPECT_TRUE(editor->hasKeyboardFocus(false));
    pump(100);

    // Another window is activated, then this one again: the keys come back.
    juce::Component other;
    other.setWantsKeyboardFocus(true);
    ASSERT_TRUE(show(other, { 900, 600, 200, 100 }));
    ASSERT_TRUE(serverFocusOn(other));
    ASSERT_FALSE(editor->hasKeyboardFocus(true));
    window.toFront(true);
    ASSERT_TRUE(serverFocusOn(window));
    type(window, "k", [&] { return keys.isVisible(); });
    EXPECT_TRUE(keys.isVisible()) << "the first key after the window came back did nothing";

    // The set browser opened and closed by keys; the panel has them after it.
    type(window, "b", [&] { return editor->content->browser.isVisible(); });
    ASSERT_TRUE(editor->content->browser.isVisible());
    tap(window, XK_Escape, [&] { return ! editor->content->browser.isVisible(); });
    ASSERT_FALSE(editor->content->browser.isVisible());
    type(window, "k", [&] { return ! keys.isVisible(); });
    EXPECT_FALSE(keys.isVisible());

    other.removeFromDesktop();
    window.clearContentComponent();
    pump(50);
}
} // namespace kv::test
