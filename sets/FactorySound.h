#pragma once

#include "sets/FactoryRandom.h"
#include "sets/Set.h"

// The sound design of a factory set: every sound, effect, master and groove
// value and the channel-strip mix, from the style and the random source.

namespace kv::factory
{
// Writes values into the set being built, each through the catalogue's rules
// (non-finite to default, clamp, whole numbers for non-Float kinds).
struct Kit
{
    Set& target;
    // Values the setter had to change; the generator's own ranges keep this 0.
    int adjusted = 0;

    void set(int index, float value);
};

// Draws a fixed number of values per style (113 to 117) from `rand`.
void sounds(Kit& kit, Style style, Rand& rand);
} // namespace kv::factory
