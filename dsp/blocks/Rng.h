#pragma once

#include <cstdint>

namespace kv::dsp
{
// 32-bit xorshift generator: the scheduler's chance source and every voice's
// noise. Plain state, so a copy continues the same sequence.
struct Rng
{
    uint32_t state = 1;

    constexpr explicit Rng(uint32_t seed = 1) noexcept : state(seed) {}

    constexpr uint32_t next() noexcept
    {
        uint32_t x = state;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        state = x;
        return x;
    }

    // [0, 1) from the top 24 bits, so every value is exact in a float.
    float uniform() noexcept { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }

    // [-1, 1)
    float bipolar() noexcept { return 2.0f * uniform() - 1.0f; }

    // A voice's noise seed: the next state with bit 0 forced on, so it is never 0
    // (xorshift stays at 0 forever).
    uint32_t nextSeed() noexcept { return next() | 1u; }
};
} // namespace kv::dsp
