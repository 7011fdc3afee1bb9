#pragma once

// The factory sets the processor and plug-in benchmarks play, by program name
// ("<STYLE> - <set>"), each at its densest pattern: the set that costs the
// engine the most, and one at the median of the engine's cost over all sets
// (korvane_perf, high quality, blocks of 64). The plug-in benchmark knows the
// pattern only from here; the processor benchmark checks it against the set.

namespace kv::bench
{
struct PlayedSet
{
    const char* program;
    int pattern;
};

inline constexpr PlayedSet kPlayedSets[] = {
    { "DETROIT - Hi Tech Soul", 6 }, // the densest
    { "ACID - Acid Bath", 6 },       // the median
};
inline constexpr int kNumPlayedSets = static_cast<int>(sizeof kPlayedSets / sizeof kPlayedSets[0]);

// The host parameter the benchmarks move by one step per block when automation
// is on (its catalogue index): the kick's level, swept between these values.
inline constexpr int kAutomatedParam = 0;
inline constexpr float kAutomatedLow = 0.55f;
inline constexpr float kAutomatedHigh = 0.75f;
inline constexpr int kAutomationPeriod = 200; // blocks from low to high and back

// The automated parameter's normalised value in block `b`: a triangle.
inline float automatedValue(long b) noexcept
{
    const long half = kAutomationPeriod / 2;
    const long phase = b % kAutomationPeriod;
    const float t = static_cast<float>(phase < half ? phase : kAutomationPeriod - phase) / static_cast<float>(half);
    return kAutomatedLow + (kAutomatedHigh - kAutomatedLow) * t;
}
} // namespace kv::bench
