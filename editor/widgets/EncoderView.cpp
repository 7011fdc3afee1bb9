/*
 * Collects drag and wheel movement into whole detents, sends them to the surface and draws the
 * encoder at the angle they add up to. Drag and wheel keep separate accumulators, but both send
 * through turn, which moves the surface and the drawn angle together. A press resets the drag
 * state, and its release counts as a push only if the drag sent no detent.
 */
#include "editor/widgets/EncoderView.h"

#include "editor/theme/Theme.h"
#include "editor/widgets/ClaimController.h"

#include <algorithm>
#include <cmath>

namespace kv
{
namespace
{
const juce::Colour kShadow { 0x8c000000u };
const juce::Colour kBodyLight { 0xff353535u };
const juce::Colour kBodyDark { 0xff0a0a0au };
const juce::Colour kRidge { 0x80000000u };
const juce::Colour kRim { 0xff404040u };
const juce::Colour kCapTop { 0xff2a2a2au };
const juce::Colour kCapBottom { 0xff121212u };

// The ridges stand 10 degrees apart and a detent turns about 14.3, so the ring visibly shifts with
// each one.
constexpr int kRidges = 36;
constexpr float kMarkerSize = 5.0f;
// A notch divided by the platform's notch delta may come out a hair below 1.
constexpr float kWholeDetent = 1.0f - 1e-4f;

void fillCircle(juce::Graphics& g, float cx, float cy, float r)
{
    g.fillEllipse(cx - r, cy - r, 2.0f * r, 2.0f * r);
}
} // namespace

EncoderView::EncoderView(KorvaneProcessor& owner) : processor(owner)
{
    setWantsKeyboardFocus(false);
}

// Positive is clockwise. The angle is not wrapped, as paint only takes its sine and cosine; the
// callers repaint.
void EncoderView::turn(int detents)
{
    processor.surface->encoder(detents);
    angle += kRadiansPerDetent * (float) detents;
}

void EncoderView::mouseDown(const juce::MouseEvent& e)
{
    claimController(processor);
    lastY = e.getPosition().y;
    dragAccum = 0.0f;
    moved = false;
}

void EncoderView::mouseDrag(const juce::MouseEvent& e)
{
    const int y = e.getPosition().y;
    dragAccum += (float) (lastY - y); // up is clockwise
    lastY = y;
    // One event may cover several detents: 30 pixels up sends two and keeps 2 pixels for the next
    // event.
    while (std::abs(dragAccum) >= (float) kPixelsPerDetent)
    {
        const int d = dragAccum > 0.0f ? 1 : -1;
        turn(d);
        dragAccum -= (float) (kPixelsPerDetent * d);
        moved = true;
        repaint();
    }
}

void EncoderView::mouseUp(const juce::MouseEvent&)
{
    if (! moved)
        processor.surface->encoderClick();
}

void EncoderView::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // A notch is one detent wherever the framework runs, so no menu entry
    // is skipped; a trackpad's fine steps add up as before.
    wheelAccum += wheel.isSmooth ? kWheelDetentsPerUnit * wheel.deltaY : wheel.deltaY / kNotchDelta;
    // Three smooth events of 0.05 add 0.4 each: the third reaches 1.2, sends one detent and leaves
    // 0.2.
    while (std::abs(wheelAccum) >= kWholeDetent)
    {
        const int d = wheelAccum > 0.0f ? 1 : -1;
        turn(d);
        wheelAccum -= (float) d;
    }
    repaint();
}

void EncoderView::paint(juce::Graphics& g)
{
    // Leaves 3 pixels free on each side, room for the shadow drawn 3 pixels lower. A smaller
    // component gets radius 0.
    const float W = (float) std::max(getWidth() - 6, 0);
    const float H = (float) std::max(getHeight() - 6, 0);
    const float cx = W / 2.0f + 3.0f;
    const float cy = H / 2.0f + 3.0f;
    const float r = std::min(W, H) / 2.0f;

    g.setColour(kShadow);
    fillCircle(g, cx, cy + 3.0f, r);

    g.setGradientFill(
        juce::ColourGradient(kBodyLight, cx - 0.6f * r, cy - 0.7f * r, kBodyDark, cx + 0.5f * r, cy + r, true));
    fillCircle(g, cx, cy, r);

    g.setColour(kRidge);
    for (int i = 0; i < kRidges; ++i)
    {
        const float a = (float) i * juce::MathConstants<float>::twoPi / (float) kRidges + angle;
        const float s = std::sin(a);
        // Screen y grows downwards, so the negated cosine puts angle 0 at the top.
        const float c = -std::cos(a);
        g.drawLine(cx + 0.82f * r * s, cy + 0.82f * r * c, cx + 0.98f * r * s, cy + 0.98f * r * c, 1.2f);
    }

    g.setColour(kRim);
    g.drawEllipse(cx - r + 0.5f, cy - r + 0.5f, 2.0f * r - 1.0f, 2.0f * r - 1.0f, 1.0f);

    const float o = 0.55f * r;
    g.setGradientFill(juce::ColourGradient(kCapTop, cx, cy - o, kCapBottom, cx, cy + o, false));
    fillCircle(g, cx, cy, o);

    g.setColour(theme::red);
    const float mx = cx + 0.6f * o * std::sin(angle);
    const float my = cy - 0.6f * o * std::cos(angle);
    g.fillEllipse(mx - kMarkerSize / 2.0f, my - kMarkerSize / 2.0f, kMarkerSize, kMarkerSize);
}
} // namespace kv
