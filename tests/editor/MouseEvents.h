#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Mouse and wheel events for calling a component's handlers directly, as the
// framework's main mouse source would deliver them (no display needed).

namespace kv::test
{
// The pointer at `at`, pressed at `downAt`, both in the component's pixels. `dragged` is what mouseWasDraggedSinceMouseDown reports.
inline juce::MouseEvent mouseEvent(juce::Component& component, juce::Point<float> at, juce::Point<float> downAt,
                                   juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                   bool dragged = false, int clicks = 1)
{
    const juce::Time time = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &component, &component, time, downAt, time, clicks,
                            dragged);
}

// A wheel move of `deltaY`: a mouse wheel's notch (50/256 on X11), or a
// trackpad's smooth scroll.
inline juce::MouseWheelDetails wheel(float deltaY, bool smooth = false)
{
    juce::MouseWheelDetails details;
    details.deltaX = 0.0f;
    details.deltaY = deltaY;
    details.isReversed = false;
    details.isSmooth = smooth;
    details.isInertial = false;
    return details;
}
} // namespace kv::test
