/*
 * Decides whether a step sounds in a given loop and pulls a semitone offset onto a scale row;
 * neither function keeps state of its own, and only the random draw changes anything outside.
 */
#include "dsp/sequencer/StepRules.h"

#include "model/Choices.h"

#include <cstdlib>
#include <initializer_list>

namespace kv::dsp
{
namespace
{
// Probability of conditions 1..5 (90% .. 10%).
constexpr float kConditionOdds[] = { 0.9f, 0.75f, 0.5f, 0.25f, 0.1f };
} // namespace

bool conditionPasses(int cond, int64_t d, bool fillHeld, Rng& rng) noexcept
{
    switch (cond)
    {
        case 0: return true;
        case 1:
        case 2:
        case 3:
        case 4:
        case 5: return rng.uniform() < kConditionOdds[cond - 1];
        // floorMod keeps the remainder non-negative: d = -1 gives 1 here, where % would give -1
        // and match no case.
        case 6: return floorMod(d, 2) == 0;
        case 7: return floorMod(d, 2) == 1;
        case 8: return floorMod(d, 3) == 0;
        case 9: return floorMod(d, 3) == 1;
        case 10: return floorMod(d, 3) == 2;
        case 11: return floorMod(d, 4) == 0;
        case 12: return floorMod(d, 4) == 1;
        case 13: return floorMod(d, 4) == 2;
        case 14: return floorMod(d, 4) == 3;
        case 15: return floorMod(d, 8) == 0;
        case 16: return fillHeld;
        case 17: return ! fillHeld;
        case 18: return d == 0;
        case 19: return d > 0;
        default: return true;
    }
}

int quantiseToScale(int q, int scale) noexcept
{
    if (scale < 0 || scale >= static_cast<int>(std::size(choice::kScaleSteps)))
        return q;
    // Rounding down keeps pc in 0..11 for negative q too: q = -1 gives base -12 and pc 11.
    const int base = 12 * static_cast<int>(floorDiv(q, 12));
    const int pc = q - base;
    const int* row = choice::kScaleSteps[scale];

    int best = 0;
    int bestDistance = 1000;
    for (size_t i = 0; i < std::size(choice::kScaleSteps[0]) && row[i] != choice::kScaleEnd; ++i)
        for (const int candidate : { row[i], row[i] + 12 })
        {
            const int distance = std::abs(candidate - pc);
            // Candidates do not come in rising order, so ties need the explicit check: with 0 and
            // 10 in the row and pc 11, 12 is tried before 10, both at distance 1, and 10 wins.
            if (distance < bestDistance || (distance == bestDistance && candidate < best))
            {
                best = candidate;
                bestDistance = distance;
            }
        }
    return base + best;
}
} // namespace kv::dsp
