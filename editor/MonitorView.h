#pragma once

#include "editor/MonitorLevels.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kv
{
class KorvaneProcessor;

// The small panel beside the step grid: the tempo and where the clock comes
// from, four beat lights with the bar, a scrolling history of the output level
// with the duck envelope over it, left and right peak meters and the LIMIT,
// DUCK and STROBE chips; the border brightens with the strobe. It measures
// the output itself from the engine's ring of recent samples.
//
// Message thread only.
class MonitorView final : public juce::Component
{
public:
    explicit MonitorView(KorvaneProcessor& processor);
    ~MonitorView() override;

    // Frame timer, dt in seconds: measures the samples since the last frame
    // and repaints the whole monitor (the history scrolls every frame).
    void tick(float dt);

    void paint(juce::Graphics& g) override;
    // A click released inside the tempo box, without a drag, runs onTempoClick.
    void mouseUp(const juce::MouseEvent& e) override;

    std::function<void()> onTempoClick;
    MonitorLevels levels;
    juce::Rectangle<float> tempoBox; // as last painted; empty before the first paint

private:
    KorvaneProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MonitorView)
};
} // namespace kv
