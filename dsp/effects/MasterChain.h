#pragma once

#include "dsp/EngineShared.h"
#include "dsp/blocks/Coefficients.h"
#include "dsp/blocks/Filters.h"
#include "dsp/blocks/Saturation.h"

#include <array>
#include <limits>

namespace kv::dsp
{
// From the mix to the output, after the DJ filter and the strobe: DC blocker,
// shelves, drive, glue compressor, width, volume, look-ahead limiter and the
// final clip. In place on both channels.
class MasterChain
{
public:
    // The limiter's window; each sample leaves it this many samples minus one later.
    static constexpr int kLookAhead = 64;
    static constexpr float kCeiling = 0.966f;
    // The chain runs in stretches of this many samples (see process()):
    // short enough that the filters and the glue overlap for most of a block.
    static constexpr int kStretch = 16;

    void prepare(float sampleRate) noexcept;
    void process(float* left, float* right, int n, const Snapshot& s) noexcept;

    float limiterGain() const noexcept { return gain; }
    float glueGain() const noexcept { return glue; }

private:
    // The per-block values of the width and the volume, and the limiter's
    // steps (one minus each time constant).
    struct Dynamics
    {
        float width, volume;
        float limiterAttackStep, limiterReleaseStep;
    };

    void updateShelves(const Snapshot& s) noexcept;
    // The glue's gains (times its make-up), the width, the volume and the
    // limiter over m samples that end at or before the end of the
    // limiter's ring.
    template <bool Width>
    void limitRun(float* left, float* right, const float* gains, int m, const Dynamics& d) noexcept;

    float sampleRate = 48000.0f;
    // What the chain works out from the rate, and from the glue and volume
    // knobs until they move: a library power or exponential costs more
    // than several samples of the chain. (NaN: none yet.)
    struct Rated
    {
        float dcC = 0.0f, glueAttack = 0.0f, glueRelease = 0.0f, limiterAttack = 0.0f, limiterRelease = 0.0f;
    };
    struct GlueLaw
    {
        float amount = std::numeric_limits<float>::quiet_NaN();
        float threshold = 1.0f, exponent = 0.0f, makeUp = 1.0f;
    };
    Rated rated;
    GlueLaw glueLaw;
    KeptCoefficient volumeGain; // from the volume knob's dB
    Biquad lowLeft, lowRight, highLeft, highRight;
    float cachedLow = 99.0f;  // dB; 99 forces the first computation
    float cachedHigh = 99.0f;
    AdaaTanh driveLeft, driveRight;
    float glueEnvelope = 0.0f;
    float glue = 1.0f;
    // The limiter's delay: a ring of kLookAhead slots and a copy of the first.
    std::array<float, kLookAhead + 1> delayLeft {};
    std::array<float, kLookAhead + 1> delayRight {};
    // The limiter's window is the ring's last turn: its largest entry is the
    // larger of the largest written in this turn so far (lapPeak) and the
    // largest of the previous turn's entries not yet overwritten
    // (laterPeaks[index + 1], worked out as the turn begins; the last is 0).
    std::array<float, kLookAhead> peaks {};
    std::array<float, kLookAhead + 1> laterPeaks {};
    float lapPeak = 0.0f;
    int index = 0;
    float gain = 1.0f;
    float dcLeft = 0.0f;
    float dcRight = 0.0f;
};
} // namespace kv::dsp
