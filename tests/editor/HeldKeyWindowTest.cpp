// Keys held down on a real X display: the toggle and choice keys act once per
// press however long the key is held, through the events X11's auto-repeat
// sends and through a key held with xdotool as a player's finger would.
#include "editor/EditorOnScreen.h"

#include "editor/panel/EditorContent.h"

#include "window/XKeyboard.h"

#include <X11/keysym.h>

namespace kv::test
{
namespace
{
class HeldKeyOnScreenTest : public EditorOnScreen
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(keyboard.opened());
        ASSERT_TRUE(show(*editor, kWindow));
        // As a player would: a click on a bare spot of the panel first.
        click(*editor->content, { 740, 327 });
        ASSERT_TRUE(waitUntil([&] { return editor->hasKeyboardFocus(false); }));
        // xdotool's keys go where the X server has the focus. The framework
        // asks for it only once the window is mapped, which may come after
        // the showing waited for, so it is asked again until the server has it.
        ASSERT_TRUE(waitUntil([&] {
            if (keyboard.focusWindow() == window())
                return true;
            editor->getPeer()->grabFocus();
            return false;
        })) << "the X server never gave the window the focus";
    }

    unsigned long window() const { return XKeyboard::windowOf(*editor); }

    // A key event as the X server sends it to the window, at server time `time`.
    void send(bool down, unsigned long key, unsigned long time) { keyboard.send(window(), down, key, time); }

    // A key held for `repeats` auto-repeats: the press, then per repeat a
    // release and a press with one time stamp, sent together as the server
    // sends them, 40 ms apart (25 a second); then the release, and the time a
    // player's finger takes to come back, in which the editor's frame tick
    // finds the key up (`code`, the framework's key code) however slowly this
    // build runs.
    void holdWithAutoRepeat(unsigned long key, int code, int repeats)
    {
        unsigned long time = 1000;
        send(true, key, time);
        keyboard.flush();
        pump(300);
        for (int i = 0; i < repeats; ++i)
        {
            time += 40;
            send(false, key, time);
            send(true, key, time);
            keyboard.flush();
            pump(40);
        }
        send(false, key, time + 100);
        keyboard.flush();
        pump(100);
        EXPECT_TRUE(waitUntil([&] { return ! editor->tapKeys.isHeld(code); })) << "the key is never let go";
    }

    // Holds `key` through the X server's own auto-repeat (xdotool's keys are
    // the server's, as a keyboard's are) for `seconds`, running the message
    // loop meanwhile; `whileHeld` runs once, as soon as `ready` holds.
    void holdWithXdotool(const char* key, double seconds, const std::function<bool()>& ready,
                         const std::function<void()>& whileHeld)
    {
        juce::ChildProcess xdotool;
        const juce::String script = juce::String("xdotool keydown ") + key + "; sleep " + juce::String(seconds)
                                    + "; xdotool keyup " + key;
        ASSERT_TRUE(xdotool.start(juce::StringArray { "sh", "-c", script }));
        bool done = false;
        // A slow build may handle the press only after the key is up again,
        // so `ready` is looked for until then too.
        ASSERT_TRUE(waitUntil(
            [&] {
                if (! done && ready())
                {
                    done = true;
                    whileHeld();
                }
                return done && ! xdotool.isRunning();
            },
            juce::roundToInt(seconds * 1000.0) + 10000));
        pump(200);
        EXPECT_TRUE(done);
        EXPECT_EQ(xdotool.getExitCode(), 0u);
    }

    XKeyboard keyboard;
};
} // namespace

TEST_F(HeldKeyOnScreenTest, TheServersAutoRepeatTogglesMuteModeOnce)
{
    Surface& surface = *processor->surface;
    ASSERT_FALSE(surface.muteMode.load());
    holdWithAutoRepeat(XK_m, 'm', 12);
    EXPECT_TRUE(surface.muteMode.load());
    holdWithAutoRepeat(XK_m, 'm', 12);
    EXPECT_FALSE(surface.muteMode.load());

    // A number key chooses its track once; with the mute mode off the
    // choice shows as the section.
    holdWithAutoRepeat(XK_3, '3', 12);
    EXPECT_EQ(surface.section.load(), 2);
}

TEST_F(HeldKeyOnScreenTest, FalseReleasesBetweenRepeatsDoNotLetTheKeyGo)
{
    // What the framework passes on when a repeat's press was not yet queued
    // at its release: the key up, then at once down and pressed again.
    Surface& surface = *processor->surface;
    juce::ComponentPeer* peer = editor->getPeer();
    send(true, XK_m, 1000);
    keyboard.flush();
    ASSERT_TRUE(waitUntil([&] { return surface.muteMode.load(); }));
    for (int i = 0; i < 12; ++i)
    {
        peer->handleKeyUpOrDown(false);
        peer->handleKeyPress(juce::KeyPress('m', 0, 'm'));
        pump(40);
    }
    EXPECT_TRUE(surface.muteMode.load());
    // The real release, and the next press once the ticks have let the key
    // go, however slowly this build runs.
    send(false, XK_m, 2000);
    keyboard.flush();
    ASSERT_TRUE(waitUntil([&] { return ! editor->tapKeys.isHeld('m'); })) << "the key is never let go";
    send(true, XK_m, 3000);
    send(false, XK_m, 3100);
    keyboard.flush();
    EXPECT_TRUE(waitUntil([&] { return ! surface.muteMode.load(); }));
}

TEST_F(HeldKeyOnScreenTest, AKeyHeldWithXdotoolActsOnceAndWritesTheSettingOnce)
{
    // Mute mode: on once. Its coming on shows the press arrived; its going
    // off again would be a repeat that acted.
    Surface& surface = *processor->surface;
    holdWithXdotool("m", 1.5, [&] { return surface.muteMode.load(); }, [] {});
    EXPECT_TRUE(surface.muteMode.load()) << "a repeat of the held M acted";

    // K: the keys panel shows once and the setting is written once. The
    // settings file is taken away after the first press; a repeat that acted
    // would write it again.
    KeysPanel& keys = editor->content->keysPanel;
    ASSERT_FALSE(keys.isVisible());
    const juce::File settings = KorvaneProcessor::settingsFile();
    holdWithXdotool(
        "k", 1.5, [&] { return keys.isVisible(); }, [&] { EXPECT_TRUE(settings.deleteFile()); });
    EXPECT_TRUE(keys.isVisible());
    EXPECT_FALSE(settings.exists()) << "the setting was written again while K was held";
}
} // namespace kv::test
