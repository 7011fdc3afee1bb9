#include "editor/panel/ContentRules.h"

#include "controller/surface/Surface.h"
#include "model/Pages.h"
#include "model/Params.h"
#include "model/Vocabulary.h"
#include "processor/PluginProcessor.h"

#include <algorithm>

namespace kv::panel
{
namespace
{
bool paramOn(const KorvaneProcessor& processor, int index)
{
    return processor.rawValues[static_cast<size_t>(index)]->load() > 0.5f;
}

bool stepsHeld(const Surface& surface)
{
    return surface.stepPressMs.load() >= 0.0;
}

// The step word track key `key` stands for while STEPS is held, or 0 (no bit
// set) when the key has no step.
bool heldKeyStepOn(const KorvaneProcessor& processor, int key)
{
    const Surface& surface = *processor.surface;
    const int step = surface.stepKeyStep(key);
    if (step < 0)
        return false;
    const int track = std::clamp(surface.section.load(), 0, kNumTracks - 1);
    const int pattern = std::clamp(processor.engine.shared.currentPattern.load(), 0, kNumPatterns - 1);
    const uint64_t word = processor.bank.track(pattern, track).steps[static_cast<size_t>(step & 63)].load(
        std::memory_order_relaxed);
    return (word & 1u) != 0;
}
} // namespace

juce::String trackKeyLabel(int key)
{
    if (key < 0 || key >= kNumTracks)
        return "FX";
    return juce::String(key + 1) + "  " + kTrackNames[key];
}

bool trackKeyLit(const KorvaneProcessor& processor, int key)
{
    const Surface& surface = *processor.surface;
    if (stepsHeld(surface))
        return heldKeyStepOn(processor, key);
    if (surface.muteMode.load())
        return key >= 0 && key < kNumTracks && !paramOn(processor, param::track(key, param::mute));
    return surface.section.load() == key;
}

bool soloLit(const KorvaneProcessor& processor)
{
    const int section = processor.surface->section.load();
    return section >= 0 && section < kNumTracks && paramOn(processor, param::track(section, param::solo));
}

bool onOffLit(const KorvaneProcessor& processor)
{
    const Surface::PageInfo page = processor.surface->currentPage();
    if (page.toggle < 0 || page.toggle >= kNumParams)
        return false;
    return paramOn(processor, page.toggle) != page.toggleIsMute;
}

bool stepsLit(const KorvaneProcessor& processor)
{
    return processor.surface->currentPage().kind == 1;
}

bool strobeLit(const KorvaneProcessor& processor)
{
    return processor.engine.shared.strobeHold.load() || paramOn(processor, param::strOn);
}

void stepPattern(dsp::EngineShared& shared, int delta)
{
    const int current = std::clamp(shared.currentPattern.load(), 0, kNumPatterns - 1);
    dsp::choosePattern(shared, ((current + delta) % kNumPatterns + kNumPatterns) % kNumPatterns);
}

void wheelPage(Surface& surface, float deltaY)
{
    // Only a vertical move turns the page: a sideways scroll (d = 0) would
    // otherwise page forward on every swipe of a touchpad.
    if (deltaY == 0.0f)
        return;
    const int count = static_cast<int>(surface.pageList(surface.section.load()).size());
    const int page = surface.page.load();
    const int wanted = deltaY > 0.0f ? page - 1 : page + 1;
    surface.selectPage(wanted < 0 ? 0 : std::min(wanted, count - 1));
}

void toggleMenu(Surface& surface)
{
    surface.setMode(surface.mode.load() == Surface::Mode::Menu ? Surface::Mode::Home : Surface::Mode::Menu);
}

juce::String pageCaption(int page, int pageCount)
{
    return "page " + juce::String(page + 1) + " of " + juce::String(pageCount);
}

juce::String playCaption(bool hostPlaying)
{
    return hostPlaying ? "the host's" : "start, stop";
}

juce::String keyCaption(const KorvaneProcessor& processor, int key)
{
    const Surface& surface = *processor.surface;
    if (stepsHeld(surface))
    {
        if (key < kNumTracks)
        {
            const int step = surface.stepKeyStep(key);
            return step >= 0 ? "step " + juce::String(step + 1) : juce::String();
        }
        const int section = surface.section.load();
        if (section < 0 || section >= kNumTracks)
            return {};
        const int pattern = std::clamp(processor.engine.shared.currentPattern.load(), 0, kNumPatterns - 1);
        return processor.bank.track(pattern, section).length.load(std::memory_order_relaxed) > Surface::kStepsPerPage
                   ? "next eight"
                   : juce::String();
    }
    if (surface.muteMode.load() && key < kNumTracks)
        return paramOn(processor, param::track(key, param::mute)) ? "muted" : "on";
    return {};
}

juce::String sectionName(int section)
{
    return kSectionNames[std::clamp(section, 0, kNumSections - 1)];
}

juce::String sectionLabel(bool muteMode, int section, const juce::String& pageTitle)
{
    if (muteMode)
        return "MUTE  /  THE EIGHT TRACKS";
    const juce::String name = sectionName(section);
    juce::String rest = pageTitle;
    const juce::String prefix = name + ":";
    if (rest.startsWithIgnoreCase(prefix))
        rest = rest.substring(prefix.length()).trim();
    if (rest.isEmpty() || rest.equalsIgnoreCase(name))
        return name + "  /  SOUND";
    return name + "  /  " + rest.toUpperCase();
}

juce::String seqPageName(int section, int seqPage)
{
    const auto& pages = seqPages(std::clamp(section, 0, kNumSections - 1));
    if (pages.empty())
        return {};
    const int index = std::clamp(seqPage, 0, static_cast<int>(pages.size()) - 1);
    return juce::String(pages[static_cast<size_t>(index)].name).toUpperCase();
}

juce::String channelLabel(int section)
{
    if (section >= 0 && section < kNumTracks)
        return "CHANNEL  /  " + sectionName(section);
    return "MASTER";
}

std::vector<juce::Rectangle<float>> pageStrip(int pageCount)
{
    std::vector<juce::Rectangle<float>> bars;
    if (pageCount < 1)
        return bars;
    const float segment = std::min(160.0f / static_cast<float>(pageCount), 14.0f);
    for (int i = 0; i < pageCount; ++i)
        bars.emplace_back(24.0f + static_cast<float>(i) * segment, 625.0f, segment - 3.0f, 4.0f);
    return bars;
}
} // namespace kv::panel
