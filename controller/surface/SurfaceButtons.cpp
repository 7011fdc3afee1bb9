/*
 * Turns button events, which handleMessage() passes to button(), into changes of the surface's
 * mode, section and page, parameter writes, pattern edits and engine flags. Track keys act on the
 * press, and trackKey() gives them to step editing, muting or navigation depending on what is held
 * or latched. Buttons whose hold length matters store their press time in an atomic, where a
 * negative value means not held; the release takes that time out and decides. State shared with
 * the frame and message threads lives in atomics, and vary and undo run as posted jobs.
 */
#include "controller/surface/Surface.h"

#include "model/Pages.h"
#include "model/Params.h"

#include <algorithm>

// The controller's twenty-three buttons: tracks and pages, mutes, solos and
// page switches, the transport, recording, fill and strobe, step keys while
// STEP is held, and vary, undo and redo (posted to the message thread). Most
// confirm what they did with an overlay on the main display.

namespace kv
{
namespace
{
constexpr int kFxKey = kFxSection; // key 8: the FX key among the track keys
// The limit is inclusive: a drum step stored at 15 comes on at 100, one stored at 16 keeps its 16.
constexpr int kMaxDrumVelocityKept = 15; // a drum step switched on below this plays at the default
constexpr int kDrumOnVelocity = 100;
constexpr float kVaryAmount = 0.15f;
constexpr float kBigVaryAmount = 0.45f;

bool isOn(float raw) noexcept
{
    return raw > 0.5f;
}
} // namespace

// With the FX section open there is no track of its own to show, so the engine's selected track
// stands in, clamped to a valid track. Recording and the menu's track entries use this to name or
// pick their track.
int Surface::shownTrack() const noexcept
{
    const int s = section.load();
    return PatternBank::clampTrack(s < kFxSection ? s : processor->engineShared().selectedTrack.load());
}

// Maps a key to a step of the shown page, or to -1 when the section has no steps, the page is not
// a step page, or the step lies past the track's end. On a page whose firstStep is 8, with a track
// length of 12, key 3 gives step 11 and key 4 gives -1.
int Surface::stepKeyStep(int key) const
{
    const int s = section.load();
    if (key < 0 || key >= kStepsPerPage || s < 0 || s >= kFxSection)
        return -1;
    const PageInfo shown = currentPage();
    if (shown.kind != 1)
        return -1;
    const int step = shown.firstStep + key;
    return step < trackLength(s) ? step : -1;
}

void Surface::stepKey(int key)
{
    const int step = stepKeyStep(key);
    if (step < 0)
        return;
    const int track = section.load();
    const bool drum = track < kTrackBass;
    // The edit runs on a copy that is stored with an undo step, so one key press can be undone as
    // one change. Step and drum are captured by value and do not follow a later section change.
    processor->changeTrack(currentPatternIndex(), track, [step, drum](TrackData& d) {
        Step s = Step::fromWord(d.steps[(size_t) (step & 63)]);
        if (s.on)
            s.on = false;
        else
        {
            s.on = true;
            // A drum step left at a whisper would be switched on inaudible.
            if (drum && s.velocity <= kMaxDrumVelocityKept)
                s.velocity = kDrumOnVelocity;
        }
        d.steps[(size_t) (step & 63)] = s.pack();
    });
    heldStep = step;
    // The focus outlives the key press: it picks the page STEP opens next and the step where step
    // recording starts.
    focusStep = std::clamp(step, 0, kMaxSteps - 1);
    wake();
}

// Step pages follow the section's fixed pages, so the result is an absolute page number. The focus
// is limited to the track's current length, because the track may be shorter than when the focus
// was set. With 2 fixed pages, 8 steps a page, length 16 and focus 20, step 15 is used and the
// result is page 3.
int Surface::focusStepPage() const noexcept
{
    const int s = section.load();
    const int length = std::max(trackLength(s), 1);
    return (int) fixedPages(s).size() + std::min(length - 1, std::max(focusStep.load(), 0)) / kStepsPerPage;
}

void Surface::stepHoldKey(int key)
{
    // Marks this hold as used even if the key only opens a page, so a quick release does not count
    // as a tap and jump to the first page.
    stepKeyUsed = true;
    const int s = section.load();
    const int firstStepPage = (int) fixedPages(s).size();
    // Rounds up so a partly filled last page counts: 20 steps at 8 a page give 3 pages. The length
    // is raised to at least 1, which keeps the modulus below from being zero.
    const int stepPages = (std::max(trackLength(s), 1) + kStepsPerPage - 1) / kStepsPerPage;
    if (currentPage().kind != 1)
        selectPage(focusStepPage()); // any key first opens the focus step's page
    else if (key == kFxKey)
    {
        heldStep = -1;
        // Wraps within the step pages and skips the fixed ones. With firstStepPage 2 and 3 step
        // pages, page 4 goes back to 2 + (4 - 2 + 1) % 3 = 2.
        selectPage(firstStepPage + (page.load() - firstStepPage + 1) % stepPages);
    }
    else
    {
        stepKey(key);
    }
}

void Surface::trackKey(int key)
{
    const int s = section.load();
    // A held STEP wins over mute mode. The section is checked again here because it may have
    // changed since STEP went down.
    if (s < kFxSection && stepPressMs.load() >= 0.0)
    {
        stepHoldKey(key);
        return;
    }
    if (muteMode.load())
    {
        if (key < kFxKey)
        {
            const int mute = param::track(key, param::mute);
            const bool wasMuted = isOn(processor->rawValue(mute));
            processor->setValue(mute, wasMuted ? 0.0f : 1.0f, true);
            showOverlay(kTrackNames[key], wasMuted ? "ON" : "MUTED");
        }
        else
        {
            // Solos are cleared along with mutes, since a remaining solo would contradict the
            // overlay.
            for (int t = 0; t < kNumTracks; ++t)
            {
                processor->setValue(param::track(t, param::mute), 0.0f, false);
                processor->setValue(param::track(t, param::solo), 0.0f, false);
            }
            showOverlay("ALL ON", "every track playing, no solo");
        }
        return;
    }
    // Pressing the key of the section already open walks through its pages and wraps to the first.
    if (key != s)
        selectSection(key);
    else
        selectPage((page.load() + 1) % std::max(numPages(), 1));
}

// Flips the switch that belongs to the current page, if it has one. The wording is inverted for
// mutes: writing 1 shows MUTED and writing 0 shows ON, while other switches show ON and OFF.
void Surface::toggleSwitch()
{
    const PageInfo shown = currentPage();
    if (shown.toggle < 0)
        return;
    const bool switchedOn = processor->rawValue(shown.toggle) < 0.5f;
    processor->setValue(shown.toggle, switchedOn ? 1.0f : 0.0f, true);
    const int s = section.load();
    // A mute switched on silences the track.
    const char* text = switchedOn != shown.toggleIsMute ? "ON" : shown.toggleIsMute ? "MUTED" : "OFF";
    showOverlay(s < kFxSection ? juce::String(kTrackNames[s]) : shown.name, text);
}

void Surface::toggleSolo()
{
    const int s = section.load();
    if (s >= kFxSection)
        return;
    const int solo = param::track(s, param::solo);
    const bool switchedOn = processor->rawValue(solo) < 0.5f;
    processor->setValue(solo, switchedOn ? 1.0f : 0.0f, true);
    showOverlay("SOLO", juce::String(kTrackNames[s]) + (switchedOn ? " ALONE" : " OFF"));
}

void Surface::play()
{
    dsp::EngineShared& engine = processor->engineShared();
    // While the host's transport runs, the own transport is left alone and the press only explains
    // why.
    if (engine.hostPlaying.load())
    {
        showOverlay("HOST", "the host's transport plays Korvane");
        return;
    }
    const bool playing = engine.playing.load();
    if (playing)
        showOverlay("STOP", {});
    else
    {
        // From stop the own transport starts at the top.
        engine.rewindRequest = true;
        showOverlay("PLAY", {});
    }
    // Stored after the rewind request, so a reader that sees the request to play can already see
    // the rewind.
    engine.playRequest = ! playing;
}

void Surface::toggleRecord()
{
    dsp::EngineShared& engine = processor->engineShared();
    bool was = engine.record.load();
    // Flips the flag atomically: a failed exchange reloads was, so a toggle made by another thread
    // meanwhile is not lost. Afterwards was holds the state before the flip.
    while (! engine.record.compare_exchange_weak(was, ! was))
    {
    }
    if (was)
    {
        showOverlay("RECORD", "OFF");
        return;
    }
    const int focus = focusStep.load();
    if (engine.playing.load())
        showOverlay("RECORD", "play into " + juce::String(kTrackNames[shownTrack()]));
    else
    {
        // Step input starts at the focus step, which counts from 0; the overlay counts from 1, so
        // focus 4 reads as step 5.
        engine.recordCursor = focus;
        showOverlay("RECORD", "step input from step " + juce::String(focus + 1));
    }
}

void Surface::releaseVary()
{
    // Taking the time out with an exchange makes each press count once; a release with no recorded
    // press does nothing.
    const double pressed = varyPressMs.exchange(-1.0);
    if (pressed < 0.0)
        return;
    const bool big = now() - pressed >= kLongPressMs;
    const int s = section.load();
    // The host takes -1 as the effects, master and groove section.
    const int track = s < kFxSection ? s : -1;
    const bool steps = currentPage().kind == 1;
    const float amount = big ? kBigVaryAmount : kVaryAmount;
    SurfaceHost* host = processor;
    // Track, page kind and amount are fixed at the release, so moving to another section before
    // the job runs does not redirect it.
    post([host, track, steps, amount] { host->vary(track, steps, amount); });
    showOverlay("VARY", juce::String(track >= 0 ? kTrackNames[track] : "FX") + (steps ? " STEPS" : " SOUND")
                            + (big ? ", A BIG STEP" : ""));
}

// Undo waits for the release because the length of the press decides between undo and redo.
void Surface::releaseUndo()
{
    const double pressed = undoPressMs.exchange(-1.0);
    if (pressed < 0.0)
        return;
    const bool redo = now() - pressed >= kLongPressMs;
    SurfaceHost* host = processor;
    post([host, redo] { host->undo(redo); });
    showOverlay(redo ? "REDO" : "UNDO", {});
}

void Surface::button(int id, bool down)
{
    if (id < protocol::kFirstButton || id > protocol::kLastButton)
        return;
    dsp::EngineShared& engine = processor->engineShared();

    if (id >= button::firstTrackKey && id <= button::fx)
    {
        if (down)
            trackKey(id - button::firstTrackKey);
        return;
    }

    // Releases: the held buttons and the timed ones.
    if (! down)
    {
        switch (id)
        {
            case button::mute:
            {
                // A press that switched mute mode off left -1 here, so its release changes
                // nothing. A short press that switched it on leaves it latched.
                const double pressed = mutePressMs.exchange(-1.0);
                // Held long, MUTE was a momentary switch.
                if (pressed >= 0.0 && now() - pressed >= kMuteMomentaryMs)
                {
                    muteMode = false;
                    wake();
                }
                break;
            }
            case button::step:
            {
                // Negative also when the controller was lost during the hold, since
                // controllerOwnershipChanged() has then already let the key go.
                const double pressed = stepPressMs.exchange(-1.0);
                if (pressed < 0.0)
                    break;
                // A quick tap on a step page, with no step key used, goes back to the first page.
                if (now() - pressed < kStepTapMs && ! stepKeyUsed.load() && stepFromStepPage.load())
                    selectPage(0);
                heldStep = -1;
                wake();
                break;
            }
            case button::fill: engine.fill = false; break;
            case button::strobe: engine.strobeHold = false; break;
            case button::vary: releaseVary(); break;
            case button::undo: releaseUndo(); break;
            default: break;
        }
        return;
    }

    switch (id)
    {
        case button::mute:
            if (muteMode.load())
            {
                muteMode = false;
                // Keeps the release of this same press from being timed as a momentary hold.
                mutePressMs = -1.0;
                wake();
            }
            else
            {
                muteMode = true;
                mutePressMs = now();
                wake();
                showOverlay("MUTE", "the track buttons mute and unmute; FX: all on");
            }
            break;
        case button::onOff: toggleSwitch(); break;
        case button::page: selectPage((page.load() + 1) % std::max(numPages(), 1)); break;
        case button::step:
        {
            if (section.load() >= kFxSection)
                break;
            if (muteMode.exchange(false))
                wake();
            // Read before the page changes below: the release must know whether the hold began on
            // a step page, so a tap from elsewhere leaves the step page open.
            const PageInfo shown = currentPage();
            stepKeyUsed = false;
            stepFromStepPage = shown.kind == 1;
            heldStep = -1;
            stepPressMs = now();
            if (shown.kind != 1)
                selectPage(focusStepPage());
            wake();
            break;
        }
        case button::solo: toggleSolo(); break;
        case button::menu: setMode(mode.load() == Mode::Menu ? Mode::Home : Mode::Menu); break;
        case button::back:
        {
            // Each press undoes one layer: mute mode first, then the tempo page back to the menu,
            // other modes to home, and at home the overlay.
            const Mode shown = mode.load();
            if (muteMode.exchange(false))
                wake();
            else if (shown == Mode::Tempo)
                setMode(Mode::Menu);
            else if (shown != Mode::Home)
                setMode(Mode::Home);
            else
            {
                const juce::ScopedLock sl(overlayLock);
                overlayUntilMs = 0.0;
            }
            // A pending set choice is dropped in every case.
            browseIndex = -1;
            wake();
            break;
        }
        case button::seq: cycleSeqPage(); break;
        case button::play: play(); break;
        case button::record: toggleRecord(); break;
        case button::fill:
            engine.fill = true;
            showOverlay("FILL", {});
            break;
        case button::strobe: engine.strobeHold = true; break;
        // Only the time is noted; releaseVary() does the work once the length of the press is
        // known.
        case button::vary: varyPressMs = now(); break;
        case button::undo: undoPressMs = now(); break;
        default: break;
    }
}
} // namespace kv
