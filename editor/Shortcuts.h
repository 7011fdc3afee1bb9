#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kv
{
// What a computer-keyboard key does in the editor. The letters are matched
// by key code without regard to case (with Ctrl held, X11 gives control
// characters as their text), the digits by their text (Ctrl keeps a digit's
// text).
struct Shortcut
{
    enum class Action
    {
        none,            // not used: the key goes on to the host or the wrapper
        used,            // used, and nothing is sent (an auto-repeat of a held key)
        undo,
        redo,
        nextSet,
        previousSet,
        nextPattern,
        previousPattern,
        play,            // press of PLAY, with no release
        tapButton,       // a press and release of `button`
        openBrowser,
        toggleKeys,
        fillDown,        // FILL held from now on
        stepDown         // STEP held from now on
    };

    Action action = Action::none;
    int button = 0; // the controller button id of tapButton

    bool isUsed() const noexcept { return action != Action::none; }
    // A toggle or a choice, taken once per press of its key and not again on
    // the key's auto-repeat; the arrows and undo repeat as a desktop's do.
    bool oncePerPress() const noexcept
    {
        return action == Action::play || action == Action::tapButton || action == Action::openBrowser
               || action == Action::toggleKeys;
    }
};

// The shortcut for `key`, given whether F and S are held already.
Shortcut shortcutFor(const juce::KeyPress& key, bool fillHeld, bool stepHeld);

// The key a press came from, for telling a repeat from a new press: its key
// code, a letter in lower case (Shift may come or go while it is held).
int physicalKeyOf(const juce::KeyPress& key) noexcept;
} // namespace kv
