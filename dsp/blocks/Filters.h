#pragma once

// Trapezoidal (topology-preserving) filters: stable under fast coefficient
// changes, which is why every voice sweeps these rather than biquads.

namespace kv::dsp
{
// One-pole low-pass and its high-pass complement. G = g / (1 + g) with g from prewarp().
struct OnePole
{
    float s = 0.0f;

    static float gain(float g) noexcept { return g / (1.0f + g); }

    float lowpass(float x, float G) noexcept
    {
        const float v = G * (x - s);
        const float y = s + v;
        s = y + v;
        return y;
    }

    float highpass(float x, float G) noexcept { return x - lowpass(x, G); }

    void reset() noexcept { s = 0.0f; }
};

// State-variable filter with damping k (2 = critically damped one pole pair,
// 1.414 Butterworth, towards 0 more resonance).
struct Svf
{
    float ic1 = 0.0f;
    float ic2 = 0.0f;

    struct Out
    {
        float low;
        float band;
        float high;
    };

    Out process(float x, float g, float k) noexcept
    {
        const float a1 = a1For(g, k);
        const float band = a1 * ic1 + g * a1 * (x - ic2);
        const float low = ic2 + g * band;
        ic1 = 2.0f * band - ic1;
        ic2 = 2.0f * low - ic2;
        return { low, band, x - k * band - low };
    }

    float lowpass(float x, float g, float k) noexcept { return process(x, g, k).low; }

    // The coefficients of process() for gain g and damping k; several filters
    // swept alike, or a stretch of samples, can share them. (a1 * ic1 + ga1 *
    // (x - ic2) is process()'s arithmetic, operation for operation.)
    static float a1For(float g, float k) noexcept { return 1.0f / (1.0f + g * (g + k)); }

    float lowpassWith(float x, float g, float a1, float ga1) noexcept
    {
        const float band = a1 * ic1 + ga1 * (x - ic2);
        const float low = ic2 + g * band;
        ic1 = 2.0f * band - ic1;
        ic2 = 2.0f * low - ic2;
        return low;
    }

    void reset() noexcept { ic1 = ic2 = 0.0f; }

    // process()'s coefficients for a stretch at fixed g and k, for
    // processDirect().
    struct Direct
    {
        float g, k, a1, ga1, keep1, twoGa1, twoGga1;

        Direct(float gain, float damping) noexcept
            : g(gain), k(damping), a1(a1For(gain, damping)), ga1(gain * a1), keep1(2.0f * a1 - 1.0f),
              twoGa1(2.0f * ga1), twoGga1(2.0f * (gain * ga1))
        {
        }
    };

    // process() with the states updated straight from the states, as in
    // DirectSvfChain (SvfChain.h): with v = x - ic2, 2 band - ic1 is
    // (2 a1 - 1) ic1 + 2 g a1 v and 2 low - ic2 is (ic2 + 2 g a1 ic1) +
    // 2 g g a1 v, the same coefficients. A state waits on three dependent
    // operations a sample instead of seven, for roundings of its own (a few
    // parts in 10^7 of the signal); the outputs are process()'s arithmetic.
    Out processDirect(float x, const Direct& c) noexcept
    {
        const float v = x - ic2;
        const float band = c.a1 * ic1 + c.ga1 * v;
        const float low = ic2 + c.g * band;
        const float next1 = c.keep1 * ic1 + c.twoGa1 * v;
        ic2 = (ic2 + c.twoGa1 * ic1) + c.twoGga1 * v;
        ic1 = next1;
        return { low, band, x - c.k * band - low };
    }
};

// Transposed direct form II biquad; coefficients normalised by a0.
struct Biquad
{
    struct Coefficients
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    Coefficients c;
    float z1 = 0.0f;
    float z2 = 0.0f;

    float process(float x) noexcept
    {
        const float y = c.b0 * x + z1;
        z1 = c.b1 * x - c.a1 * y + z2;
        z2 = c.b2 * x - c.a2 * y;
        return y;
    }

    void reset() noexcept { z1 = z2 = 0.0f; }

    // Shelves of the Audio EQ Cookbook with shelf slope 1.
    static Coefficients lowShelf(float gainDb, float cornerHz, float sampleRate) noexcept;
    static Coefficients highShelf(float gainDb, float cornerHz, float sampleRate) noexcept;
};
} // namespace kv::dsp
