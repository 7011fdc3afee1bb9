#pragma once

#include "dsp/Engine.h"
#include "model/pattern/Pattern.h"
#include "sets/Set.h"

#include <algorithm>
#include <memory>
#include <vector>

// Plays one set on a bare engine, as the processor would after loading it:
// the set's values as the snapshot, its 16 patterns in the bank, the engine's
// own transport running. Shared by the performance tools and the long-running
// tests.

namespace kv::bench
{
// Steps that sound per beat in one pattern, summed over the tracks: how busy
// the pattern keeps the voices.
inline double stepsPerBeat(const PatternData& pattern)
{
    double total = 0.0;
    for (const TrackData& track : pattern.tracks)
    {
        const int length = std::clamp(track.length, 1, kMaxSteps);
        int on = 0;
        for (int i = 0; i < length; ++i)
            on += Step::fromWord(track.steps[static_cast<size_t>(i)]).on ? 1 : 0;
        total += on * kRateStepsPerBeat[std::clamp(track.rate, 0, kNumRates - 1)] / static_cast<double>(length);
    }
    return total;
}

// The pattern of `set` with the most steps per beat.
inline int densestPattern(const Set& set)
{
    int best = 0;
    double bestDensity = -1.0;
    for (int p = 0; p < kNumPatterns; ++p)
    {
        const double density = stepsPerBeat(set.patterns[static_cast<size_t>(p)]);
        if (density > bestDensity)
        {
            best = p;
            bestDensity = density;
        }
    }
    return best;
}

struct SetPlayer
{
    std::unique_ptr<dsp::Engine> engine = std::make_unique<dsp::Engine>();
    std::unique_ptr<PatternBank> bank = std::make_unique<PatternBank>();
    Snapshot snapshot;
    std::vector<float> left, right;
    juce::MidiBuffer midi;
    int block = 512;

    // Prepares the engine and starts `pattern` of `set` playing from the top.
    void start(const Set& set, int pattern, double sampleRate, int blockSize, bool highQuality)
    {
        block = blockSize;
        engine->prepare(sampleRate, blockSize, highQuality);
        left.assign(static_cast<size_t>(blockSize), 0.0f);
        right.assign(static_cast<size_t>(blockSize), 0.0f);
        midi.ensureSize(4096);
        std::copy(set.values.begin(), set.values.end(), snapshot.values.begin());
        bank->clearAll();
        for (int p = 0; p < kNumPatterns; ++p)
            bank->setPattern(p, set.patterns[static_cast<size_t>(p)]);
        engine->shared.followHost.store(false);
        engine->shared.currentPattern.store(pattern);
        engine->shared.queuedPattern.store(-1);
        engine->shared.playRequest.store(true);
    }

    // One block of the engine's own clock, MIDI from `midi` (cleared after),
    // with denormals flushed as the processor's audio callback has them.
    void renderBlock() noexcept
    {
        const juce::ScopedNoDenormals noDenormals;
        engine->process(left.data(), right.data(), block, midi, snapshot, {}, *bank);
        midi.clear();
    }

    // Samples in `bars` bars of four beats at the set's tempo.
    int samplesInBars(double bars) const noexcept
    {
        const double bpm = std::clamp(static_cast<double>(snapshot.values[param::grvTempo]), 20.0, 300.0);
        return static_cast<int>(bars * 4.0 * 60.0 / bpm * engine->getSampleRate());
    }
};
} // namespace kv::bench
