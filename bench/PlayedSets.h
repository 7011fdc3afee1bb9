#pragma once

// The factory sets the processor and plug-in benchmarks play, by program name
// ("<STYLE> - <set>"), each at its densest pattern: the set that costs the
// engine the most, and one at the median of the engine's cost over all sets
// (korvane_perf, high quality, blocks of 64). The plug-in benchmark knows the
// pattern only from here; the processor benchmark checks it against the set.
// Both play the same 32 seconds of a set at 48 kHz under the same transport,
// so their figures for the same arguments compare.

#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

namespace kv::bench
{
inline constexpr double kRate = 48000.0;
inline constexpr double kPlayedSeconds = 32.0;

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

// A host's transport: playing at the set's tempo, moved on by every block.
class PlayingHost final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(bpm);
        info.setIsPlaying(true);
        info.setTimeInSamples(samples);
        info.setPpqPosition(ppq);
        return info;
    }

    void advance(int n) noexcept
    {
        samples += n;
        ppq += n * bpm / (60.0 * kRate);
    }

    // Back to the top, for a run of its own.
    void rewind() noexcept
    {
        samples = 0;
        ppq = 0.0;
    }

    double bpm = 120.0;
    double ppq = 0.0;
    juce::int64 samples = 0;
};

// Registers `run` as benchmark `name` for every played set, block of 16, 64
// and 512 and automation off and on (arguments "set", "block", "auto"), each
// playing kPlayedSeconds.
inline void registerPlayedCases(const char* name, void (*run)(benchmark::State&))
{
    for (int set = 0; set < kNumPlayedSets; ++set)
        for (const int block : { 16, 64, 512 })
            for (const int automation : { 0, 1 })
                benchmark::RegisterBenchmark(name, run)
                    ->ArgNames({ "set", "block", "auto" })
                    ->Args({ set, block, automation })
                    ->Iterations(static_cast<benchmark::IterationCount>(kPlayedSeconds * kRate / block))
                    ->UseManualTime()
                    ->Unit(benchmark::kMicrosecond);
}
} // namespace kv::bench
