/*
 * Builds X key events and sends them to a window over a display connection of its own. type()
 * splits text into tap() calls; tap() sends a press and a release, flushes them and moves the
 * shared clock on. Check opened() before sending or asking for the focus, as the display is passed
 * to Xlib unchecked.
 */
#include "window/XKeyboard.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace kv::test
{
namespace
{
// The gap between two typed keys, in server milliseconds: far from an auto-repeat.
constexpr unsigned long kTypingGapMs = 60;
} // namespace

XKeyboard::XKeyboard() : display(XOpenDisplay(nullptr)) {}

XKeyboard::~XKeyboard()
{
    if (display != nullptr)
        XCloseDisplay(display);
}

unsigned long XKeyboard::windowOf(const juce::Component& component)
{
    const juce::ComponentPeer* peer = component.getPeer();
    if (peer == nullptr)
        return 0;
    // On X11 the native handle is the window's number carried in a pointer, so it is cast and not
    // dereferenced.
    return static_cast<unsigned long>(reinterpret_cast<juce::pointer_sized_uint>(peer->getNativeHandle()));
}

unsigned long XKeyboard::focusWindow() const
{
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus;
}

void XKeyboard::send(unsigned long window, bool down, unsigned long keysym, unsigned long time, unsigned int state)
{
    XKeyEvent event {};
    event.type = down ? KeyPress : KeyRelease;
    event.display = display;
    event.window = window;
    event.root = DefaultRootWindow(display);
    event.subwindow = None;
    event.time = time;
    event.state = state;
    event.same_screen = True;
    // Key events carry a keycode, so the symbol is looked up in the keyboard mapping; a symbol on
    // no key gives 0.
    event.keycode = XKeysymToKeycode(display, static_cast<KeySym>(keysym));
    XSendEvent(display, window, True, down ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent*>(&event));
}

void XKeyboard::flush()
{
    XFlush(display);
}

void XKeyboard::tap(unsigned long window, unsigned long keysym, unsigned int state)
{
    send(window, true, keysym, clock, state);
    // The first tap presses at 100000 and releases at 100030; the next one presses at 100060.
    send(window, false, keysym, clock + kTypingGapMs / 2, state);
    flush();
    clock += kTypingGapMs;
}

void XKeyboard::type(unsigned long window, const juce::String& text)
{
    for (const juce::juce_wchar c : text)
    {
        // A capital shares its keycode with the small letter, so Shift in the state tells them
        // apart.
        if (c == ' ')
            tap(window, XK_space);
        else if (juce::CharacterFunctions::isUpperCase(c))
            tap(window, static_cast<unsigned long>(juce::CharacterFunctions::toLowerCase(c)), ShiftMask);
        else
            tap(window, static_cast<unsigned long>(c)); // Latin-1 characters are their own key symbols
    }
}
} // namespace kv::test
