#pragma once

#include "dsp/blocks/Lanes.h"

// Band-limited waveform pieces, for one phase and for four in lanes.

namespace kv::dsp
{
// PolyBLEP residual for a phase t in [0, 1) that advances by dt per sample:
// subtracting it from a naive saw rounds off the step at the wrap over one
// sample on each side, which removes most of the aliasing.
inline float polyBlep(float t, float dt) noexcept
{
    if (t < dt)
    {
        const float u = t / dt;
        return 2.0f * u - u * u - 1.0f;
    }
    if (t > 1.0f - dt)
    {
        const float u = (t - 1.0f) / dt;
        return u * u + 2.0f * u + 1.0f;
    }
    return 0.0f;
}

inline float blepSaw(float t, float dt) noexcept
{
    return 2.0f * t - 1.0f - polyBlep(t, dt);
}

inline float blepSquare(float t, float dt) noexcept
{
    float half = t + 0.5f;
    if (half >= 1.0f)
        half -= 1.0f;
    return (t < 0.5f ? 1.0f : -1.0f) + polyBlep(t, dt) - polyBlep(half, dt);
}

// The same in lanes, for increments below one half (every oscillator here
// stays below Nyquist): each lane takes the branch the scalar code would, with
// the same arithmetic, so the bits are the same. Both edges share one
// division: near the wrap t - 1 is the numerator, near the start t - 0.
inline lanes::F4 polyBlep(lanes::F4 t, lanes::F4 dt) noexcept
{
    using lanes::F4;
    using lanes::splat;
    const lanes::I4 start = t < dt;
    const lanes::I4 end = t > 1.0f - dt;
    const F4 u = (t - lanes::select(end, splat(1.0f), splat(0.0f))) / dt;
    const F4 rising = 2.0f * u - u * u - 1.0f;
    const F4 falling = u * u + 2.0f * u + 1.0f;
    return lanes::select(start, rising, lanes::select(end, falling, splat(0.0f)));
}

// A phase in [0, 1) moved on by dt and wrapped once.
inline lanes::F4 advancePhase(lanes::F4 p, lanes::F4 dt) noexcept
{
    p += dt;
    return lanes::select(p >= 1.0f, p - 1.0f, p);
}

inline lanes::F4 blepSquare(lanes::F4 t, lanes::F4 dt) noexcept
{
    using lanes::splat;
    const lanes::F4 half = advancePhase(t, splat(0.5f));
    return lanes::select(t < 0.5f, splat(1.0f), splat(-1.0f)) + polyBlep(t, dt) - polyBlep(half, dt);
}
} // namespace kv::dsp
