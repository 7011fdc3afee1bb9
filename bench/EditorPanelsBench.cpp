#include "editor/grid/MonitorView.h"
#include "editor/grid/StepGrid.h"
#include "editor/theme/KorvaneLookAndFeel.h"
#include "processor/PluginProcessor.h"
#include "support/TempHome.h"

#include <benchmark/benchmark.h>

#include <memory>

// What the editor pays every frame for its two busiest panels: the step grid
// of a full pattern while playing, and the level monitor, each painted whole
// at scale 1 as the frame timer's repaints ask.

namespace
{
constexpr float kFrame = 1.0f / 64.0f;

struct Panels
{
    Panels()
    {
        // Every step of every track on, with accents, ratchets, conditions,
        // nudges and slides, so every mark is drawn.
        for (int t = 0; t < kv::kNumTracks; ++t)
        {
            kv::TrackData track;
            track.length = kv::kMaxSteps;
            for (int s = 0; s < kv::kMaxSteps; ++s)
            {
                kv::Step step;
                step.on = true;
                step.velocity = 60 + (s * 7) % 68;
                step.pitch = (s * 5) % 12;
                step.slide = s % 3 == 0;
                step.ratchet = 1 + s % 4;
                step.cond = s % 7;
                step.nudge = (s % 5 - 2) * 6;
                track.steps[(size_t) s] = step.pack();
            }
            processor->bank.setTrack(0, t, track);
        }
        auto& shared = processor->engine.shared;
        shared.currentPattern = 0;
        shared.queuedPattern = 2;
        shared.playing = true;
        shared.positionBeats = 5.5;
        for (int t = 0; t < kv::kNumTracks; ++t)
            shared.playhead[(size_t) t] = 9;

        grid.setBounds(0, 0, 1222, 260);
        monitor.setBounds(0, 0, 212, 260);
        grid.tick(kFrame);
        for (int i = 0; i < kv::MonitorLevels::kColumns; ++i)
            monitor.tick(kFrame);
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    kv::test::TempHome home;
    kv::theme::TypefaceScope typefaces;
    std::unique_ptr<kv::KorvaneProcessor> processor = std::make_unique<kv::KorvaneProcessor>();
    kv::StepGrid grid { *processor };
    kv::MonitorView monitor { *processor };
    juce::Image gridImage { juce::Image::ARGB, 1222, 260, true };
    juce::Image monitorImage { juce::Image::ARGB, 212, 260, true };
};
} // namespace

// The grid of a full 64-step pattern and the monitor, both painted. Goal: under 4 ms together.
static void paintGridAndMonitor(benchmark::State& state)
{
    Panels panels;
    for (auto _ : state)
    {
        {
            juce::Graphics g(panels.gridImage);
            panels.grid.paint(g);
        }
        juce::Graphics g(panels.monitorImage);
        panels.monitor.paint(g);
    }
}
BENCHMARK(paintGridAndMonitor)->Unit(benchmark::kMillisecond);
