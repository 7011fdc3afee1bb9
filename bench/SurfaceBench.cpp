#include "controller/FakePorts.h"
#include "controller/TestHost.h"
#include "controller/surface/Surface.h"
#include "support/TempHome.h"

#include <benchmark/benchmark.h>

// The controller surface's steady costs on its frame thread: a frame in which
// nothing changed, and the targets and texts of all thirty pots, which the
// pot displays and the editor's knobs read on every refresh.

namespace
{
// A surface on a connected stand-in controller that it owns, every row
// already sent and its clock stopped, so each frame draws the same pages
// again and only compares.
struct IdleSurface
{
    IdleSurface()
    {
        ports->plugIn();
        link = std::make_shared<kv::ControllerLink>(std::make_unique<kv::test::FakePorts>(ports));
        surface = std::make_unique<kv::Surface>(host, link, kv::Surface::FrameThread::manual);
        for (double t = 10000.0; t <= 13000.0; t += 40.0)
        {
            surface->manualTimeMs = t;
            surface->frameCycle();
        }
        ports->sent.clear();
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    kv::test::TempHome home;
    kv::test::TestHost host;
    std::shared_ptr<kv::test::PortState> ports = std::make_shared<kv::test::PortState>();
    std::shared_ptr<kv::ControllerLink> link;
    std::unique_ptr<kv::Surface> surface;
};
} // namespace

// Draws and publishes sixteen frames and compares all 68 rows with what was
// sent. Goal: under 0.3 ms.
static void idleFrameCycle(benchmark::State& state)
{
    IdleSurface idle;
    if (! idle.surface->owner.load() || ! idle.link->isConnected() || idle.surface->sender.tokens <= 0.0)
        state.SkipWithError("the rows would not be compared");
    for (auto _ : state)
        idle.surface->frameCycle();
    if (! idle.ports->sent.empty())
        state.SkipWithError("an idle frame sent something");
}
BENCHMARK(idleFrameCycle)->Unit(benchmark::kMicrosecond);

// Target, label and compact value text of pots 0..29 on a parameter page
// (argument 0) and a step page (1) of the bass. Goal: under 0.3 ms.
static void thirtyPotLookups(benchmark::State& state)
{
    IdleSurface idle;
    kv::Surface& surface = *idle.surface;
    surface.selectSection(kv::kTrackBass);
    surface.selectPage(state.range(0) == 0 ? 1 : 3);
    for (auto _ : state)
        for (int pot = 0; pot < kv::Surface::kNumPots; ++pot)
        {
            benchmark::DoNotOptimize(surface.potTarget(pot));
            benchmark::DoNotOptimize(surface.potLabel(pot));
            benchmark::DoNotOptimize(surface.potValueText(pot, true));
        }
    state.SetItemsProcessed(state.iterations() * kv::Surface::kNumPots);
}
BENCHMARK(thirtyPotLookups)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
