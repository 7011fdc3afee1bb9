/*
 * Turns a component into a real desktop window, clicks it through its native peer and lists the
 * windows that are showing. show() comes before click(), because the peer exists only once the
 * component is on the desktop.
 */
#include "window/WindowTest.h"

#include "processor/ProcessorFixture.h"

namespace kv::test
{
bool WindowTest::show(juce::Component& component, juce::Rectangle<int> bounds)
{
    component.setBounds(bounds);
    component.setVisible(true);
    component.addToDesktop(0);
    component.toFront(true);
    if (! waitUntil([&] { return component.isShowing(); }))
        return false;
    // Focus is requested only after the window is showing; the check below also accepts focus held
    // by a child component.
    component.grabKeyboardFocus();
    return waitUntil([&] { return component.hasKeyboardFocus(true); });
}

void WindowTest::click(juce::Component& component, juce::Point<int> position)
{
    juce::ComponentPeer* peer = component.getPeer();
    ASSERT_NE(peer, nullptr) << "the component is not on the desktop";
    // The peer expects positions relative to its own component: a click at 40, 30 in a child
    // placed at 10, 20 goes out as 50, 50.
    const juce::Point<float> at = peer->getComponent().getLocalPoint(&component, position).toFloat();
    const auto send = [&](juce::ModifierKeys buttons) {
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, buttons,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis());
    };
    send(juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
    // With no button in the modifiers, the peer takes this second event as the release.
    send(juce::ModifierKeys());
    pump(20);
}

juce::Array<juce::Component*> WindowTest::desktopWindows()
{
    juce::Array<juce::Component*> windows;
    juce::Desktop& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (juce::Component* window = desktop.getComponent(i); window->isShowing())
            windows.add(window);
    return windows;
}

juce::Array<juce::Component*> WindowTest::newWindows(const juce::Array<juce::Component*>& known)
{
    juce::Array<juce::Component*> windows = desktopWindows();
    windows.removeValuesIn(known);
    return windows;
}
} // namespace kv::test
