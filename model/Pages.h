#pragma once

#include <vector>

// The pages the controller and its on-screen twin show for each section: the
// eight tracks (sections 0..7, in track order) and the effects section FX (8).
// A fixed page puts eight catalogue parameters on the page pots and one on the
// ON / OFF button; a sequencer page puts four step, track or parameter fields
// on pots 9..12. Both tables are constant and built on first use.

namespace kv
{
inline constexpr int kPagePots = 8;
inline constexpr int kSeqSlots = 4;
inline constexpr int kFxSection = 8;

// One fixed parameter page.
struct PageDef
{
    const char* name = "";  // short page name drawn on display 0: "KICK", "CHANNEL"
    const char* title = ""; // the longer description line
    int kind = 0;           // 0, a parameter page (the surface adds its own step pages, kind 1)
    int potParams[kPagePots] = { -1, -1, -1, -1, -1, -1, -1, -1 }; // catalogue index per pot, -1 none
    int toggle = -1;           // catalogue index switched by the ON / OFF button, -1 none
    bool toggleIsMute = false; // the toggle is the track's mute (every track page)
    int firstStep = 0;         // first step shown by a step page; 0 for every fixed page
};

// What a sequencer slot edits. The step fields share their codes with the
// surface's step-field targets.
namespace slot
{
enum Kind : int
{
    none = 0,
    velocity = 1,
    pitch = 2,
    condition = 3,
    ratchet = 4,
    nudge = 5,
    gate = 6,
    slide = 7,
    length = 8, // the track's length
    rate = 9,   // the track's rate
    parameter = 10
};
} // namespace slot

// One sequencer (step-detail) page.
struct SeqPage
{
    struct Slot
    {
        int kind = slot::none;
        int param = -1;        // catalogue index for slot::parameter, otherwise -1
        const char* label = ""; // the pot's label, "" for an empty slot
    };

    const char* name = ""; // "STEP", "TIMING", "PATTERN", "EUCLID", "GROOVE", "LIVE"
    Slot slots[kSeqSlots];
};

// The fixed pages of a section (clamped to 0..8); never empty. Any thread.
const std::vector<PageDef>& fixedPages(int section);

// The sequencer pages of a section (clamped to 0..8): four per track, two for FX. Any thread.
const std::vector<SeqPage>& seqPages(int section);
} // namespace kv
