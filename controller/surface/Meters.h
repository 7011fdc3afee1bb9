#pragma once

#include "dsp/EngineShared.h"
#include "model/Vocabulary.h"

#include <array>

namespace kv
{
// The frame thread's copy of what the engine publishes for the displays:
// playheads, trigger counters, transport and position every 60 ms, track
// peaks every 120 ms. Sampling at these steady rates, rather than on every
// frame, keeps the numbers and bars on the displays from flickering. Drawing
// reads this copy, never the engine's atomics. Frame thread only.
struct Meters
{
    static constexpr double kFastMs = 60.0;
    static constexpr double kSlowMs = 120.0;

    Meters() noexcept { playheads.fill(-1); }

    // Takes a copy when it is due at time `now` (milliseconds).
    void update(const dsp::EngineShared& engine, double now) noexcept;

    std::array<float, kNumTracks> peaks {};
    std::array<int, kNumTracks> playheads {}; // step each track plays, -1 while stopped
    std::array<int, kNumTracks> hits {};      // trigger counters
    bool playing = false;
    double position = 0.0; // song position in beats
    double fastMs = 0.0;   // times of the last 60 ms and 120 ms copies
    double slowMs = 0.0;
};
} // namespace kv
