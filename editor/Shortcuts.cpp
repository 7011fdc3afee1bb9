/*
 * Maps one key press to one shortcut by a chain of tests in which the first match returns. It
 * keeps no state of its own: the caller passes in whether F and S are held, and a key that matches
 * none of the tests comes back as the default Shortcut, which isUsed reports as unused.
 */
#include "editor/Shortcuts.h"

#include "controller/surface/ButtonIds.h"

namespace kv
{
namespace
{
bool isLetter(const juce::KeyPress& key, char lowerCase)
{
    return physicalKeyOf(key) == lowerCase;
}
} // namespace

Shortcut shortcutFor(const juce::KeyPress& key, bool fillHeld, bool stepHeld)
{
    using Action = Shortcut::Action;
    const juce::ModifierKeys mods = key.getModifiers();
    const bool command = mods.isCommandDown();
    // Command is tested apart from Ctrl because on macOS they are two keys; elsewhere JUCE takes
    // Ctrl for both.
    const bool plain = ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown() && ! command;
    const int code = key.getKeyCode();
    const juce::juce_wchar text = key.getTextCharacter();

    if (command && isLetter(key, 'z'))
        return { mods.isShiftDown() ? Action::redo : Action::undo };
    if (plain)
    {
        if (code == juce::KeyPress::rightKey)
            return { Action::nextSet };
        if (code == juce::KeyPress::leftKey)
            return { Action::previousSet };
        if (code == juce::KeyPress::downKey)
            return { Action::nextPattern };
        if (code == juce::KeyPress::upKey)
            return { Action::previousPattern };
        if (code == juce::KeyPress::spaceKey)
            return { Action::play };
    }
    // The track keys are consecutive ids: '1' gives firstTrackKey + 0 and '8' gives firstTrackKey
    // + 7.
    if (text >= '1' && text <= '8' && ! command)
        return { Action::tapButton, button::firstTrackKey + static_cast<int>(text - '1') };
    if (text == '9' || text == '0')
        return { Action::tapButton, button::fx };
    if (isLetter(key, 'b'))
        return { Action::openBrowser };
    // A repeat of a held F is used too, so that it does not reach the host's
    // own shortcuts while FILL is held.
    if (isLetter(key, 'f'))
        return { fillHeld ? Action::used : Action::fillDown };
    if (isLetter(key, 'k'))
        return { Action::toggleKeys };
    if (isLetter(key, 'm'))
        return { Action::tapButton, button::mute };
    // Command+S falls through to the empty result, so the key goes on to the host.
    if (isLetter(key, 's') && ! command)
        return { stepHeld ? Action::used : Action::stepDown };
    return {};
}

int physicalKeyOf(const juce::KeyPress& key) noexcept
{
    return static_cast<int>(juce::CharacterFunctions::toLowerCase(static_cast<juce::juce_wchar>(key.getKeyCode())));
}
} // namespace kv
