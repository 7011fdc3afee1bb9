#pragma once

#include "editor/theme/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kv
{
class KorvaneProcessor;

// One of the controller's buttons on screen. A press and a release go to the
// surface as the hardware's would (`Surface::button(id, down)`), unchanged and
// at the moment they happen, so the surface's hold times work with the mouse;
// a press also claims the controller for this instance. The light shows what
// `isOn` says at the last refresh. Message thread.
class PanelButton final : public juce::Component, public juce::SettableTooltipClient
{
public:
    // `id` is the surface's button id, 2 to 24, or 0 for a button that only
    // calls `onClick`; `isOn` may be empty (the light stays dark).
    PanelButton(KorvaneProcessor& processor, const juce::String& label, int id, std::function<bool()> isOn);
    // A press still down is released first: a window closed while FILL or
    // STROBE is held must not leave it on.
    ~PanelButton() override;

    PanelButton(const PanelButton&) = delete;
    PanelButton& operator=(const PanelButton&) = delete;

    // The second caption line; repaints when the text changes.
    void setSubLabel(const juce::String& text);
    const juce::String& getSubLabel() const noexcept { return subLabel; }

    // Takes the light from `isOn`; true when it changed and the button repainted.
    bool refresh();

    void mouseDown(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;

    // When set, a press calls this instead of the surface (and a release sends nothing).
    std::function<void()> onClick;

    KorvaneProcessor& processor;
    juce::String label;
    const int id;
    std::function<bool()> isOn;
    bool lit = false;
    bool pressed = false;
    juce::Colour accent = theme::red;

private:
    juce::String subLabel;
    // The surface was told of a press that it has not yet been told is over.
    bool pressSent = false;
};
} // namespace kv
