#pragma once

#include <algorithm>

namespace kv
{
// The editor's frame timer arithmetic: the seconds each tick advances the
// animation by, and whether the heavier refresh of the panel runs on it.
// Message thread.
struct FrameClock
{
    // The panel's refresh rate; the timer itself ticks every 16 ms (every 32 ms,
    // about this rate, while the window is still).
    static constexpr float kRefreshSeconds = 1.0f / 31.0f;
    // A stalled message thread resumes its animation instead of jumping.
    static constexpr float kMinStep = 0.001f;
    static constexpr float kMaxStep = 0.1f;

    struct Tick
    {
        float dt = 0.0f;      // seconds to advance the animation by
        bool refresh = false; // the panel refreshes on this tick
    };

    // `nowMs`: the high-resolution millisecond counter at this tick.
    Tick tick(double nowMs) noexcept
    {
        Tick t;
        t.dt = std::clamp(static_cast<float>((nowMs - lastTickMs) / 1000.0), kMinStep, kMaxStep);
        lastTickMs = nowMs;
        sinceRefresh += t.dt;
        if (sinceRefresh >= kRefreshSeconds)
        {
            t.refresh = true;
            // The remainder is kept (within one period), so 16 ms ticks give
            // about 31 refreshes a second and not one on every third tick;
            // after a stall it does not pile up into a run of refreshes.
            sinceRefresh = std::min(sinceRefresh - kRefreshSeconds, kRefreshSeconds * 0.999f);
        }
        return t;
    }

    double lastTickMs = 0.0;
    float sinceRefresh = 0.0f;
};
} // namespace kv
