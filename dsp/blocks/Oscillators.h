#pragma once

// Band-limited waveform pieces.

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
} // namespace kv::dsp
