#pragma once

#include "dsp/EngineShared.h"
#include "dsp/blocks/Filters.h"
#include "dsp/blocks/Saturation.h"

#include <array>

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

    void prepare(float sampleRate) noexcept;
    void process(float* left, float* right, int n, const Snapshot& s) noexcept;

    float limiterGain() const noexcept { return gain; }
    float glueGain() const noexcept { return glue; }

private:
    void updateShelves(const Snapshot& s) noexcept;

    float sampleRate = 48000.0f;
    Biquad lowLeft, lowRight, highLeft, highRight;
    float cachedLow = 99.0f;  // dB; 99 forces the first computation
    float cachedHigh = 99.0f;
    AdaaTanh driveLeft, driveRight;
    float glueEnvelope = 0.0f;
    float glue = 1.0f;
    std::array<float, kLookAhead> delayLeft {};
    std::array<float, kLookAhead> delayRight {};
    std::array<float, kLookAhead> peaks {};
    int index = 0;
    float windowPeak = 0.0f; // the largest entry of peaks
    float gain = 1.0f;
    float dcLeft = 0.0f;
    float dcRight = 0.0f;
};
} // namespace kv::dsp
