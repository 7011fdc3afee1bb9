/*
 * Checks how a key press, together with which of F and S is already held, is turned into one
 * editor action. Both tests build presses through the same helper and hand them to shortcutFor
 * with the two held flags, then compare the returned action. The first test runs a table with
 * nothing held; the second sets the flags to see how repeats are answered. No state is carried
 * from one call to the next, so rows can be added or reordered freely.
 */
#include "editor/Shortcuts.h"

#include <gtest/gtest.h>

namespace kv
{
namespace
{
using Action = Shortcut::Action;
using juce::KeyPress;
using juce::ModifierKeys;

// Raw modifier flags, so a row can combine them with |, as the redo row does.
constexpr int kNone = 0;
constexpr int kShift = ModifierKeys::shiftModifier;
constexpr int kCtrl = ModifierKeys::ctrlModifier;
constexpr int kAlt = ModifierKeys::altModifier;

// A key as X11 delivers it: with Ctrl held a letter's text is its control
// character, a digit keeps its own.
KeyPress key(int code, int mods = kNone, juce::juce_wchar text = 0)
{
    // A control character is the letter's place in the alphabet: Z is 26, so Ctrl+Z carries 0x1a,
    // and S is 19, so 0x13. Keys that type nothing, such as the arrows, leave the text at 0.
    return KeyPress(code, ModifierKeys(mods), text);
}
} // namespace

TEST(EditorShortcuts, KeysAsLinuxSendsThem)
{
    struct Case
    {
        const char* name;
        KeyPress key;
        Action action;
        int button = 0;
    };
    // Digits 1 to 8 tap the button one above their number, so 1 gives 2 and 8 gives 9; 9 and 0
    // share button 10, and M taps 11. Ctrl+1 is refused while Ctrl+9 still taps.
    const Case cases[] = {
        { "Ctrl+Z", key('z', kCtrl, 0x1a), Action::undo },
        { "Ctrl+Shift+Z", key('Z', kCtrl | kShift, 0x1a), Action::redo },
        { "Z alone", key('z', kNone, 'z'), Action::none },
        { "Right", key(KeyPress::rightKey), Action::nextSet },
        { "Left", key(KeyPress::leftKey), Action::previousSet },
        { "Down", key(KeyPress::downKey), Action::nextPattern },
        { "Up", key(KeyPress::upKey), Action::previousPattern },
        { "Shift+Right", key(KeyPress::rightKey, kShift), Action::none },
        { "Alt+Down", key(KeyPress::downKey, kAlt), Action::none },
        { "Ctrl+Up", key(KeyPress::upKey, kCtrl), Action::none },
        { "Space", key(' ', kNone, ' '), Action::play },
        { "Shift+Space", key(' ', kShift, ' '), Action::none },
        { "1", key('1', kNone, '1'), Action::tapButton, 2 },
        { "8", key('8', kNone, '8'), Action::tapButton, 9 },
        { "Alt+4", key('4', kAlt, '4'), Action::tapButton, 5 },
        { "Ctrl+1", key('1', kCtrl, '1'), Action::none },
        { "9", key('9', kNone, '9'), Action::tapButton, 10 },
        { "0", key('0', kNone, '0'), Action::tapButton, 10 },
        { "Ctrl+9", key('9', kCtrl, '9'), Action::tapButton, 10 },
        { "Shift+1 types !", key('1', kShift, '!'), Action::none },
        { "B", key('b', kNone, 'b'), Action::openBrowser },
        { "Ctrl+B", key('b', kCtrl, 0x02), Action::openBrowser },
        { "K", key('k', kNone, 'k'), Action::toggleKeys },
        { "Shift+K", key('K', kShift, 'K'), Action::toggleKeys },
        { "M", key('m', kNone, 'm'), Action::tapButton, 11 },
        { "F", key('f', kNone, 'f'), Action::fillDown },
        { "Shift+F", key('F', kShift, 'F'), Action::fillDown },
        { "S", key('s', kNone, 's'), Action::stepDown },
        { "Ctrl+S", key('s', kCtrl, 0x13), Action::none },
        { "X", key('x', kNone, 'x'), Action::none },
        { "Return", key(KeyPress::returnKey), Action::none },
        { "F1", key(KeyPress::F1Key), Action::none },
    };
    for (const Case& c : cases)
    {
        // Neither key is held here, so F and S give their down actions instead of counting as
        // repeats.
        const Shortcut s = shortcutFor(c.key, false, false);
        EXPECT_EQ(s.action, c.action) << c.name;
        EXPECT_EQ(s.isUsed(), c.action != Action::none) << c.name;
        // The button is compared for taps only; other rows leave it at 0 and claim nothing about
        // it.
        if (c.action == Action::tapButton)
        {
            EXPECT_EQ(s.button, c.button) << c.name;
        }
    }
}

TEST(EditorShortcuts, RepeatsOfAHeldFOrSAreUsedAndSendNothing)
{
    // The second argument says F is held, the third that S is.
    EXPECT_EQ(shortcutFor(key('f', kNone, 'f'), true, false).action, Action::used);
    EXPECT_EQ(shortcutFor(key('F', kShift, 'F'), true, false).action, Action::used);
    EXPECT_EQ(shortcutFor(key('s', kNone, 's'), false, true).action, Action::used);
    EXPECT_TRUE(shortcutFor(key('f', kNone, 'f'), true, false).isUsed());
    // One held key does not hold the other.
    EXPECT_EQ(shortcutFor(key('s', kNone, 's'), true, false).action, Action::stepDown);
    EXPECT_EQ(shortcutFor(key('f', kNone, 'f'), false, true).action, Action::fillDown);
    // Ctrl+S is the application's, held S or not.
    EXPECT_EQ(shortcutFor(key('s', kCtrl, 0x13), false, true).action, Action::none);
}
} // namespace kv
