#pragma once

#include "dsp/blocks/Filters.h"

#include <limits>

namespace kv::dsp
{
// One knob from low-pass through bypass to high-pass: the channel tone (two
// poles) and the master DJ filter (four poles, resonant). Amounts within
// +-0.02 of the centre fade the filter out and then bypass it at no cost.
class TiltFilter
{
public:
    TiltFilter() noexcept { prepare(sampleRate); }
    void prepare(float sampleRate) noexcept;

    // In place on both channels. amount -1..1 (negative low-pass, positive
    // high-pass), resonance 0..1 (four poles only).
    void process(float* left, float* right, int n, float amount, float resonance, bool fourPole) noexcept;

    // Whether process() with this amount leaves the buffers untouched.
    bool bypasses(float amount) const noexcept;

    bool isHighPass() const noexcept { return highPass; }
    float wetMix() const noexcept { return mix; }
    float damping() const noexcept { return k; }

    // The corner the knob asks for, in Hz (before the rate's limits).
    static float cornerHz(float amount, bool highPassMode) noexcept;

private:
    float sampleRate = 48000.0f;
    // The smoothers' steps at this rate, and the integrator gain last worked
    // out with the knob and mode it was for: the powers and the tangent of
    // a corner cost more than many samples of the filter (NaN: none yet).
    float cornerStep = 0.0f;
    float mixStep = 0.0f;
    float targetAmount = std::numeric_limits<float>::quiet_NaN();
    bool targetHighPass = false;
    float gTargetHeld = 0.0f;
    Svf firstLeft, firstRight, secondLeft, secondRight;
    float g = -1.0f; // smoothed integrator gain; below 0 until first use
    float mix = 0.0f;
    float k = 1.414f;
    bool highPass = false;
};
} // namespace kv::dsp
