#include "controller/display/DisplayStates.h"

#include <benchmark/benchmark.h>

#include <array>

// One frame of the controller's sixteen displays in the busiest state they
// have: a 64-step track playing on display 0, a page whose pots draw sound
// pictures, the sequencer pots on the step fields and the mixer overlay on
// the main display. The frame thread draws one every 33 ms while the
// controller is in use.

// Goal: under 1 ms on one core, a small share of the 33 ms cycle.
static void renderSixteenDisplays(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    kv::test::DisplayRig rig;
    const int track = kv::kTrackSignal;
    rig.setLength(track, 64);
    for (int i = 0; i < 64; i += 3)
    {
        kv::Step s;
        s.on = true;
        s.pitch = i % 12;
        rig.setStep(track, i, s);
    }
    rig.showSection(track, 1); // filter and envelope pictures on pots 1..6
    rig.setPlaying(true);
    for (size_t t = 0; t < (size_t) kv::kNumTracks; ++t)
    {
        rig.meters.playheads[t] = 41;
        rig.meters.peaks[t] = 0.3f;
    }
    rig.meters.position = 170.5;
    rig.surface->showOverlay("MIXER", "", kv::overlay::mixer, 3);

    std::array<std::unique_ptr<kv::OledCanvas>, kv::Surface::kNumDisplays> canvases;
    for (int d = 0; d < kv::Surface::kNumDisplays; ++d)
        canvases[(size_t) d] = std::make_unique<kv::OledCanvas>(d == kv::Surface::kMainDisplay ? 64 : 32);
    for (auto _ : state)
    {
        for (int d = 0; d < kv::Surface::kNumDisplays; ++d)
            rig.surface->render(d, *canvases[(size_t) d], rig.meters);
        benchmark::DoNotOptimize(canvases[0]->buffer.data());
    }
}
BENCHMARK(renderSixteenDisplays)->Unit(benchmark::kMicrosecond);
