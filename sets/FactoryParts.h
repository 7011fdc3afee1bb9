#pragma once

#include "model/pattern/Pattern.h"
#include "sets/FactoryRandom.h"
#include "sets/Set.h"

#include <algorithm>
#include <array>

// What the generator's stages share: the part set every track generator
// returns and the arrangement that places its slots into the section patterns.
// Each part generator lives in its own file and draws, in its fixed order,
// from the one Rand that buildSet passes along.

namespace kv::factory
{
inline constexpr int kSlotsPerPart = 5;
inline constexpr int kDefaultPartLength = 16;

// Five complete tracks of one track's material, addressed as slots 1..5 (the
// arrangement's codes).
struct PartSet
{
    std::array<TrackData, kSlotsPerPart> slots;

    TrackData& slot(int n) noexcept { return slots[static_cast<size_t>(n - 1)]; }
    const TrackData& slot(int n) const noexcept { return slots[static_cast<size_t>(n - 1)]; }

    // Slots 2..5 become copies of slot 1: the start of every variation, and
    // the content of the slots no arrangement plays.
    void fillFromFirst() noexcept
    {
        for (int n = 2; n <= kSlotsPerPart; ++n)
            slot(n) = slot(1);
    }
};

using PartSets = std::array<PartSet, kNumTracks>;

// Step conditions the generators write, as indices into kCondNames.
namespace cond
{
inline constexpr int always = 0;
inline constexpr int p75 = 2;
inline constexpr int p50 = 3;
inline constexpr int p25 = 4;
inline constexpr int oneOfTwo = 6;
inline constexpr int twoOfTwo = 7;
inline constexpr int oneOfFour = 11;
inline constexpr int threeOfFour = 13;
} // namespace cond

// An on-step with this velocity (and condition); every other field empty.
inline Step hit(int velocity, int condition = cond::always) noexcept
{
    Step step;
    step.on = true;
    step.velocity = velocity;
    step.cond = condition;
    return step;
}

// A melodic on-step: velocity, pitch in semitones, gate as a kGateNames index.
inline Step note(int velocity, int pitch, int gate) noexcept
{
    Step step = hit(velocity);
    step.pitch = pitch;
    step.gate = gate;
    return step;
}

inline void put(TrackData& track, int step, const Step& value) noexcept
{
    track.steps[static_cast<size_t>(step)] = value.pack();
}

inline bool isOn(const TrackData& track, int step) noexcept
{
    return stepIsOn(track.steps[static_cast<size_t>(step)]);
}

inline int playedSteps(const TrackData& track) noexcept
{
    return std::clamp(track.length, 0, kMaxSteps);
}

inline bool hasNotes(const TrackData& track) noexcept
{
    for (int i = 0; i < playedSteps(track); ++i)
        if (isOn(track, i))
            return true;
    return false;
}

// An empty part as long as `source`, at 1/16.
inline TrackData emptyLike(const TrackData& source) noexcept
{
    TrackData track;
    track.length = source.length;
    return track;
}

// The 1st, 3rd, 5th ... notes of `source` within its length, normalised.
inline TrackData everyOtherNote(const TrackData& source) noexcept
{
    TrackData track = emptyLike(source);
    int count = 0;
    for (int i = 0; i < playedSteps(source); ++i)
        if (isOn(source, i) && count++ % 2 == 0)
            put(track, i, Step::fromWord(source.steps[static_cast<size_t>(i)]));
    return track;
}

// For each section (row) and track (column): 0 silence, 1..5 the slot played.
using Arrangement = std::array<std::array<int, kNumTracks>, 8>;

Arrangement arrangementFor(Style style);

// Patterns 0..7 of `set` from the part sets; patterns 8..15 are left alone.
void arrange(Set& set, Style style, const PartSets& parts);

// The part generators, called by buildSet in this order.
PartSet kickParts(Style style, Rand& rand);
PartSet clapParts(Style style, Rand& rand);
PartSet openParts(Style style, Rand& rand);
PartSet hatParts(Style style, Rand& rand, const TrackData& open);
PartSet percParts(Style style, Rand& rand);
PartSet bassParts(Style style, Rand& rand);
PartSet stabParts(Style style, Rand& rand);
PartSet signalParts(Style style, Rand& rand);
} // namespace kv::factory
