#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

struct _XDisplay; // Xlib's Display

namespace kv::test
{
// Key events sent through the X server to a window of this process, as the
// server sends a real key press: they come back through the framework's own
// event loop and key translation to whatever component has the focus. The X
// types are kept out of this header (Xlib's macros clash with the
// framework's names): windows, key symbols and times are X's own numbers.
class XKeyboard
{
public:
    XKeyboard();
    ~XKeyboard();
    XKeyboard(const XKeyboard&) = delete;
    XKeyboard& operator=(const XKeyboard&) = delete;

    // False when the display could not be opened.
    bool opened() const noexcept { return display != nullptr; }

    // The X window of the desktop window that holds `component`.
    static unsigned long windowOf(const juce::Component& component);
    // The window the X server sends key presses to now.
    unsigned long focusWindow() const;

    // One key event for `window`: `keysym` an X key symbol, `time` the
    // server time it carries, `state` X's modifier mask. It leaves with the
    // next flush, so events sent together arrive together, as the server's
    // own auto-repeat sends a release and a press.
    void send(unsigned long window, bool down, unsigned long keysym, unsigned long time, unsigned int state = 0);
    void flush();
    // A press and release of every character of `text` in turn (letters,
    // capitals with Shift, digits and blanks), each at a later server time, flushed.
    void type(unsigned long window, const juce::String& text);
    // A press and release of the key `keysym` with the modifier mask `state`, flushed.
    void tap(unsigned long window, unsigned long keysym, unsigned int state = 0);

private:
    ::_XDisplay* display = nullptr;
    unsigned long clock = 100000; // server time of the next typed key
};
} // namespace kv::test
