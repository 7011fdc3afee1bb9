#include "editor/ManualSurface.h"
#include "editor/widgets/KnobView.h"
#include "editor/widgets/OledReduction.h"
#include "editor/widgets/OledView.h"
#include "processor/PluginProcessor.h"
#include "support/TempHome.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

// The on-screen controller's cost on the message thread: the editor
// refreshes its sixteen displays and thirty knobs about 31 times a second,
// and most of the time nothing has changed; when the displays do change,
// each one paints again, and below one screen pixel per display pixel it is
// reduced to the screen's pixels first.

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

namespace
{
// The editor's layout of the displays (OledView's own sizes: 128 cells and
// the bezel).
juce::Rectangle<int> boundsOf(int display)
{
    if (display == kv::Surface::kMainDisplay)
        return { 0, 0, 172, 92 };
    if (display == 13 || display == 14)
        return { 0, 0, 140, 44 };
    return { 0, 0, 172, 52 };
}

// Every display showing a page of text and boxes that changes on every
// frame, as while a pattern plays and the pots turn.
struct ChangingPanel
{
    ChangingPanel()
    {
        for (int d = 0; d < kv::Surface::kNumDisplays; ++d)
        {
            displays.push_back(std::make_unique<kv::OledView>(*processor, d));
            displays.back()->setBounds(boundsOf(d));
        }
    }

    // Publishes the next frame of every display and lets the views take it.
    void nextFrames()
    {
        for (int d = 0; d < kv::Surface::kNumDisplays; ++d)
        {
            auto page = kv::test::samplePage(d == kv::Surface::kMainDisplay ? 64 : 32);
            page[(size_t) (count % 512)] ^= 0x10; // a step lights, a playhead moves
            frames.publish(d, page.data());
            displays[(size_t) d]->refresh();
        }
        ++count;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    kv::test::TempHome home;
    std::unique_ptr<kv::KorvaneProcessor> processor = std::make_unique<kv::KorvaneProcessor>();
    kv::test::ManualSurface frames { *processor };
    std::vector<std::unique_ptr<kv::OledView>> displays;
    int count = 0;
};
} // namespace

// Sixteen displays whose frames all changed, painted as a window at `scale`
// paints them: 0.77 (a 1280 x 800 screen) reduces every display to the
// screen's pixels, 1 draws them pixel for pixel. Goal: at 0.77 no more than
// a tenth above the time at 1, and both well inside a refresh (32 ms).
static void paintSixteenChangedDisplays(benchmark::State& state)
{
    const float scale = (float) state.range(0) / 100.0f;
    ChangingPanel panel;
    juce::Image canvas(juce::Image::ARGB, 180, 100, true);
    for (auto _ : state)
    {
        panel.nextFrames();
        for (auto& view : panel.displays)
        {
            juce::Graphics g(canvas);
            g.addTransform(juce::AffineTransform::scale(scale));
            view->paintEntireComponent(g, true);
        }
    }
}
BENCHMARK(paintSixteenChangedDisplays)->Arg(77)->Arg(100)->Unit(benchmark::kMillisecond);

// The reduction alone, for the sixteen displays of a 1280 x 800 window.
// Goal: under 1 ms.
static void reduceSixteenDisplays(benchmark::State& state)
{
    const auto small = kv::test::samplePage(32);
    const auto main = kv::test::samplePage(64);
    kv::OledReduction reduction;
    kv::OledReduction::Geometry pot { 124, 32, 0.77f * 1.25f, 0.62f, 0.62f };
    kv::OledReduction::Geometry pattern { 100, 26, 0.77f, 0.62f, 0.62f };
    kv::OledReduction::Geometry home { 124, 63, 0.77f * 1.25f, 0.62f, 0.62f };
    for (auto _ : state)
    {
        for (int d = 0; d < 13; ++d)
            reduction.reduce(small.data(), 32, pot);
        for (int d = 13; d < 15; ++d)
            reduction.reduce(small.data(), 32, pattern);
        reduction.reduce(main.data(), 64, home);
        benchmark::DoNotOptimize(reduction.isLit(10, 10));
    }
}
BENCHMARK(reduceSixteenDisplays)->Unit(benchmark::kMicrosecond);
