#pragma once

#include "dsp/EngineShared.h"
#include "dsp/blocks/Coefficients.h"
#include "dsp/blocks/Filters.h"
#include "dsp/blocks/Reverb.h"
#include "dsp/blocks/WakeGrid.h"
#include "dsp/effects/HalleModulation.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace kv::dsp
{
// The concrete hall: input low-cut, pre-delay, eight early reflections, four
// diffusing allpasses and an eight-line feedback delay network mixed by a
// Hadamard matrix, its line lengths slowly modulated, damped in every loop,
// scaled by the size and decaying in the set time; mid/side width at the end.
class Halle
{
public:
    static constexpr int kLines = HalleModulation::kLines;
    static constexpr int kIdle = 1 << 20; // silence counter of a reverb that has gone quiet

    // Base line lengths in milliseconds at size factor 1.
    static constexpr float kLineMs[kLines] = { 39.7f, 47.3f, 53.9f, 61.1f, 68.3f, 75.7f, 83.9f, 97.1f };

    // Message thread: sizes every line for the rate, then reset().
    void prepare(float sampleRate);
    // Audio thread: clears the lines and states, keeps their sizes.
    void reset() noexcept;

    // Audio thread: reads n samples of the sends and adds the reverb into the
    // returns. Once silent for two seconds, counted in whole cells of its
    // clock, it sleeps: input-free samples are skipped and leave every state
    // as it was.
    void process(const float* sendLeft, const float* sendRight, float* returnLeft, float* returnRight, int n,
                 const Snapshot& s) noexcept;

    // Samples since the reverb last sounded.
    int silence() const noexcept { return quiet.samples; }
    // Silent for two seconds: what the engine's idle rule asks.
    bool isIdle() const noexcept { return quiet.samples >= idleSamples; }

    // Delay of a modulated read, in samples, held inside a line of `length`
    // samples whatever the modulator says.
    static float readDelay(float unmodulated, float modDepth, float sine, int length) noexcept
    {
        return std::clamp(unmodulated + modDepth * (sine + 1.0f), kShortestRead,
                          static_cast<float>(length - kReadMargin));
    }

    int lineLength(int i) const noexcept { return lengths[static_cast<size_t>(i)]; }
    int preDelayMask() const noexcept { return preMask; }
    int earlyMask() const noexcept { return erMask; }
    int allpassLength(int j) const noexcept { return static_cast<int>(diffusers[static_cast<size_t>(j)].line.size()); }
    const HalleModulation& modulation() const noexcept { return mod; }

private:
    // A read needs its sample and the next one, both written before this sample.
    static constexpr int kReadMargin = 2;
    static constexpr float kShortestRead = 2.0f;
    // Samples run together: the eight lines' reads, mix and writes go a group
    // of this many samples at a time.
    static constexpr int kGroup = 8;
    // Each line's first samples are repeated after its end, so a run of
    // kGroup reads (and the sample after each) never wraps: kMirror repeated,
    // room for a kGroup-sample store from any of them.
    static constexpr int kMirror = kGroup;
    static constexpr int kLineTail = kMirror + kGroup - 1;

    // The modulators are pulled back onto the unit circle this often.
    static constexpr int kRenormalisePeriod = 64;

    // What a block's samples share: the knobs turned into coefficients.
    struct Settings;
    Settings settings(const Snapshot& s) noexcept;

    // Audio thread: samples [start, n) of the block; returns the output's peak.
    float run(const Settings& set, const float* sendLeft, const float* sendRight, float* returnLeft,
              float* returnRight, int start, int n) noexcept;

    // Audio thread: `samples` (1 to kGroup; kGroup when Full) samples from
    // offset k0 of the block, the samples `phase` to phase + samples - 1 of
    // their group; raises the kGroup lanes of `peak` to the output's level
    // in them.
    template <bool Full>
    void runGroup(const Settings& set, const float* sendLeft, const float* sendRight, float* returnLeft,
                  float* returnRight, int k0, int samples, int phase, float& zs, float* peak) noexcept;

    float sampleRate = 48000.0f;
    int idleSamples = 96000;
    std::array<std::vector<float>, kLines> lines; // lengths[i] + kLineTail each
    std::array<int, kLines> lengths {};
    std::array<int, kLines> writePos {};
    // One-pole low-pass state of each line's damping (the OnePole recurrence,
    // run on the eight lines at once).
    alignas(32) std::array<float, kLines> damping {};
    HalleModulation mod;
    // Samples run since the last reset, which places the groups and the
    // renormalisation; and the read delays and feedback gains of the current
    // group's first sample.
    int64_t samplesRun = 0;
    WakeGrid grid;      // where an idle reverb wakes and its cells end
    CellSends asleep;   // the sends of the current cell while idle
    CellSilence quiet;  // counted at the end of each cell
    alignas(32) std::array<float, kLines> groupDelay {};
    alignas(32) std::array<float, kLines> groupGain {};

    std::vector<float> preLeft, preRight;
    int preWrite = 0;
    int preMask = 0;

    std::vector<float> early;
    int erWrite = 0;
    int erMask = 0;

    // 0 and 1 diffuse the left channel, 2 and 3 the right.
    std::array<Allpass, 4> diffusers;

    std::array<OnePole, 2> lowCut {};
    std::array<OnePole, 2> outputTone {};

    float smoothedSize = -1.0f;
    float sizeStep = 0.0f; // of the size glide, fixed by the rate
    // The one-pole gains of the low-cut and damping knobs, kept until a knob
    // moves: the three tans cost more than the rest of a block's set-up.
    KeptCoefficient lowCutGain, outputGain, lineDampGain;
};
} // namespace kv::dsp
