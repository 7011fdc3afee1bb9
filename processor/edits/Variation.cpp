// Variations by an amount: small random changes to a track's steps or to one
// parameter of a section. An amount of 0 changes nothing.

#include "processor/edits/RandomEdits.h"

#include <algorithm>
#include <cmath>

namespace kv
{
namespace
{
// Intervals a varied melodic step moves by, in semitones.
constexpr int kMoves[] = { -5, -3, -2, 2, 3, 5, 7, 12, -12 };

// Chances per step, each times the amount, as cumulative bounds of one draw:
// below the first the step changes in that way, and so on.
constexpr float kTurnOnChance = 0.06f;   // an empty step starts playing
constexpr float kTurnOffBound = 0.12f;
constexpr float kNudgeValueBound = 0.3f; // velocity (drums) or pitch (melodic)
constexpr float kRatchetBound = 0.36f;
constexpr float kSlideBound = 0.42f;     // melodic only
constexpr float kMoveBound = 0.5f;       // drums only, off the quarter notes

constexpr int kNewStepLowestVelocity = 55; // 55..89
constexpr int kNewStepVelocitySpread = 35;
constexpr int kVelocitySpread = 41;        // -20..+20 around the old velocity
constexpr int kVelocityShift = 20;
constexpr int kLowestVariedVelocity = 30;
constexpr int kMelodicLowestPitch = -24; // a varied melody stays within these
constexpr int kMelodicHighestPitch = 36;

// Parameter variation: chance of a step for Int, of a new choice for Choice,
// and the spread of a Float's move through its range.
constexpr float kIntChance = 0.4f;
constexpr float kChoiceChance = 0.3f;
constexpr double kFloatSpread = 0.5 * 1.15;

bool isMelodic(int track) noexcept
{
    return track >= kTrackBass;
}

int randomMove(juce::Random& random)
{
    return kMoves[random.nextInt(static_cast<int>(std::size(kMoves)))];
}

// The step word at `i`, varied; may also move the hit to a neighbour.
void varyStep(TrackData& data, int i, int length, bool melodic, float amount, juce::Random& random)
{
    Step step = Step::fromWord(data.steps[static_cast<size_t>(i)]);
    const float f = random.nextFloat();

    if (! step.on)
    {
        if (f < kTurnOnChance * amount)
        {
            step.on = true;
            step.velocity = kNewStepLowestVelocity + random.nextInt(kNewStepVelocitySpread);
            if (melodic)
                step.pitch = randomMove(random);
        }
    }
    else if (f < kTurnOffBound * amount)
    {
        step.on = false;
    }
    else if (f < kNudgeValueBound * amount)
    {
        if (melodic)
            step.pitch = std::clamp(step.pitch + randomMove(random), kMelodicLowestPitch, kMelodicHighestPitch);
        else
        {
            const int v = step.velocity + random.nextInt(kVelocitySpread);
            step.velocity = v < kLowestVariedVelocity + kVelocityShift
                                ? kLowestVariedVelocity
                                : std::min(v, 127 + kVelocityShift) - kVelocityShift;
        }
    }
    else if (f < kRatchetBound * amount)
    {
        step.ratchet = step.ratchet == 1 ? 2 : 1;
    }
    else if (melodic && f < kSlideBound * amount)
    {
        step.slide = ! step.slide;
    }
    else if (! melodic && i % 4 != 0 && f < kMoveBound * amount)
    {
        const int neighbour = random.nextBool() ? (i + 1) % length : (i + length - 1) % length;
        uint64_t& target = data.steps[static_cast<size_t>(neighbour)];
        if (! stepIsOn(target))
        {
            target = step.pack(); // on, with this step's fields
            step.on = false;
        }
    }

    data.steps[static_cast<size_t>(i)] = step.pack();
}
} // namespace

void varySteps(TrackData& data, int track, float amount, juce::Random& random)
{
    const int length = std::clamp(data.length, 1, kMaxSteps);
    const bool melodic = isMelodic(std::clamp(track, 0, kNumTracks - 1));
    // A hit moved on to step i + 1 is visited again there.
    for (int i = 0; i < length; ++i)
        varyStep(data, i, length, melodic, amount, random);
}

std::optional<float> variedValue(const ParamInfo& info, float current, float amount, juce::Random& random)
{
    switch (info.kind)
    {
        case Kind::Bool:
            return std::nullopt;
        case Kind::Int:
            if (random.nextFloat() < kIntChance * amount)
                return current + (random.nextBool() ? 1.0f : -1.0f);
            return std::nullopt;
        case Kind::Choice:
            if (random.nextFloat() < kChoiceChance * amount)
                return static_cast<float>(random.nextInt(std::max(1, info.choices.size())));
            return std::nullopt;
        case Kind::Float:
            break;
    }

    const double u = random.nextFloat();
    const double v = random.nextFloat();
    const double w = random.nextFloat();
    const double lo = info.min;
    const double hi = info.max;
    // A logarithmic range is walked in its log mapping; one that does not
    // start above zero has none.
    const bool logarithmic = info.logScale && lo > 0.0;
    double x = 0.0;
    if (hi > lo)
        x = logarithmic ? std::log(std::max(static_cast<double>(current), lo) / lo) / std::log(hi / lo)
                        : (current - lo) / (hi - lo);
    x = std::clamp(x, 0.0, 1.0);
    const double y = std::clamp(x + kFloatSpread * amount * (u + v + w - 1.5), 0.0, 1.0);
    return static_cast<float>(logarithmic ? lo * std::pow(hi / lo, y) : lo + y * (hi - lo));
}
} // namespace kv
