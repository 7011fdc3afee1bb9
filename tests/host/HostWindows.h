#pragma once

// The host's windows as the X server shows them, for the window tests of the
// built plug-in (HostEditorTest.cpp, on a virtual display). The X types stay
// out of this header: Xlib's macros clash with the framework's names.

#include <juce_gui_basics/juce_gui_basics.h>

namespace kv::host
{
// What the X server shows of the desktop window that holds `component`,
// the windows embedded in it (a plug-in's own editor) included. An invalid
// image when there is no display or the window is not showing.
juce::Image pictureOf(const juce::Component& component);

// JUCE 7.0.5's LV2 hosting embeds the plug-in's editor window in a holder
// window that it leaves 1 x 1 pixel on X11, whatever the editor (a peer's
// LV2 editor stays just as hidden), so nothing of the editor shows in the
// host's window. Sizes every such holder in the desktop window of
// `component` to the window it holds, as a host that shows the editor does.
void unfoldEmbeddedWindows(const juce::Component& component);

// Moves the pointer to the screen's bottom right corner, away from the
// windows at the top left: resting on a knob, it shows the knob's value and
// then its tooltip.
void parkPointer();
} // namespace kv::host
