// The panel's refresh, which the editor's frame timer runs about 31 times a
// second, and the keys panel's switch. Every step compares with what it last
// showed and repaints only what changed.

#include "editor/panel/ContentRules.h"
#include "editor/panel/EditorContent.h"
#include "editor/theme/Theme.h"
#include "model/Pages.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace kv
{
namespace
{
const char* const kNoAudioTooltip =
    "The audio device is off, so nothing plays: choose one in Options, Audio/MIDI Settings...";
} // namespace

void KorvaneEditor::Content::tick()
{
    for (auto& view : oleds)
        view->refresh();
    for (auto& knob : knobs)
        knob->refresh();

    for (auto* button : allButtons())
        button->refresh();

    header.refresh();

    if (browser.isVisible())
        browser.followOutsideChanges();

    const Surface& surface = *processor.surface;
    const int section = surface.section.load();

    const float underlineTarget = kUnderlineStart + 108.0f * static_cast<float>(section);
    if (underlineX != underlineTarget)
    {
        const float distance = underlineTarget - underlineX;
        underlineX = std::abs(distance) > 0.3f ? underlineX + 0.3f * distance : underlineTarget;
        repaint(16, 368, 1000, 8);
    }

    const int page = surface.page.load();
    const int seqPage = surface.seqPage.load();
    const bool muteMode = surface.muteMode.load();
    const int pageCount = surface.numPages();
    if (page != seenPage || section != seenSection || seqPage != seenSeqPage || muteMode != seenMuteMode
        || pageCount != seenPageCount)
    {
        seenPage = page;
        seenSection = section;
        seenSeqPage = seqPage;
        seenMuteMode = muteMode;
        seenPageCount = pageCount;
        repaint(0, 374, 1480, 22);
        repaint(16, 620, 200, 16);
        repaint(600, 684, 400, 22);
        pageButton->setSubLabel(panel::pageCaption(page, pageCount));
        seqButton->setSubLabel(panel::seqPageName(section, seqPage).toLowerCase());
    }

    for (int key = 0; key < static_cast<int>(trackKeys.size()); ++key)
        trackKeys[static_cast<size_t>(key)]->setSubLabel(panel::keyCaption(processor, key));

    PanelButton& play = *performButtons[0];
    play.setSubLabel(panel::playCaption(processor.engine.shared.hostPlaying.load()));
    // Without audio PLAY starts nothing: its tooltip says why and where to mend it.
    const juce::String playTip = monitor.audioStopped() ? juce::String(kNoAudioTooltip) : juce::String();
    if (play.getTooltip() != playTip)
        play.setTooltip(playTip);
}

void KorvaneEditor::Content::setKeysVisible(bool visible, bool save)
{
    keysPanel.setVisible(visible);
    if (visible)
        keysPanel.toFront(false);
    header.keysChip.setState("KEYS", {}, visible, false);
    if (save)
        KorvaneProcessor::saveSetting("keysVisible", visible ? "1" : "0");
}
} // namespace kv
