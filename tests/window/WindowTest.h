#pragma once

#include "editor/EditorFixture.h"

namespace kv::test
{
// A test with real windows on the display (see WindowTestMain.cpp for how
// to add one). Like EditorTest it holds the theme's typefaces and a
// look-and-feel with the theme's colours.
class WindowTest : public EditorTest
{
protected:
    // Puts `component` on the desktop as a window of its own at `bounds`
    // (screen pixels), brings it to the front with the keyboard focus and
    // waits until it is showing and focused. False when that did not happen
    // within two seconds. The component leaves the desktop when it is
    // destroyed.
    bool show(juce::Component& component, juce::Rectangle<int> bounds = { 100, 100, 400, 300 });

    // A left click at `position` (component pixels), delivered through the
    // component's window as a mouse press and release from the windowing system.
    void click(juce::Component& component, juce::Point<int> position);

    // The desktop windows showing now other than those in `known`
    // (for example the window of a popup menu just opened).
    static juce::Array<juce::Component*> newWindows(const juce::Array<juce::Component*>& known);
    static juce::Array<juce::Component*> desktopWindows();
};
} // namespace kv::test
