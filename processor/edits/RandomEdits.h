#pragma once

#include "model/Params.h"
#include "model/pattern/Pattern.h"

#include <juce_core/juce_core.h>

#include <optional>

// The random edits behind the controller's RANDOM and VARY: a new part typical
// of a track's instrument, and small variations of a track's steps or of one
// parameter. Each draws from the given generator in a fixed order, so a seeded
// generator gives the same edit every time.

namespace kv
{
// Replaces the steps of `data` (all 64 emptied first) with a random part for
// instrument `track` (0..7), within the track's length; length and rate stay.
void randomPart(TrackData& data, int track, juce::Random& random);

// Varies the steps within the length of `data`, played by instrument `track`
// (0..4 drums, 5..7 melodic), with chances scaled by `amount`; every step
// within the length is stored again in normalised form, changed or not.
void varySteps(TrackData& data, int track, float amount, juce::Random& random);

// A new plain value for a parameter now at `current`, or nothing when the
// draw leaves it alone (Bool parameters always, without a draw). The result
// is not yet made valid for the parameter.
std::optional<float> variedValue(const ParamInfo& info, float current, float amount, juce::Random& random);
} // namespace kv
