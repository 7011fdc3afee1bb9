#pragma once

#include "editor/KorvaneLookAndFeel.h"
#include "processor/ProcessorFixture.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kv::test
{
// The on-screen controls on a real processor: while the fixture lives the
// theme's typefaces resolve to the embedded faces, and `lookAndFeel` carries
// the theme's colours, as in the editor window. Widgets a test builds are
// destroyed before the processor.
class WidgetTest : public ProcessorTest
{
protected:
    WidgetTest() { theme::applyColours(lookAndFeel); }

    Surface& surface() { return *processor->surface; }

    theme::TypefaceScope typefaces;
    KorvaneLookAndFeel lookAndFeel;
};

// A mouse event for calling a component's handlers directly (works without a
// display): the pointer at `at`, pressed at `downAt`, both in the component's
// pixels. `dragged` is what mouseWasDraggedSinceMouseDown reports.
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

// A wheel move of `deltaY` (one notch of an X11 wheel is 50/256).
inline juce::MouseWheelDetails wheel(float deltaY)
{
    juce::MouseWheelDetails details;
    details.deltaX = 0.0f;
    details.deltaY = deltaY;
    details.isReversed = false;
    details.isSmooth = false;
    details.isInertial = false;
    return details;
}
} // namespace kv::test
