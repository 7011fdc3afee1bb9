/*
 * Shows and edits whatever the surface says one pot controls at the moment. refresh copies the
 * target's value, mark and texts into fields, and paint draws from those without asking the
 * surface. The drag and wheel handlers look the target up afresh, write to it and then call
 * refresh. A drag on a parameter runs inside a change gesture, which has to be closed on release,
 * when the target changes in mid-drag and on destruction. The drawn value trails the real one, so
 * refresh must keep being called until it has caught up.
 */
#include "editor/widgets/KnobView.h"

#include "editor/widgets/ClaimController.h"
#include "model/Params.h"

#include <algorithm>
#include <cmath>

namespace kv
{
namespace
{
const juce::Colour kTickOff { 0xff262626u };
const juce::Colour kShadow { 0x99000000u };
const juce::Colour kBodyLight { 0xff343434u };
const juce::Colour kBodyDark { 0xff0b0b0bu };
const juce::Colour kGrip { 0x8c000000u };
const juce::Colour kCapTop { 0xff292929u };
const juce::Colour kCapBottom { 0xff111111u };
const juce::Colour kCapEdge { 0xff3a3a3au };

// 23 ticks leave 22 gaps of about 12.3 degrees, which puts tick 11 straight up, where a bipolar
// value has its centre.
constexpr int kTicks = 23;
constexpr int kMiddleTick = 11;
constexpr int kGrips = 40;
// The ring spans 270 degrees, from -135 (the minimum) to +135 (the maximum).
constexpr float kSweep = 1.5f * juce::MathConstants<float>::pi;
constexpr float kStart = -0.75f * juce::MathConstants<float>::pi;
constexpr float kCaptionHeight = 14.0f;
constexpr float kValueHeight = 13.0f;

// Wheel steps where the target has no detents of its own (or too many).
constexpr float kWheelStep = 0.02f;
constexpr float kFineWheelStep = 0.004f;
// A drum step pad is off below this velocity; the wheel switches an off pad
// on at it, since one notch from 0 would stay below it for ever.
constexpr int kPadOnVelocity = 3;
constexpr int kPadPositions = 128;

// Targets of one kind still differ when their track, step or field does. The cached texts and the
// running drag both rely on that.
bool sameTarget(const Surface::Target& a, const Surface::Target& b) noexcept
{
    return a.kind == b.kind && a.param == b.param && a.track == b.track && a.step == b.step && a.field == b.field;
}

// A point at angle `a` (clockwise from straight up) and radius `q` around (cx, cy).
juce::Point<float> polar(float cx, float cy, float a, float q) noexcept
{
    return { cx + q * std::sin(a), cy - q * std::cos(a) };
}

void drawSpoke(juce::Graphics& g, float cx, float cy, float a, float from, float to, float thickness)
{
    g.drawLine(juce::Line<float>(polar(cx, cy, a, from), polar(cx, cy, a, to)), thickness);
}
} // namespace

// The surface must exist already, since refresh reads it here to fill the fields before the first
// paint. An index out of range takes the first or last pot.
KnobView::KnobView(KorvaneProcessor& owner, int potIndex, int size, bool caption)
    : processor(owner), pot(std::clamp(potIndex, 0, Surface::kNumPots - 1)), diameter(size), showLabel(caption)
{
    setWantsKeyboardFocus(false);
    refresh();
}

KnobView::~KnobView()
{
    endGesture();
}

Surface& KnobView::surface() const noexcept
{
    return *processor.surface;
}

float KnobView::knobValue(const Surface::Target& t) const
{
    if (t.kind == target::set)
    {
        const Surface& s = surface();
        // A negative index, or a choice in another row, falls through to the target's own value.
        // Without the pending choice, each wheel notch would count from the loaded set again.
        const int index = s.browseIndex.load();
        const int row = processor.currentSet().row;
        if (index >= 0 && s.browseCategory.load() == row)
            return Surface::setNorm(row, index);
    }
    return surface().targetNorm(t);
}

// Targets other than parameters leave gestureParam at -1, so endGesture then does nothing. An open
// gesture has to be ended first, because its parameter is overwritten here.
void KnobView::beginGesture(const Surface::Target& t)
{
    gestureParam = t.kind == target::parameter ? t.param : -1;
    if (gestureParam >= 0)
        processor.paramObjects[(size_t) gestureParam]->beginChangeGesture();
}

// Resetting to -1 makes a second call harmless, so callers need not check whether a gesture is
// open.
void KnobView::endGesture()
{
    if (gestureParam >= 0)
        processor.paramObjects[(size_t) gestureParam]->endChangeGesture();
    gestureParam = -1;
}

// The frame thread sends this pot's display first.
void KnobView::touch()
{
    Surface& s = surface();
    s.lastPot = pot;
    s.lastPotMs = s.now();
}

bool KnobView::refresh()
{
    const Surface& s = surface();
    const Surface::Target t = s.potTarget(pot);
    const bool nowHasTarget = t.kind != target::none;
    const float value = nowHasTarget ? knobValue(t) : 0.0f;

    // The surface finds the pot's target afresh for every question asked of
    // it (on a page pot that builds the section's page list), so what follows
    // from the target alone is asked again only when the target changed, and
    // texts are formatted again only when what they show changed.
    const bool isParameter = t.kind == target::parameter && t.param >= 0 && t.param < kNumParams;
    const TextSource source { t, isParameter ? processor.rawValues[(size_t) t.param]->load() : 0.0f,
                              s.muteMode.load(), true };
    // Compares with the previous refresh, so it has to come before textSource is overwritten
    // below.
    const bool targetKept = textSource.valid && sameTarget(t, textSource.target);
    // Only parameters can reuse their texts; for other targets raw is just 0 and says nothing
    // about a change.
    const bool sameText = isParameter && targetKept && source.raw == textSource.raw
                          && source.muteMode == textSource.muteMode;
    textSource = source;

    const float ghost = s.potMark(pot);

    const juce::String newLabel = sameText ? label : s.potLabel(pot);
    const juce::String newText = sameText ? valueText : nowHasTarget ? s.potValueText(pot, false) : juce::String();
    const bool newBipolar = nowHasTarget && (targetKept ? bipolar : s.potBipolar(pot));

    // Changes too small for these limits are still stored. If they add up, the comparison with
    // shownNorm below catches them.
    bool changed = std::abs(value - valueNorm) > 0.00001f || std::abs(ghost - ghostNorm) > 0.0001f
                   || newLabel != label || newText != valueText || newBipolar != bipolar
                   || nowHasTarget != hasTarget;
    valueNorm = value;
    ghostNorm = ghost;
    label = newLabel;
    valueText = newText;
    bipolar = newBipolar;
    hasTarget = nowHasTarget;
    ghostVisible = ghost >= 0.0f;

    // Still at its initial -1: the first value is taken as it is instead of easing up from below
    // the minimum.
    if (shownNorm < 0.0f)
        shownNorm = value;
    if (std::abs(shownNorm - value) > 0.0001f)
    {
        // Each refresh covers 35% of the remaining way: a jump from 0 to 1 shows 0.35, then
        // 0.5775, and settles on the 17th. A drag follows at once.
        shownNorm += (value - shownNorm) * (dragging ? 1.0f : kEase);
        if (std::abs(shownNorm - value) <= kSettle)
            shownNorm = value;
        changed = true;
    }

    if (changed)
    {
        setTooltip(valueText.isEmpty() ? label : label + ": " + valueText);
        repaint();
    }
    return changed;
}

void KnobView::mouseEnter(const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void KnobView::mouseExit(const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void KnobView::mouseDown(const juce::MouseEvent&)
{
    // The claim goes first, so the target and the start value are read after it.
    claimController(processor);
    dragTarget = surface().potTarget(pot);
    dragStartNorm = knobValue(dragTarget);
    dragOrigin = {};
    dragging = true;
    beginGesture(dragTarget);
}

void KnobView::mouseDrag(const juce::MouseEvent& e)
{
    Surface& s = surface();
    const juce::Point<int> offset = e.getOffsetFromDragStart();
    const Surface::Target t = s.potTarget(pot);
    touch();
    if (! sameTarget(t, dragTarget))
    {
        // The pot now controls something else (the controller changed the
        // page or the section): the drag goes on from the new target's value
        // at this point, inside a gesture of its own.
        endGesture();
        dragTarget = t;
        dragStartNorm = knobValue(t);
        dragOrigin = offset;
        beginGesture(t);
        refresh();
        // Nothing is written to the new target for this event; the next movement is the first to
        // change it.
        return;
    }

    const int positions = s.potPositions(pot);
    const float span = e.mods.isShiftDown()                   ? kFineDragPixels
                       : positions >= 1 && positions <= 23 ? kSteppedDragPixels
                                                           : kContinuousDragPixels;
    const float dx = (float) (offset.x - dragOrigin.x);
    const float dy = (float) (offset.y - dragOrigin.y);
    // Counted from the start of the drag, not from the last event, so rounding in a stepped target
    // loses no movement. At 200 pixels, 50 up from 0.5 gives 0.75, and 50 right adds half as much,
    // 0.125.
    const float value = std::clamp(dragStartNorm - dy / span + dx / (2.0f * span), 0.0f, 1.0f);
    // The write is flagged differently while this knob's own gesture is open on the same
    // parameter.
    const bool ownGesture = gestureParam >= 0 && t.kind == target::parameter && t.param == gestureParam;
    s.setTargetNorm(t, value, ! ownGesture);
    refresh();
}

void KnobView::mouseUp(const juce::MouseEvent&)
{
    dragging = false;
    endGesture();
    repaint();
}

void KnobView::mouseDoubleClick(const juce::MouseEvent&)
{
    // Other kinds of target ignore the double click. The drawn value moves at the next refresh.
    const Surface::Target t = surface().potTarget(pot);
    if (t.kind == target::parameter)
        processor.setValue(t.param, params()[(size_t) t.param].def, true);
}

void KnobView::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    Surface& s = surface();
    const Surface::Target t = s.potTarget(pot);
    const int positions = s.potPositions(pot);
    // With 2 to 128 positions a notch is exactly one position, 1/127 for 128 of them, and shift
    // makes no difference. Starting at 2 also keeps the divisor above zero.
    const float step = positions >= 2 && positions <= 128 ? 1.0f / (float) (positions - 1)
                       : e.mods.isShiftDown()             ? kFineWheelStep
                                                          : kWheelStep;
    const bool up = wheel.deltaY > 0.0f;
    const float value = knobValue(t);
    touch();
    // From 0 a notch up jumps to 3/127, about 0.024, and a notch down writes nothing. Once the pad
    // is on, it steps like other targets.
    const bool offDrumPad = t.kind == target::step && t.track < kTrackBass && value <= 0.0f;
    if (offDrumPad)
    {
        if (up)
            s.setTargetNorm(t, (float) kPadOnVelocity / (float) (kPadPositions - 1), true);
    }
    else
        s.setTargetNorm(t, std::clamp(value + (up ? step : -step), 0.0f, 1.0f), true);
    refresh();
}

void KnobView::paint(juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float D = (float) diameter;
    const float cx = w / 2.0f;
    const float cy = D / 2.0f + 2.0f;
    const float R = D / 2.0f - 2.0f;
    const float v = std::clamp(shownNorm, 0.0f, 1.0f);
    // The tick nearest to the value. A bipolar 0.2 gives 4 and lights ticks 4 to 11; otherwise 0
    // to 4 light up, and a value of 0 still lights the first.
    const int n = juce::roundToInt(v * (float) (kTicks - 1));
    const bool active = hover || dragging;

    for (int i = 0; i < kTicks; ++i)
    {
        const float a = (float) i * kSweep / (float) (kTicks - 1) + kStart;
        const bool lit = hasTarget
                         && (bipolar ? i >= std::min(kMiddleTick, n) && i <= std::max(kMiddleTick, n) : i <= n);
        g.setColour(lit ? accent.withAlpha((juce::uint8) (active ? 0xff : 0xeb)) : kTickOff);
        drawSpoke(g, cx, cy, a, R - 5.0f, R, lit ? 2.2f : 1.6f);
    }

    // The parts nest by radius: a diameter of 60 gives a ring out to 28, a body of 19 and a cap of
    // about 12.5.
    const float b = R - 9.0f;
    g.setColour(kShadow);
    g.fillEllipse(cx - b, cy + 2.5f - b, 2.0f * b, 2.0f * b);
    g.setGradientFill(juce::ColourGradient(kBodyLight, cx - 0.5f * b, cy - 0.9f * b, kBodyDark, cx + 0.4f * b, cy + b,
                                           true));
    g.fillEllipse(cx - b, cy - b, 2.0f * b, 2.0f * b);
    g.setColour(kGrip);
    for (int i = 0; i < kGrips; ++i)
        drawSpoke(g, cx, cy, (float) i * juce::MathConstants<float>::twoPi / (float) kGrips, 0.86f * b, 0.99f * b,
                  1.0f);
    const float c = 0.66f * b;
    g.setGradientFill(juce::ColourGradient(kCapTop, cx, cy - c, kCapBottom, cx, cy + c, false));
    g.fillEllipse(cx - c, cy - c, 2.0f * c, 2.0f * c);
    g.setColour(kCapEdge);
    g.drawEllipse(cx - c, cy - c, 2.0f * c, 2.0f * c, 0.8f);

    if (hasTarget)
    {
        g.setColour(theme::white);
        drawSpoke(g, cx, cy, v * kSweep + kStart, 0.25f * b, 0.92f * b, 2.2f);
    }
    // Reaches from inside the ticks to 2 pixels beyond them, so the mark stands out from a lit
    // tick.
    if (ghostVisible && ghostNorm >= 0.0f)
    {
        g.setColour(theme::red);
        drawSpoke(g, cx, cy, ghostNorm * kSweep + kStart, R - 7.0f, R + 2.0f, 3.0f);
    }

    if (! showLabel)
        return;
    const float y0 = D + 3.0f;
    // The caption takes its height first and the value text gets the rest: 17 free pixels leave it
    // 3. A component that is too low gives 0, not a negative height.
    const float free = std::max(h - y0, 0.0f);
    const float captionHeight = std::min(free, kCaptionHeight);
    g.setFont(theme::caps(11.0f));
    g.setColour(hasTarget ? theme::text : theme::textFaint);
    g.drawText(label.isEmpty() ? juce::String(juce::CharPointer_UTF8("\xe2\x80\x94")) : label.toUpperCase(),
               juce::Rectangle<float>(0.0f, y0, w, captionHeight), juce::Justification::centred, true);
    if (active && hasTarget)
    {
        g.setFont(theme::body(11.0f));
        g.setColour(theme::red);
        g.drawText(valueText, juce::Rectangle<float>(0.0f, y0 + captionHeight, w, std::min(free - captionHeight, kValueHeight)),
                   juce::Justification::centred, true);
    }
}
} // namespace kv
