/*
 * Holds the table of display states that get golden frames: each row joins a name, a display
 * number and a function that brings a fresh DisplayRig into one state. The set-up functions only
 * change the rig's host, surface and meters; drawing waits until DisplayRig::draw renders one
 * display. Several states share helpers such as kickPattern, holdStep and mixerLevels, so a change
 * to one of those can move several frames. The rows are built once by makeStates, and
 * displayStates and findDisplayState hand out that same table.
 */
#include "DisplayStates.h"

#include "sets/SetLibrary.h"

// To add a state: append a row below, then write its golden with
//   build/release/bench/korvane_display_shots --goldens tests/goldens/displays
// and look at it (--png <state> <file>) before committing it.

namespace kv::test
{
namespace
{
using Mode = Surface::Mode;

// The same stopped clock the rig gives its surface, so a time written as kNow - 200.0 is exactly
// 200 ms old when drawn, however slow the machine is.
constexpr double kNow = DisplayRig::kTime;
constexpr const char* kLongSetName = "Warehouse Pressure at Dawn Nine";

// Fields not set here keep Step's own defaults; a state that needs a condition, ratchet, nudge,
// gate or slide sets it on the returned step.
Step onStep(int velocity = 100, int pitch = 0)
{
    Step s;
    s.on = true;
    s.velocity = velocity;
    s.pitch = pitch;
    return s;
}

// A busy four-on-the-floor kick with some ghost notes, over `length` steps.
void kickPattern(DisplayRig& rig, int track, int length)
{
    // For length 16 the lit indices are 0, 4, 8, 12 from the first rule and 3, 10 from the second.
    // Indices 0 and 8 get velocity 120 and the others 90, so both strengths appear.
    rig.setLength(track, length);
    for (int i = 0; i < length; ++i)
        if (i % 4 == 0 || i % 7 == 3)
            rig.setStep(track, i, onStep(i % 8 == 0 ? 120 : 90));
}

// The name comes from the library itself, so renaming or moving a factory set can change the
// frames that use it.
void factorySet(DisplayRig& rig, int row, int index)
{
    rig.host.setCurrent(row, index, SetLibrary::get().name(row, index));
}

// ---- Main display ----------------------------------------------------------

void homeStopped(DisplayRig& rig)
{
    factorySet(rig, 0, 3);
}

// Switches on record, fill, strobe hold, mute mode, the edited mark, a queued pattern and a muted
// track together, so one frame guards how they share the page.
void homePlaying(DisplayRig& rig)
{
    factorySet(rig, 3, 7);
    auto& engine = rig.host.shared;
    rig.setPlaying(true);
    engine.record = true;
    engine.fill = true;
    engine.strobeHold = true;
    engine.hostPlaying = true;
    engine.tempo = 127.5f;
    rig.surface->muteMode = true;
    rig.host.setEdited(true);
    rig.host.bank.setName(0, "INTRO");
    engine.queuedPattern = 2;
    rig.meters.position = 5.5;
    // The peaks run from 0 to 1 with 0.0005 just above nothing, so the frame covers both ends of
    // the meters. The list has eight entries: with fewer tracks it would not compile, and with
    // more the extra ones would stay at 0.
    const float peaks[kNumTracks] = { 0.0f, 0.0005f, 0.01f, 1.0f, 0.5f, 0.2f, 0.05f, 0.3f };
    for (size_t t = 0; t < (size_t) kNumTracks; ++t)
        rig.meters.peaks[t] = peaks[t];
    rig.setValue(param::track(kTrackPerc, param::mute), 1.0f);
}

// setCurrent is handed the name directly, so no user set has to be saved first; set_long_name does
// save one.
void homeLongName(DisplayRig& rig)
{
    rig.host.setCurrent(8, 0, kLongSetName);
    rig.host.shared.tempo = 96.0f;
    rig.host.bank.setName(4, "BREAKDOWN");
    rig.host.shared.currentPattern = 4;
}

void overlayFill(DisplayRig& rig)
{
    rig.surface->showOverlay("FILL", "");
}

void overlayMuteText(DisplayRig& rig)
{
    rig.surface->showOverlay("MUTE", "the track buttons mute and unmute; FX: all on");
}

// showOverlay is given no track, so showSection is what ties the strip to the stab. The values are
// spread over different heights to tell the controls apart.
void overlayStripTone(DisplayRig& rig)
{
    rig.showSection(kTrackStab, 0);
    rig.setValue(param::track(kTrackStab, param::chtone), 0.0f); // the middle: h 17
    rig.setValue(param::track(kTrackStab, param::length), 0.8f);
    rig.setValue(param::track(kTrackStab, param::duck), 0.3f);
    rig.setValue(param::track(kTrackStab, param::echo), 0.55f);
    rig.setValue(param::track(kTrackStab, param::halle), 0.0f);
    rig.surface->showOverlay("CHANNEL", "", overlay::strip, 0);
}

// Low is raised and high is lowered, so one frame shows both directions away from zero.
void overlayStripMaster(DisplayRig& rig)
{
    rig.showSection(kFxSection, 3);
    rig.setValue(param::mstLow, 4.5f);
    rig.setValue(param::mstHigh, -6.0f);
    rig.setValue(param::mstDrive, 0.4f);
    rig.surface->showOverlay("MASTER", "", overlay::strip, 4);
}

// Shared by both mixer overlays: their frames differ only in the sign and size of the filter value
// and in the last argument of showOverlay, 9 for space and 8 for filter.
void mixerLevels(DisplayRig& rig)
{
    const float levels[kNumTracks] = { 0.8f, 0.62f, 0.0f, 0.0f, 0.5f, 0.7f, 0.45f, 1.0f };
    for (int t = 0; t < kNumTracks; ++t)
        rig.setValue(param::track(t, param::level), levels[t]);
    rig.setValue(param::track(kTrackHat, param::mute), 1.0f); // muted at 0: a frame 2 high
    rig.setValue(param::track(kTrackBass, param::mute), 1.0f);
    rig.setValue(param::mstSpace, 0.35f);
}

void overlayMixerSpace(DisplayRig& rig)
{
    mixerLevels(rig);
    rig.setValue(param::mstFilter, -0.5f);
    rig.surface->showOverlay("MIXER", "", overlay::mixer, 9);
}

void overlayMixerFilter(DisplayRig& rig)
{
    mixerLevels(rig);
    rig.setValue(param::mstFilter, 0.6f);
    rig.surface->showOverlay("MIXER", "", overlay::mixer, 8);
}

// Sets only the time of the press, 99800 ms on the rig's clock. Which step is held is left alone;
// stepKeysTwelve sets heldStep itself.
void holdStep(DisplayRig& rig)
{
    rig.surface->stepPressMs = kNow - 200.0;
}

// pad_beyond_length reuses this set-up but overwrites the press time with -1.0. On this page
// display 5 stands for index 12, the first one past a length of 12, so changing the length or the
// page here breaks that state too.
void stepKeysTwelve(DisplayRig& rig)
{
    rig.setLength(kTrackClap, 12);
    for (int s : { 4, 8, 10, 11 })
        rig.setStep(kTrackClap, s, onStep());
    rig.showSection(kTrackClap, 3); // STEPS 9-12
    holdStep(rig);
    // The held step (index 10) and the playhead (index 9) are neighbours on the same page, so both
    // marks are in the frame without covering each other.
    rig.surface->heldStep = 10;
    rig.setPlaying(true);
    rig.meters.playheads[kTrackClap] = 9;
}

// Velocities 112 and 111 differ by one, so the frame would show a limit between them moving by a
// single value; 127 is the top of the MIDI range.
void stepKeysAccents(DisplayRig& rig)
{
    rig.setStep(kTrackKick, 0, onStep(112));
    rig.setStep(kTrackKick, 1, onStep(111));
    rig.setStep(kTrackKick, 4, onStep(127));
    rig.showSection(kTrackKick, 3); // STEPS 1-8
    holdStep(rig);
}

void stepKeysBassEight(DisplayRig& rig)
{
    rig.setLength(kTrackBass, 8);
    rig.setStep(kTrackBass, 0, onStep(127));
    rig.setStep(kTrackBass, 3, onStep(60, 7));
    rig.showSection(kTrackBass, 3); // STEPS 1-8, the only step page
    holdStep(rig);
}

// The key is held while page 0 is up, where the section shows parameters and not steps.
void stepKeysParameterPage(DisplayRig& rig)
{
    rig.showSection(kTrackHat, 0);
    holdStep(rig);
}

void stepKeysFx(DisplayRig& rig)
{
    rig.showSection(kFxSection, 0);
    holdStep(rig);
}

// The four menu states share every setting and differ only in the cursor, 0, 5, 10 or 15, so a
// difference between their frames comes from the cursor alone.
void menuSettings(DisplayRig& rig, int cursor)
{
    auto& engine = rig.host.shared;
    engine.tempo = 133.0f; // the tempo in use; grv_tempo stays at 128
    engine.followHost = false;
    engine.midiMode = 1;
    rig.host.setHighQualityFlag(false);
    rig.surface->takeover = takeover::pickup;
    rig.surface->mode = Mode::Menu;
    rig.surface->menuCursor = cursor;
}

void saveDialog(DisplayRig& rig, int row)
{
    // A fresh rig has no user sets, so there is no name to look up in that row and one is given
    // outright.
    if (row == SetLibrary::kUserRow)
        rig.host.setCurrent(row, 0, "Night Bus");
    else
        factorySet(rig, row, 5);
    rig.surface->saveChoice = 1;
    rig.surface->mode = Mode::Save;
}

// The current set stays at row 0, index 0 while the browser points elsewhere, so the frame can
// tell the loaded set from the one being looked at.
void browse(DisplayRig& rig, int row, int index)
{
    factorySet(rig, 0, 0);
    rig.surface->mode = Mode::Browse;
    rig.surface->browseCategory = row;
    rig.surface->browseIndex = index;
}

void browseUserThree(DisplayRig& rig)
{
    // The sets must exist before browse points at their row. Index 1 is the middle of the three
    // names, in the order given as well as in alphabetical order.
    rig.addUserSets({ "Basement Tape", "Night Bus", "Rust Belt" });
    browse(rig, SetLibrary::kUserRow, 1);
}

void browseInit(DisplayRig& rig)
{
    rig.host.setCurrent(0, -1, "INIT");
    rig.surface->mode = Mode::Browse;
}

void aboutPage(DisplayRig& rig)
{
    rig.surface->mode = Mode::About;
}

// Each source has its own tempo, 98.25 or 121.5, so the two frames cannot match by accident; both
// have a fraction, so the decimals are drawn as well.
void tempoPage(DisplayRig& rig, bool host)
{
    rig.host.shared.hostPlaying = host;
    rig.host.shared.tempo = host ? 98.25f : 121.5f;
    rig.surface->mode = Mode::Tempo;
}

// ---- Display 0 --------------------------------------------------------------

void sectionSixteen(DisplayRig& rig)
{
    kickPattern(rig, kTrackKick, 16);
    rig.showSection(kTrackKick, 0);
}

// The playhead sits at index 37, which kickPattern leaves off (37 % 4 is 1 and 37 % 7 is 2), right
// before the lit index 38. The playhead is thus drawn over an empty step.
void sectionSixtyFourPlaying(DisplayRig& rig)
{
    kickPattern(rig, kTrackHat, 64);
    rig.showSection(kTrackHat, 1);
    rig.setPlaying(true);
    rig.meters.playheads[kTrackHat] = 37;
}

void sectionStepPage(DisplayRig& rig)
{
    kickPattern(rig, kTrackClap, 16);
    rig.showSection(kTrackClap, 3); // STEPS 9-16
}

// Solo and mute are on together, to pin down how the section display shows a track that has both.
// At length 12 the lit indices are 0, 3, 4, 8 and 10.
void sectionSoloMute(DisplayRig& rig)
{
    kickPattern(rig, kTrackBass, 12);
    rig.setValue(param::track(kTrackBass, param::solo), 1.0f);
    rig.setValue(param::track(kTrackBass, param::mute), 1.0f);
    rig.showSection(kTrackBass, 1);
}

// ---- Parameter pages --------------------------------------------------------

void clapPage(DisplayRig& rig)
{
    rig.showSection(kTrackClap, 0);
}

// No parameter's text is wider than the display (the widest, an out-of-range
// value's, is 118 pixels), but beside a picture one may be: an out-of-range
// tune drops to the small font and is cut.
void longValueBesidePicture(DisplayRig& rig)
{
    rig.showSection(kTrackKick, 0);
    // This works because DisplayRig::setValue stores the number as it is; with clamping the value
    // would be an ordinary short one and the cut would not be seen.
    rig.setValue(param::kickTune, -1.0e20f);
}

// Mute and solo both apply to the kick, whose display 1 is the one drawn; the other tracks keep
// the host's starting values.
void muteModeLevels(DisplayRig& rig)
{
    rig.surface->muteMode = true;
    rig.setValue(param::track(kTrackKick, param::mute), 1.0f);
    rig.setValue(param::track(kTrackKick, param::solo), 1.0f);
}

// ---- Step pads --------------------------------------------------------------

void kickSteps(DisplayRig& rig)
{
    // On this page display n shows step index n - 1. A state that sets index 2 must therefore name
    // display 3, as pad_velocity_pitch does.
    rig.showSection(kTrackKick, 3); // STEPS 1-8
}

void stabSteps(DisplayRig& rig)
{
    rig.showSection(kTrackStab, 3); // STEPS 1-8
}

// Puts pitch, condition, ratchet, nudge and slide on a single step, so the frame shows whether the
// badges still fit beside each other. Index 1 matches display 2 in both states that use this.
void padAllBadges(DisplayRig& rig)
{
    Step s = onStep(100, 3);
    s.cond = 3; // 50%
    s.ratchet = 3;
    s.nudge = -9; // 19% early
    s.slide = true;
    rig.setStep(kTrackStab, 1, s);
    stabSteps(rig);
}

// Uses the bass, with a pitch and a gate, so the pad has a note and a gate length to show; index 1
// is again display 2.
void padSynthNote(DisplayRig& rig)
{
    Step s = onStep(84, 7);
    s.gate = 5; // 3/4
    rig.setStep(kTrackBass, 1, s);
    rig.showSection(kTrackBass, 3);
}

// ---- Sequencer pots ---------------------------------------------------------

void bassSequencer(DisplayRig& rig, int seqPage)
{
    // Every per-step field gets a value worth showing, because one set-up serves all the bass pot
    // states. The page picks which are seen: 0 has velocity, note, condition and ratchet on
    // displays 9 to 12, 1 has nudge, gate and slide on 9 to 11, and 2 has length and rate on 9 and
    // 10.
    Step s = onStep(96, -5);
    s.cond = 7; // 2:2
    s.ratchet = 4;
    s.nudge = 9;
    s.gate = 10; // 2 steps
    s.slide = true;
    rig.setStep(kTrackBass, 5, s);
    rig.setLength(kTrackBass, 24);
    // Written to pattern 0 by number, while setStep writes to the current pattern, so this set-up
    // needs pattern 0 to be the current one.
    rig.host.changeTrack(0, kTrackBass, [](TrackData& d) { d.rate = 3; });
    rig.showSection(kTrackBass, 0);
    // Set after showSection, so these values stand whatever selecting a section does to them. The
    // focus must name the step prepared above, index 5, or the pots would show a plain step.
    rig.surface->seqPage = seqPage;
    rig.surface->focusStep = 5;
}

// ---- Displays 13 and 14 ------------------------------------------------------

void patternsWithNotes(DisplayRig& rig)
{
    // Only the first kick step is lit in each pattern, enough to tell patterns that hold notes
    // from empty ones. Steps are stored packed, hence pack().
    for (int p : { 0, 1, 2, 5, 9 })
        rig.host.changeTrack(p, kTrackKick, [](TrackData& d) { d.steps[0] = onStep().pack(); });
}

void patternNamedPlaying(DisplayRig& rig)
{
    // The notes go in by pattern number, so it does not matter that currentPattern changes
    // afterwards; setStep would follow that change.
    patternsWithNotes(rig);
    rig.host.bank.setName(2, "BREAKDOWN");
    rig.host.shared.currentPattern = 2;
    rig.setPlaying(true);
}

void patternQueued(DisplayRig& rig)
{
    patternNamedPlaying(rig);
    // Index 9 is one of the patterns with notes and differs from the playing one, 2, so both
    // appear in the frame.
    rig.host.shared.queuedPattern = 9;
}

void setEdited(DisplayRig& rig)
{
    factorySet(rig, 5, 11);
    rig.host.setEdited(true);
    rig.host.shared.tempo = 124.0f;
}

// The loaded set is index 11 of row 5 while the browser moved to index 2 only 100 ms ago, so the
// choice is still waiting when the frame is drawn.
void setPending(DisplayRig& rig)
{
    factorySet(rig, 5, 11);
    rig.surface->browseCategory = 5;
    rig.surface->browseIndex = 2;
    rig.surface->browseChangedMs = kNow - 100.0;
}

// INIT goes with index -1, which is no slot in the row, so factorySet with its lookup by index is
// no use here.
void setInit(DisplayRig& rig)
{
    rig.host.setCurrent(0, -1, "INIT");
}

// ---- Sound pictures ---------------------------------------------------------

void bassFilterPage(DisplayRig& rig, float filterType)
{
    // Cutoff and resonance are the same for both filter types, so the two bass pictures differ
    // only through the type.
    rig.showSection(kTrackBass, 1);
    rig.setValue(param::bassFilter, filterType);
    rig.setValue(param::bassCutoff, 700.0f);
    rig.setValue(param::bassReso, 0.7f);
}

void signalShapePage(DisplayRig& rig, float filterMode)
{
    // The table passes 0, 1 and 2 for low-pass, band-pass and high-pass; the fixed cutoff and
    // resonance keep the three curves comparable.
    rig.showSection(kTrackSignal, 1);
    rig.setValue(param::sigMode, filterMode);
    rig.setValue(param::sigCutoff, 1500.0f);
    rig.setValue(param::sigReso, 0.5f);
}

void signalWave(DisplayRig& rig, float fold)
{
    // Index and feedback stay above zero in both states, so the wave is already shaped when fold
    // is 0 and the second state adds folding on top.
    rig.showSection(kTrackSignal, 0);
    rig.setValue(param::sigIndex, 0.45f);
    rig.setValue(param::sigFold, fold);
    rig.setValue(param::sigFeedback, 0.2f);
}

// A name is used three times, as the golden's file name, the key for findDisplayState and the
// gtest case name, so it must be unique and hold only letters, digits and underscores. The set-up
// is a plain function pointer: a lambda here cannot capture, which is why variants write their
// arguments out in the body.
std::vector<DisplayState> makeStates()
{
    return {
        // Main display
        { "home_stopped", 15, homeStopped },
        { "home_playing", 15, homePlaying },
        { "home_long_name", 15, homeLongName },
        { "overlay_fill", 15, overlayFill },
        { "overlay_mute_text", 15, overlayMuteText },
        { "overlay_strip_tone", 15, overlayStripTone },
        { "overlay_strip_master", 15, overlayStripMaster },
        { "overlay_mixer_space", 15, overlayMixerSpace },
        { "overlay_mixer_filter", 15, overlayMixerFilter },
        { "step_keys_twelve", 15, stepKeysTwelve },
        { "step_keys_accents", 15, stepKeysAccents },
        { "step_keys_bass_eight", 15, stepKeysBassEight },
        { "step_keys_parameter_page", 15, stepKeysParameterPage },
        { "step_keys_fx", 15, stepKeysFx },
        { "menu_0", 15, [](DisplayRig& r) { menuSettings(r, 0); } },
        { "menu_5", 15, [](DisplayRig& r) { menuSettings(r, 5); } },
        { "menu_10", 15, [](DisplayRig& r) { menuSettings(r, 10); } },
        { "menu_15", 15, [](DisplayRig& r) { menuSettings(r, 15); } },
        { "save_factory", 15, [](DisplayRig& r) { saveDialog(r, 2); } },
        { "save_user", 15, [](DisplayRig& r) { saveDialog(r, SetLibrary::kUserRow); } },
        { "browse_style_10", 15, [](DisplayRig& r) { browse(r, 2, 10); } },
        { "browse_style_15", 15, [](DisplayRig& r) { browse(r, 2, 15); } },
        { "browse_user_three", 15, browseUserThree },
        { "browse_init", 15, browseInit },
        { "about", 15, aboutPage },
        { "tempo_own", 15, [](DisplayRig& r) { tempoPage(r, false); } },
        { "tempo_host", 15, [](DisplayRig& r) { tempoPage(r, true); } },

        // Display 0
        { "section_sixteen", 0, sectionSixteen },
        { "section_sixty_four_playing", 0, sectionSixtyFourPlaying },
        { "section_step_page", 0, sectionStepPage },
        { "section_solo_mute", 0, sectionSoloMute },
        { "section_fx_on", 0, [](DisplayRig& r) { r.showSection(kFxSection, 0); } },
        { "section_fx_off", 0, [](DisplayRig& r) { r.showSection(kFxSection, 4); } },

        // Parameter pages
        { "param_float", 4, [](DisplayRig& r) { clapPage(r); r.setValue(param::clapTone, 0.37f); } },
        { "param_bipolar_centre", 2, clapPage },
        { "param_bipolar_min", 2, [](DisplayRig& r) { clapPage(r); r.setValue(param::clapTune, -24.0f); } },
        { "param_choice", 1, [](DisplayRig& r) { clapPage(r); r.setValue(param::clapModel, 2.0f); } },
        { "param_bool", 6, [](DisplayRig& r) { r.showSection(kTrackOpen, 0); r.setValue(param::openChoke, 1.0f); } },
        { "param_int", 5, [](DisplayRig& r) { r.showSection(kTrackBass, 0); r.setValue(param::bassOctave, 1.0f); } },
        { "param_empty", 8, [](DisplayRig& r) { r.showSection(kTrackBass, 1); } },
        { "param_long_value_picture", 1, longValueBesidePicture },
        { "param_mute_mode", 1, muteModeLevels },
        { "param_mark", 4,
          [](DisplayRig& r)
          {
              clapPage(r);
              r.setValue(param::clapTone, 61.0f / 127.0f); // 3/127 from the pot
              // Set on the pot directly, which leaves the parameter at 61/127 while the pot stands
              // at 64.
              r.surface->pots[4].raw = 64;
          } },

        // Step pads
        { "pad_beyond_length", 5, [](DisplayRig& r) { stepKeysTwelve(r); r.surface->stepPressMs = -1.0; } },
        { "pad_off_drum", 2, kickSteps },
        { "pad_off_synth", 2, stabSteps },
        { "pad_accent", 1, [](DisplayRig& r) { r.setStep(kTrackKick, 0, onStep(120)); kickSteps(r); } },
        { "pad_velocity_pitch", 3, [](DisplayRig& r) { r.setStep(kTrackKick, 2, onStep(90, 5)); kickSteps(r); } },
        { "pad_synth_note", 2, padSynthNote },
        { "pad_all_badges", 2, padAllBadges },
        { "pad_key_held", 2, [](DisplayRig& r) { padAllBadges(r); holdStep(r); } },
        { "pad_focus_playhead", 4,
          [](DisplayRig& r)
          {
              // Step, focus and playhead all use index 3, the one display 4 shows, so a single pad
              // carries every mark.
              r.setStep(kTrackKick, 3, onStep(75));
              kickSteps(r);
              r.surface->focusStep = 3;
              r.setPlaying(true);
              r.meters.playheads[kTrackKick] = 3;
          } },

        // Sequencer pots
        { "seq_velocity", 9, [](DisplayRig& r) { bassSequencer(r, 0); } },
        { "seq_note", 10, [](DisplayRig& r) { bassSequencer(r, 0); } },
        { "seq_condition", 11, [](DisplayRig& r) { bassSequencer(r, 0); } },
        { "seq_ratchet", 12, [](DisplayRig& r) { bassSequencer(r, 0); } },
        { "seq_nudge", 9, [](DisplayRig& r) { bassSequencer(r, 1); } },
        { "seq_gate", 10, [](DisplayRig& r) { bassSequencer(r, 1); } },
        { "seq_slide", 11, [](DisplayRig& r) { bassSequencer(r, 1); } },
        { "seq_length", 9, [](DisplayRig& r) { bassSequencer(r, 2); } },
        { "seq_rate", 10, [](DisplayRig& r) { bassSequencer(r, 2); } },
        { "seq_empty_drum_slot", 10, [](DisplayRig& r) { r.showSection(kTrackKick, 0); r.surface->seqPage = 1; } },
        { "seq_groove_key", 11, [](DisplayRig& r) { r.showSection(kFxSection, 5); } },

        // Displays 13 and 14
        { "pattern_unnamed_stopped", 13, patternsWithNotes },
        { "pattern_named_playing", 13, patternNamedPlaying },
        { "pattern_queued", 13, patternQueued },
        { "set_edited", 14, setEdited },
        { "set_pending", 14, setPending },
        { "set_init", 14, setInit },
        // A name too wide for the large font: the small one, then cut.
        { "set_long_name", 14,
          [](DisplayRig& r)
          {
              // Saved under the same name that setCurrent is given, so library and host agree.
              r.addUserSets({ kLongSetName });
              r.host.setCurrent(8, 0, kLongSetName);
          } },

        // Sound pictures
        { "picture_kick", 4, [](DisplayRig& r) { r.showSection(kTrackKick, 0); } },
        { "picture_rumble", 1,
          [](DisplayRig& r)
          {
              r.showSection(kTrackKick, 1);
              r.setValue(param::rumAmount, 0.8f);
          } },
        { "picture_bass_acid", 2, [](DisplayRig& r) { bassFilterPage(r, 0.0f); } },
        { "picture_bass_round", 2, [](DisplayRig& r) { bassFilterPage(r, 2.0f); } },
        { "picture_stab_filter", 1, [](DisplayRig& r) { r.showSection(kTrackStab, 1); } },
        { "picture_stab_envelope", 5,
          [](DisplayRig& r)
          {
              r.showSection(kTrackStab, 1);
              r.setValue(param::stabAttack, 0.05f);
              r.setValue(param::stabSustain, 0.5f);
          } },
        { "picture_fm", 2, [](DisplayRig& r) { signalWave(r, 0.0f); } },
        { "picture_fm_fold", 3, [](DisplayRig& r) { signalWave(r, 0.6f); } },
        { "picture_signal_lowpass", 1, [](DisplayRig& r) { signalShapePage(r, 0.0f); } },
        { "picture_signal_bandpass", 1, [](DisplayRig& r) { signalShapePage(r, 1.0f); } },
        { "picture_signal_highpass", 1, [](DisplayRig& r) { signalShapePage(r, 2.0f); } },
        { "picture_signal_envelope", 4,
          [](DisplayRig& r)
          {
              r.showSection(kTrackSignal, 1);
              r.setValue(param::sigSustain, 0.3f);
          } },
        { "picture_hall", 2, [](DisplayRig& r) { r.showSection(kFxSection, 0); } },
        { "picture_echo", 2, [](DisplayRig& r) { r.showSection(kFxSection, 1); } },
        { "picture_duck", 1, [](DisplayRig& r) { r.showSection(kFxSection, 2); } },
    };
}
} // namespace

DisplayRig::DisplayRig()
{
    // The library is one object for the whole process and may still list an earlier rig's sets.
    // The home member is built before this body runs, so the scan already reads the new folder.
    SetLibrary::get().rescanUser(); // this rig's empty user folder
    // The fake ports and the rig share one PortState, which outlives this call through the shared
    // pointer.
    link = std::make_shared<ControllerLink>(std::make_unique<FakePorts>(ports));
    surface = std::make_unique<Surface>(host, link, Surface::FrameThread::manual);
    surface->manualTimeMs = kTime;
    // Audio runs: the surface has seen the engine's block count move, so the
    // pages show the engine's tempo as the tempo in use.
    surface->tempoShown();
    // Has to come after tempoShown(): the count must change between that look and the next one for
    // the engine to pass as running.
    ++host.shared.blocks;
}

void DisplayRig::setStep(int track, int step, const Step& s)
{
    // The mask keeps the index within 64 steps: 64 becomes 0 and -1 becomes 63. The pattern is
    // read at the time of the call, so set currentPattern first when the step belongs to another
    // one.
    host.changeTrack(host.shared.currentPattern.load(), track,
                     [step, &s](TrackData& d) { d.steps[(size_t) (step & 63)] = s.pack(); });
}

void DisplayRig::setLength(int track, int length)
{
    host.setLength(track, length);
}

void DisplayRig::setValue(int index, float value)
{
    // The index is not checked, so it has to be a real parameter index.
    host.values[(size_t) index] = value;
}

void DisplayRig::showSection(int sectionIndex, int pageIndex)
{
    // A page number counts within its section, so the section is chosen first.
    surface->selectSection(sectionIndex);
    surface->selectPage(pageIndex);
}

void DisplayRig::setPlaying(bool on)
{
    // Both copies change together so that host and meters agree. Playheads and position are left
    // alone; a state that wants them sets them in meters.
    host.shared.playing = on;
    meters.playing = on;
}

void DisplayRig::addUserSets(const juce::StringArray& names)
{
    for (const juce::String& name : names)
    {
        Set set = Set::init();
        set.name = name;
        set.category = SetLibrary::kUserRow;
        SetLibrary::get().saveUser(set, {});
    }
    // One scan after the loop is enough, and the next rig's constructor drops these sets from the
    // library again.
    SetLibrary::get().rescanUser();
}

std::unique_ptr<OledCanvas> DisplayRig::draw(int display) const
{
    // The main display is 64 pixels high and the others 32. Each call makes a new canvas that the
    // caller owns, so nothing from an earlier drawing can remain.
    auto canvas = std::make_unique<OledCanvas>(display == Surface::kMainDisplay ? 64 : 32);
    surface->render(display, *canvas, meters);
    return canvas;
}

const std::vector<DisplayState>& displayStates()
{
    // Built on the first call and kept until the program ends, so references to the table and
    // pointers into it stay valid.
    static const std::vector<DisplayState> states = makeStates();
    return states;
}

const DisplayState* findDisplayState(const juce::String& name)
{
    // An exact, case-sensitive search from the top: with a repeated name the first row would win.
    for (const DisplayState& state : displayStates())
        if (name == state.name)
            return &state;
    return nullptr;
}
} // namespace kv::test
