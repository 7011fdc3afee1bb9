#include "editor/ManualSurface.h"
#include "editor/panel/EditorContent.h"
#include "editor/theme/KorvaneLookAndFeel.h"
#include "editor/theme/Theme.h"
#include "processor/PluginProcessor.h"
#include "support/TempHome.h"

#include <benchmark/benchmark.h>

#include <memory>

// What a still window costs on the message thread: the editor's frame timer
// runs the whole panel's refresh about 31 times a second, and while the
// window only waits nothing on it has changed, so nothing may repaint.

namespace
{
// Stands in for the content's buffered picture: every repaint asked of the
// content or of a child of it ends here, so it counts them.
class RepaintCounter final : public juce::CachedComponentImage
{
public:
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++count;
        return true;
    }
    bool invalidate(const juce::Rectangle<int>&) override
    {
        ++count;
        return true;
    }
    void releaseResources() override {}

    long count = 0;
};

// The whole panel on a processor whose displays hold still frames (no frame
// thread runs), stopped, with every widget settled.
struct StillContent
{
    StillContent()
    {
        kv::theme::applyColours(lookAndFeel);
        content = std::make_unique<kv::KorvaneEditor::Content>(*processor);
        content->setLookAndFeel(&lookAndFeel);
        content->setVisible(true);
        // Long enough for the knobs' easing and the underline to come to rest.
        for (int i = 0; i < 200; ++i)
            content->tick();
        content->setCachedComponentImage(counter);
        counter->count = 0; // setting it repaints once
    }

    ~StillContent()
    {
        content->setCachedComponentImage(nullptr);
        content.reset();
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    kv::test::TempHome home;
    kv::theme::TypefaceScope typefaces;
    kv::KorvaneLookAndFeel lookAndFeel;
    std::unique_ptr<kv::KorvaneProcessor> processor = std::make_unique<kv::KorvaneProcessor>();
    kv::test::ManualSurface frames { *processor };
    std::unique_ptr<kv::KorvaneEditor::Content> content;
    RepaintCounter* counter = new RepaintCounter(); // owned by the content once set
};
} // namespace

// One refresh of the whole panel with nothing changed: sixteen displays,
// thirty knobs, the buttons, the header and the captions. Goal: under 0.1 ms
// and no repaint.
static void stillContentTick(benchmark::State& state)
{
    StillContent still;
    for (auto _ : state)
        still.content->tick();
    state.counters["repaints"] = benchmark::Counter(static_cast<double>(still.counter->count),
                                                    benchmark::Counter::kAvgIterations);
    if (still.counter->count != 0)
        state.SkipWithError("a still panel repainted");
}
BENCHMARK(stillContentTick)->Unit(benchmark::kMicrosecond);
