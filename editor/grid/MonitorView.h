#pragma once

#include "controller/surface/TempoReadout.h"
#include "editor/grid/MonitorLevels.h"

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
    // and repaints the monitor when anything it shows changed (the history
    // scrolls every frame unless it is flat, as in silence). True when it
    // repainted.
    bool tick(float dt);

    // No audio block for a second: the transport reads "NO AUDIO" (as of
    // the last tick).
    bool audioStopped() const noexcept { return shownFace.noAudio; }

    void paint(juce::Graphics& g) override;
    // A click released inside the tempo box, without a drag, runs onTempoClick.
    void mouseUp(const juce::MouseEvent& e) override;

    std::function<void()> onTempoClick;
    MonitorLevels levels;
    juce::Rectangle<float> tempoBox; // as last painted; empty before the first paint

private:
    // What the monitor shows apart from the history, as far as it decides
    // the picture: a tick that finds it unchanged, with the history flat,
    // repaints nothing.
    struct Face
    {
        float tempo = 0.0f;
        bool host = false;
        bool noAudio = false;
        bool playing = false;
        int beat = -1;
        juce::uint8 pulse = 0;
        int bar = 0;
        int segmentsLeft = 0;
        int segmentsRight = 0;
        bool limit = false;
        bool duck = false;
        bool strobe = false;
        juce::uint8 border = 0; // 0: the thin edge, else the strobe border's alpha

        bool operator==(const Face&) const = default;
    };
    Face faceNow();
    float tempoParameter() const noexcept;

    KorvaneProcessor& processor;
    TempoReadout tempoReadout;
    double elapsedMs = 0.0;  // the frame ticks' own clock, for the audio watch
    Face shownFace;
    int flatColumns = 0;     // the newest history columns all alike, up to one more than the graph holds

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MonitorView)
};
} // namespace kv
