#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

// Conversions from physical quantities to per-sample coefficients, shared by
// every voice and effect.

namespace kv::dsp
{
inline constexpr float kPi = 3.14159265358979f;

// ln(1000): an exponential decay by this many nepers falls by 60 dB.
inline constexpr float kSixtyDbNepers = 6.9078f;

// Per-sample multiplier of an exponential decay that falls 60 dB in `seconds`.
inline float decayPerSample(float seconds, float sampleRate) noexcept
{
    return std::exp(-kSixtyDbNepers / std::max(seconds * sampleRate, 1.0f));
}

// Per-sample coefficient of a one-pole smoother or follower with time constant `seconds`.
inline float timeConstantPerSample(float seconds, float sampleRate) noexcept
{
    return std::exp(-1.0f / std::max(seconds * sampleRate, 1.0f));
}

// Amount to move towards a target per sample for a smoother of time constant
// `seconds` (1 - timeConstantPerSample).
inline float smoothingStep(float seconds, float sampleRate) noexcept
{
    return 1.0f - timeConstantPerSample(seconds, sampleRate);
}

// Pre-warped integrator gain g = tan(pi fc / fs) of a trapezoidal filter, with
// the corner held between a floor in Hz and a ceiling as a fraction of the rate.
inline float prewarp(float cornerHz, float sampleRate, float floorHz = 5.0f, float ceilingFraction = 0.48f) noexcept
{
    const float fc = std::clamp(cornerHz, floorHz, ceilingFraction * sampleRate);
    return std::tan(kPi * fc / sampleRate);
}

// Gain of a note velocity 0..1: a slightly expanding curve so soft notes fall
// away faster than linear.
inline float velocityGain(float velocity) noexcept
{
    return velocity <= 0.0f ? 0.0f : std::pow(std::min(velocity, 1.0f), 1.2f);
}

// A coefficient and the knob value it was worked out from: the library call
// is made again only when the value moves (the same bits either way), for
// set-up that every block repeats while the knob rests.
struct KeptCoefficient
{
    float from = std::numeric_limits<float>::quiet_NaN(); // NaN equals nothing: the first call computes
    float value = 0.0f;

    template <typename F>
    float operator()(float x, F&& f) noexcept
    {
        if (! (x == from))
        {
            from = x;
            value = f(x);
        }
        return value;
    }
};
} // namespace kv::dsp
