#pragma once

#include "model/Pattern.h"
#include "sets/FactoryRandom.h"
#include "sets/Set.h"

#include <array>

// What the generator's stages share: the part set every track generator
// returns and the arrangement that places its slots into the section patterns.
// Each part generator lives in its own file and draws, in its fixed order,
// from the one Rand that buildSet passes along.

namespace kv::factory
{
inline constexpr int kSlotsPerPart = 5;

// Five complete tracks of one track's material, addressed as slots 1..5 (the
// arrangement's codes).
struct PartSet
{
    std::array<TrackData, kSlotsPerPart> slots;

    TrackData& slot(int n) noexcept { return slots[static_cast<size_t>(n - 1)]; }
    const TrackData& slot(int n) const noexcept { return slots[static_cast<size_t>(n - 1)]; }

    // Every slot a copy of slot 1, for the slots a generator never fills itself.
    void fillFromFirst() noexcept
    {
        for (int n = 2; n <= kSlotsPerPart; ++n)
            slot(n) = slot(1);
    }
};

using PartSets = std::array<PartSet, kNumTracks>;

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
