#pragma once

// The pieces of the marks stage that are worth checking on their own: where
// tie holes may go, and how much a streak darkens, rusts or pales a pixel.

#include "editor/wall/WallScene.h"

#include <juce_graphics/juce_graphics.h>

namespace kv::wall
{
// The tie-hole candidates of a surface kind, in the order they are tried:
// ties across every second plank, three across each formwork panel in two
// rows, or a regular grid.
std::vector<juce::Point<float>> tieHoleCandidates(int surface, float width, float height,
                                                  const std::vector<Plank>& planks);

// Whether a hole of radius r at (x, y) may go there: its square lies inside
// the wall's height (its sides may cross the left and right edges), clear of
// every covered area, at least 2 units from every recess and clear of every
// groove's band (4 units around it).
bool tieHoleFits(const Layout& layout, float height, float r, float x, float y) noexcept;

// One streak along one pixel row: the terms that depend on the row alone.
class StreakRow
{
public:
    StreakRow(const Streak& streak, float py) noexcept;

    // Whether the row lies strictly between the streak's start and end.
    bool inside() const noexcept { return t > 0.0f && t < 1.0f; }

    // The streak's amount at logical x on this row; 0 outside its length.
    float amount(float px) noexcept;

private:
    const Streak& streak;
    float t;
    float shift = 0;     // how far the meandering centre line lies off x
    float spread = 1;    // the width, widening by 60 % towards the end
    float fadeOut = 0;   // (1 - t)^1.3
    float fadeIn = 0;    // over the first 4 % of the length
    RowFbm<2> texture;
};

// What a streak of a kind and amount does to one pixel: water darkens, rust
// darkens a little and raises the rust tint (never lowers it), lime pales.
void applyStreak(int kind, float amount, float& albedo, uint8_t& rust) noexcept;
} // namespace kv::wall
