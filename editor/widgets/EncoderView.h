#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kv
{
class KorvaneProcessor;

// The controller's push encoder on screen. Dragging up turns it clockwise
// (one detent per 14 pixels), a mouse wheel one detent per notch, a smooth
// (trackpad) scroll 8 detents per unit of vertical delta, and a press
// released without a turn is a push; each goes to the surface as the
// hardware's would. A press claims the controller. Message thread.
class EncoderView final : public juce::Component
{
public:
    static constexpr int kPixelsPerDetent = 14;
    static constexpr float kWheelDetentsPerUnit = 8.0f; // smooth scrolling
    // The vertical delta the framework reports for one notch of a mouse
    // wheel: 50/256 on X11, 60/256 on Windows (half of WHEEL_DELTA's 120),
    // 10/256 a line on macOS.
#if JUCE_WINDOWS
    static constexpr float kNotchDelta = 60.0f / 256.0f;
#elif JUCE_MAC
    static constexpr float kNotchDelta = 10.0f / 256.0f;
#else
    static constexpr float kNotchDelta = 50.0f / 256.0f;
#endif
    static constexpr float kRadiansPerDetent = 0.25f;

    explicit EncoderView(KorvaneProcessor& processor);

    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint(juce::Graphics&) override;

    KorvaneProcessor& processor;
    float angle = 0.0f;      // the drawn rotation, radians
    float dragAccum = 0.0f;  // drag pixels not yet turned into detents
    float wheelAccum = 0.0f; // wheel movement not yet turned into detents
    int lastY = 0;
    bool moved = false; // a detent was sent since the press

private:
    void turn(int detents);
};
} // namespace kv
