/*
 * Turns catalogue indexes into the pages of each section, with one table for the parameter pages
 * and one for the sequencer pages. Small helpers make single pages and slots, two builders arrange
 * them by section number, and the two public getters clamp the section and return a reference into
 * a table kept for the rest of the run. Many pages name only their first parameter and take the
 * ones after it, so they depend on the order in which Params.cpp adds its entries.
 */
#include "model/Pages.h"

#include "model/Params.h"
#include "model/Vocabulary.h"

#include <algorithm>
#include <array>

namespace kv
{
namespace
{
using Pots = std::array<int, kPagePots>;

// Binds the button to the track's own mute and sets toggleIsMute with it, so the two cannot
// disagree on a track page.
PageDef trackPage(int track, const char* name, const char* title, const Pots& pots)
{
    PageDef page;
    page.name = name;
    page.title = title;
    std::copy(pots.begin(), pots.end(), page.potParams);
    page.toggle = param::track(track, param::mute);
    page.toggleIsMute = true;
    return page;
}

// Leaves toggleIsMute false; a toggle of -1 gives a page whose button switches nothing.
PageDef fxPage(const char* name, const char* title, const Pots& pots, int toggle)
{
    PageDef page;
    page.name = name;
    page.title = title;
    std::copy(pots.begin(), pots.end(), page.potParams);
    page.toggle = toggle;
    return page;
}

// Eight consecutive catalogue entries from `first`, the usual sound page.
Pots run(int first, int count = kPagePots)
{
    Pots pots;
    // Pots past `count` keep -1, the mark for no parameter. `count` must not exceed kPagePots, or
    // the loop writes beyond the array.
    pots.fill(-1);
    for (int i = 0; i < count; ++i)
        pots[(size_t) i] = first + i;
    return pots;
}

// The pots are listed one by one because the track block holds mute and solo between pan and tone,
// which a consecutive run would put on pots.
PageDef channelPage(int t)
{
    using namespace param;
    return trackPage(t, "CHANNEL", "Channel: level, pan, tone, length, sends",
                     { track(t, level), track(t, pan), track(t, chtone), track(t, length), track(t, duck),
                       track(t, echo), track(t, halle), track(t, swing) });
}

std::array<std::vector<PageDef>, kNumSections> buildFixedPages()
{
    using namespace param;
    std::array<std::vector<PageDef>, kNumSections> pages;

    // The rumble has six entries; a full run of eight would go on into the clap's first two.
    pages[kTrackKick] = { trackPage(kTrackKick, "KICK", "Kick", run(kickTune)),
                          trackPage(kTrackKick, "RUMBLE", "Rumble: the kick through a dark room, ducked by the kick",
                                    run(rumAmount, 6)),
                          channelPage(kTrackKick) };
    pages[kTrackClap] = { trackPage(kTrackClap, "CLAP", "Clap, snare, rim, snap", run(clapModel)),
                          channelPage(kTrackClap) };
    pages[kTrackHat] = { trackPage(kTrackHat, "HAT", "Closed hat", run(hatModel)), channelPage(kTrackHat) };
    pages[kTrackOpen] = { trackPage(kTrackOpen, "OPEN", "Open hat, ride, crash, shaker", run(openModel)),
                          channelPage(kTrackOpen) };
    pages[kTrackPerc] = { trackPage(kTrackPerc, "PERC", "Percussion", run(percModel)), channelPage(kTrackPerc) };
    // The filter page stops at seven, since the eighth entry from bassFilter is already the stab's
    // chord.
    pages[kTrackBass] = { trackPage(kTrackBass, "BASS", "Bass: oscillators", run(bassWave)),
                          trackPage(kTrackBass, "FILTER", "Bass: filter, envelope, accent", run(bassFilter, 7)),
                          channelPage(kTrackBass) };
    pages[kTrackStab] = { trackPage(kTrackStab, "STAB", "Stab: chord and oscillators", run(stabChord)),
                          trackPage(kTrackStab, "SHAPE", "Stab: filter and envelopes", run(stabCutoff)),
                          channelPage(kTrackStab) };
    pages[kTrackSignal] = { trackPage(kTrackSignal, "SIGNAL", "Signal: FM and folding", run(sigRatio)),
                            trackPage(kTrackSignal, "SHAPE", "Signal: filter and envelopes", run(sigMode)),
                            channelPage(kTrackSignal) };
    // The hall and echo runs start just after their on switches, which become the toggles. Their
    // return and duck entries lie beyond the eight pots, so the DUCK page collects them, as STROBE
    // does with the master volume.
    pages[kFxSection] = {
        fxPage("HALLE", "Halle: the concrete hall", run(halSize), halOn),
        fxPage("ECHO", "Echo: tape delay", run(echDiv), echOn),
        fxPage("DUCK", "Duck: the kick's sidechain, and the returns",
               { duckDepth, duckAttack, duckRelease, duckCurve, halDuck, echDuck, halReturn, echReturn }, -1),
        fxPage("MASTER", "Master", run(mstFilter), -1),
        fxPage("STROBE", "Strobe and output", { strMode, strRate, strDepth, mstVolume, -1, -1, -1, -1 }, strOn),
        fxPage("GROOVE", "Groove: tempo, swing, key", run(grvTempo, 5), -1),
    };
    return pages;
}

SeqPage::Slot field(int kind, const char* label)
{
    return { kind, -1, label };
}

// Only this kind of slot carries a catalogue index; the ones made by field() keep -1.
SeqPage::Slot parameter(int index, const char* label)
{
    return { slot::parameter, index, label };
}

const SeqPage::Slot kEmpty {};

std::array<std::vector<SeqPage>, kNumSections> buildSeqPages()
{
    using namespace param;
    std::array<std::vector<SeqPage>, kNumSections> pages;

    for (int t = 0; t < kNumTracks; ++t)
    {
        // The bass and the tracks after it count as synths: their pitch slot reads NOTE and they
        // gain gate and slide. The slot kind stays slot::pitch in both cases.
        const bool synth = t >= kTrackBass;
        pages[(size_t) t] = {
            { "STEP",
              { field(slot::velocity, "VELOCITY"), field(slot::pitch, synth ? "NOTE" : "PITCH"),
                field(slot::condition, "CONDITION"), field(slot::ratchet, "RATCHET") } },
            // Drum voices have no note length or glide, so their timing page holds the nudge only.
            { "TIMING",
              { field(slot::nudge, "NUDGE"), synth ? field(slot::gate, "GATE") : kEmpty,
                synth ? field(slot::slide, "SLIDE") : kEmpty, kEmpty } },
            { "PATTERN",
              { field(slot::length, "LENGTH"), field(slot::rate, "RATE"), parameter(track(t, shift), "SHIFT"),
                parameter(track(t, swing), "SWING") } },
            { "EUCLID",
              { parameter(track(t, pulses), "PULSES"), parameter(track(t, rotate), "ROTATE"),
                parameter(track(t, accents), "ACCENTS"), parameter(track(t, chance), "CHANCE") } },
        };
    }
    // The slot labelled STROBE edits the strobe's rate, not its on switch.
    pages[kFxSection] = {
        { "GROOVE",
          { parameter(grvTempo, "TEMPO"), parameter(grvSwing, "SWING"), parameter(grvRoot, "KEY"),
            parameter(grvScale, "SCALE") } },
        { "LIVE",
          { parameter(mstFilter, "FILTER"), parameter(mstFilterres, "RES"), parameter(mstSpace, "SPACE"),
            parameter(strRate, "STROBE") } },
    };
    return pages;
}

// An out-of-range section lands on the nearest one: -1 gives 0 and 9 gives 8.
size_t sectionIndex(int section)
{
    return (size_t) std::clamp(section, 0, kNumSections - 1);
}
} // namespace

const std::vector<PageDef>& fixedPages(int section)
{
    // The language runs this initialiser once even when threads arrive together, and the table is
    // only read afterwards, so the returned reference needs no lock.
    static const auto pages = buildFixedPages();
    return pages[sectionIndex(section)];
}

const std::vector<SeqPage>& seqPages(int section)
{
    static const auto pages = buildSeqPages();
    return pages[sectionIndex(section)];
}
} // namespace kv
