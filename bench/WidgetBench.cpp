#include "editor/ManualSurface.h"
#include "editor/widgets/KnobView.h"
#include "editor/widgets/OledView.h"
#include "processor/PluginProcessor.h"
#include "support/TempHome.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

// The on-screen controller's steady cost on the message thread: the editor
// refreshes its sixteen displays and thirty knobs about 31 times a second,
// and most of the time nothing has changed.

namespace
{
// A processor whose surface publishes still frames (no frame thread runs, so
// nothing competes with the measurement), with every display and knob built
// and settled.
struct IdlePanel
{
    IdlePanel()
    {
        for (int d = 0; d < kv::Surface::kNumDisplays; ++d)
        {
            uint8_t frame[1024];
            for (int i = 0; i < 1024; ++i)
                frame[i] = (uint8_t) (d + 7 * i);
            frames.publish(d, frame);
            displays.push_back(std::make_unique<kv::OledView>(*processor, d));
        }
        for (int pot = 0; pot < kv::Surface::kNumPots; ++pot)
            knobs.push_back(std::make_unique<kv::KnobView>(*processor, pot, 54, true));
    }

    // True when anything repainted.
    bool refresh()
    {
        bool any = false;
        for (auto& display : displays)
            any = display->refresh() || any;
        for (auto& knob : knobs)
            any = knob->refresh() || any;
        return any;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    kv::test::TempHome home;
    std::unique_ptr<kv::KorvaneProcessor> processor = std::make_unique<kv::KorvaneProcessor>();
    kv::test::ManualSurface frames { *processor };
    std::vector<std::unique_ptr<kv::OledView>> displays;
    std::vector<std::unique_ptr<kv::KnobView>> knobs;
};
} // namespace

// One refresh of 16 displays and 30 knobs with nothing changed. Goal: under 0.5 ms.
static void idleWidgetRefresh(benchmark::State& state)
{
    IdlePanel panel;
    if (panel.refresh())
        state.SkipWithError("the panel was not settled");
    bool repainted = false;
    for (auto _ : state)
        repainted = panel.refresh() || repainted;
    if (repainted)
        state.SkipWithError("an idle refresh repainted");
}
BENCHMARK(idleWidgetRefresh)->Unit(benchmark::kMicrosecond);
