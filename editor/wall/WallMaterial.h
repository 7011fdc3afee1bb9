#pragma once

// The small geometric pieces of the materials, apart from the row loop so
// that each can be checked on its own.

#include "editor/wall/WallScene.h"

namespace kv::wall
{
// Formwork panels of 296 x 148 units with seams at x = 296 k - 74 and
// y = 148 k - 22: the panel a point lies in and its distance to the nearest seam.
struct FormworkCell
{
    int column = 0, row = 0;
    float seamDistance = 0;
};
FormworkCell formworkCell(float x, float y) noexcept;

// Concrete cast in lifts 232 units high, lift lines near y = 232 k - 60: the
// nearest line's index and height, and the lift (floor of the position) that
// chooses the tone.
struct PourLift
{
    int nearest = 0; // k, halves away from zero
    float line = 0;  // 232 k - 60
    int lift = 0;    // floor((y + 60) / 232)
};
PourLift pourLift(float y) noexcept;

// One random tone per lift, in [0, 1).
float liftTone(int lift) noexcept;

// The precast panel a point lies in, numbered by the joints left of and above
// it, and its distance to the nearest joint that spans it (10^9 when none does).
struct PrecastCell
{
    int column = 0, row = 0;
    float jointDistance = 1.0e9f;
};
PrecastCell precastCell(const std::vector<Joint>& joints, float x, float y) noexcept;
} // namespace kv::wall
