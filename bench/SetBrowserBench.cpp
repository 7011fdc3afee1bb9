#include "editor/browser/SetBrowser.h"
#include "editor/theme/KorvaneLookAndFeel.h"
#include "processor/PluginProcessor.h"
#include "sets/SetLibrary.h"
#include "support/TempHome.h"

#include <benchmark/benchmark.h>

// The set browser's costs on the message thread: one repaint of the whole
// overlay with a set's detail pane, and rebuilding the list for a search
// over the 128 factory sets and a large folder of the user's own.

namespace
{
constexpr int kUserSets = 300;

// A processor whose user folder holds 300 sets, and an open browser on it
// with a user set selected.
struct OpenBrowser
{
    OpenBrowser()
    {
        const juce::File folder = kv::SetLibrary::userFolder();
        folder.createDirectory();
        for (int i = 0; i < kUserSets; ++i)
        {
            kv::Set set = kv::Set::init();
            set.name = "Take " + juce::String(i) + (i % 3 == 0 ? " acid" : " dub");
            kv::writeSetFile(set, folder.getChildFile("take" + juce::String(i) + ".kvset"));
        }
        kv::SetLibrary::get().rescanUser();
        processor = std::make_unique<kv::KorvaneProcessor>();
        processor->loadSet(kv::SetLibrary::kUserRow, 120);
        browser = std::make_unique<kv::SetBrowser>(*processor);
        browser->setLookAndFeel(&lookAndFeel);
        browser->setBounds(0, 0, 1480, 920);
        browser->open(false);
    }

    ~OpenBrowser()
    {
        browser->setLookAndFeel(nullptr);
        browser.reset();
        processor.reset();
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    kv::test::TempHome home;
    kv::theme::TypefaceScope typefaces;
    kv::KorvaneLookAndFeel lookAndFeel;
    std::unique_ptr<kv::KorvaneProcessor> processor;
    std::unique_ptr<kv::SetBrowser> browser;
};
} // namespace

// The browser and its children painted into an image the size of the
// editor's canvas, with the detail pane of the selected set. Goal: under 3 ms.
static void browserRepaint(benchmark::State& state)
{
    OpenBrowser open;
    if (open.browser->selectedEntry() == nullptr)
        state.SkipWithError("no set is selected");
    juce::Image image(juce::Image::ARGB, 1480, 920, true);
    for (auto _ : state)
    {
        juce::Graphics g(image);
        open.browser->paintEntireComponent(g, true);
    }
}
BENCHMARK(browserRepaint)->Unit(benchmark::kMillisecond);

// The list rebuilt for the query "acid" (the Acid style and every third user
// set), then "a" (nearly everything). Goal: under 3 ms.
static void searchRebuild(benchmark::State& state)
{
    OpenBrowser open;
    const juce::String query = state.range(0) == 0 ? "acid" : "a";
    open.browser->searchEditor.setText(query, false);
    open.browser->searching = true;
    for (auto _ : state)
        open.browser->rebuild();
    state.counters["entries"] = static_cast<double>(open.browser->items.size());
}
BENCHMARK(searchRebuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
