#include "controller/surface/Surface.h"

#include "controller/surface/MenuItems.h"
#include "sets/SetLibrary.h"

#include <algorithm>

// The controller's menu. An entry changes the surface's mode, sets an engine
// flag at once, or posts one of the processor's pattern, set or settings
// operations to the message thread; the overlay that confirms it shows at
// once, before the job has run.

namespace kv
{
void Surface::menuAction(int item)
{
    if (item < 0 || item >= kNumMenuItems)
    {
        setMode(Mode::Home);
        return;
    }

    SurfaceHost* host = processor;
    dsp::EngineShared& engine = processor->engineShared();
    const int track = shownTrack();
    const juce::String trackName = kTrackNames[track];
    // The pattern jobs act on the pattern their overlay names, even when a
    // pattern change is taken at the bar before the job runs.
    const int pattern = currentPatternIndex();
    const juce::String patternNumber(pattern + 1);
    const juce::String undoable = ": UNDO takes it back";

    switch (item)
    {
        case menu::saveSet:
            // A user set opens on overwriting itself; a factory set can only be saved as new.
            saveChoice = processor->currentSet().row == SetLibrary::kUserRow ? 1 : 0;
            setMode(Mode::Save);
            return;
        case menu::copyPattern:
            post([host, pattern] { host->copyPattern(pattern); });
            showOverlay("COPIED", "pattern " + patternNumber);
            break;
        case menu::pastePattern:
            if (processor->hasPatternClipboard())
            {
                post([host, pattern] { host->pastePattern(pattern); });
                showOverlay("PASTED", "into pattern " + patternNumber);
            }
            else
                showOverlay("NOTHING COPIED", "COPY PATTERN first");
            break;
        case menu::clearPattern:
            post([host, pattern] { host->clearPattern(pattern); });
            showOverlay("CLEARED", "pattern " + patternNumber + undoable);
            break;
        case menu::copyTrack:
            post([host, track] { host->copyTrack(track); });
            showOverlay("COPIED", trackName);
            break;
        case menu::pasteTrack:
            // Saying "PASTED" when nothing was copied would report a change that never happened.
            if (processor->hasTrackClipboard())
            {
                post([host, track] { host->pasteTrack(track); });
                showOverlay("PASTED", "into " + trackName);
            }
            else
                showOverlay("NOTHING COPIED", "COPY TRACK first");
            break;
        case menu::clearTrack:
            post([host, track] { host->clearTrack(track); });
            showOverlay("CLEARED", trackName + undoable);
            break;
        case menu::randomTrack:
            post([host, track] { host->randomTrack(track); });
            showOverlay("RANDOM", trackName + undoable);
            break;
        case menu::initSet:
            post([host] { host->initSet(); });
            showOverlay("INIT SET", "a kick, hats, and nothing else");
            break;
        case menu::tempo:
            setMode(Mode::Tempo);
            return;
        // The three switches toggle what they find when the job runs, so two
        // quick presses always come back to where they started.
        case menu::sync:
            post([host] { host->setFollowHost(! host->engineShared().followHost.load()); });
            wake();
            return;
        case menu::midiIn:
            post([host]
                 {
                     std::atomic<int>& midiMode = host->engineShared().midiMode;
                     const int next = midiMode.load() <= 0 ? 1 : 0;
                     midiMode = next;
                     host->saveSetting("midiMode", juce::String(next));
                 });
            wake();
            return;
        case menu::quality:
            post([host] { host->setHighQuality(! host->highQuality()); });
            wake();
            return;
        case menu::takeover:
            setTakeover((takeover.load() + 1) % kNumTakeoverModes);
            return;
        case menu::panic:
            engine.panicRequest = true;
            showOverlay("PANIC", "every voice stopped");
            break;
        case menu::about:
            setMode(Mode::About);
            return;
        default:
            break;
    }
    setMode(Mode::Home);
}
} // namespace kv
