#pragma once

#include "sets/FactoryRandom.h"
#include "sets/Set.h"

// The 128 factory sets are generated, not stored: buildSet turns a style and
// an index into a complete set, a pure function of the two, identical on every
// run and platform.

namespace kv::factory
{
inline constexpr int kNumSections = 8;

// The eight section patterns of a factory set, in pattern order.
enum Section
{
    kIntro = 0,
    kGroove,
    kMain,
    kPeak,
    kBreak,
    kBuild,
    kVariant,
    kOutro
};

// The names of patterns 0..7, the sections of a factory set.
static constexpr const char* kPatternNames[kNumSections] = { "INTRO", "GROOVE",  "MAIN",    "PEAK",
                                                             "BREAK", "BUILD",   "VARIANT", "OUTRO" };

// Set names, style-major: kNames[style * 16 + index].
extern const char* const kNames[kNumStyles * kSetsPerStyle];

// Overwrites `set` with the factory set of that style (0..7) and index (0..15).
// The library adds the loudness trim and the factory flag afterwards.
void buildSet(Set& set, Style style, int index);
} // namespace kv::factory
