#pragma once

#include "controller/surface/Surface.h"
#include "editor/theme/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kv
{
class KorvaneProcessor;

// One of the controller's thirty pots on screen. It always shows and edits
// whatever the pot controls on the surface's current page: a ring of ticks
// for the value, the pot's label and, while hovered or dragged, the value
// text. Dragging (up and right raise it), the wheel and a double click (the
// default) change it. Where the hardware pot stands away from the value and
// the takeover mode is not JUMP, a red mark shows the pot's position. A press
// claims the controller. Message thread.
class KnobView final : public juce::Component, public juce::SettableTooltipClient
{
public:
    // `pot` 0..29 (clamped); `diameter` the knob's square in pixels.
    KnobView(KorvaneProcessor& processor, int pot, int diameter, bool showLabel);
    // A drag still open ends its parameter's change gesture, so a host does
    // not keep writing touch automation.
    ~KnobView() override;

    KnobView(const KnobView&) = delete;
    KnobView& operator=(const KnobView&) = delete;

    // Reads the pot's target, value, ghost, label and text, and eases the
    // drawn value; true when anything drawn changed and the knob repainted.
    bool refresh();

    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint(juce::Graphics&) override;

    // Drag lengths for the whole range, pixels.
    static constexpr float kSteppedDragPixels = 140.0f;    // 1 to 23 positions
    static constexpr float kContinuousDragPixels = 200.0f; // continuous and finely stepped
    static constexpr float kFineDragPixels = 900.0f;       // with shift
    // Easing of the drawn value per refresh, and where it settles.
    static constexpr float kEase = 0.35f;
    static constexpr float kSettle = 0.001f;

    KorvaneProcessor& processor;
    const int pot;
    const int diameter;
    const bool showLabel;
    bool hover = false;
    bool dragging = false;
    bool ghostVisible = false;
    bool bipolar = false;
    bool hasTarget = false;
    float shownNorm = -1.0f; // the value as drawn, easing towards valueNorm
    float valueNorm = -1.0f;
    float ghostNorm = -1.0f; // the hardware pot's position while the ghost shows
    float dragStartNorm = 0.0f;
    int gestureParam = -1; // the parameter whose change gesture this knob opened
    juce::String label;
    juce::String valueText;
    juce::Colour accent = theme::white;

private:
    Surface& surface() const noexcept;
    // The value the knob shows and starts from: the target's, except for the
    // set knob while a choice in the current set's row is pending, which
    // counts from that choice (the set loads only once the choice rests).
    float knobValue(const Surface::Target& target) const;
    void beginGesture(const Surface::Target& target);
    void endGesture();
    void touch();

    // The target and what the caption and value text were last made from. A
    // parameter's text depends only on its raw value and its caption on the
    // mute mode.
    struct TextSource
    {
        Surface::Target target;
        float raw = 0.0f;
        bool muteMode = false;
        bool valid = false; // false until the first refresh
    };
    TextSource textSource;

    // The target of the drag's last move, and the drag offset its value counts from.
    Surface::Target dragTarget;
    juce::Point<int> dragOrigin;
};
} // namespace kv
