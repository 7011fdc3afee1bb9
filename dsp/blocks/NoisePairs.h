#pragma once

#include "dsp/blocks/Lanes.h"
#include "dsp/blocks/Rng.h"

#include <cstdint>

namespace kv::dsp
{
// n samples of two noise generators (a voice's left and right) at once, as
// (a, b) pairs into pairs[0..2n) plus two floats of room after them: each is
// Rng::bipolar() of its generator, in lanes, with the same bits and the same
// states afterwards.
inline void bipolarPairs(Rng& a, Rng& b, float* pairs, int n) noexcept
{
    using U4 = uint32_t __attribute__((vector_size(16)));
    U4 x { a.state, b.state, 1u, 1u };
    for (int i = 0; i < n; ++i)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Below 2^24, so the signed conversion is Rng::uniform's exactly.
        const lanes::F4 u = lanes::toFloat(reinterpret_cast<lanes::I4>(x >> 8)) * (1.0f / 16777216.0f);
        lanes::store(pairs + 2 * i, 2.0f * u - 1.0f);
    }
    a.state = x[0];
    b.state = x[1];
}

// bipolarPairs() one sample at a time, for a loop that uses each pair as it
// is made: next() gives the two generators' Rng::bipolar() in lanes 0 and 1,
// with the same bits; storeTo() gives the generators their states back.
struct BipolarPairStream
{
    using U4 = uint32_t __attribute__((vector_size(16)));
    U4 x;

    BipolarPairStream(const Rng& a, const Rng& b) noexcept : x { a.state, b.state, 1u, 1u } {}

    lanes::F4 next() noexcept
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const lanes::F4 u = lanes::toFloat(reinterpret_cast<lanes::I4>(x >> 8)) * (1.0f / 16777216.0f);
        return 2.0f * u - 1.0f;
    }

    void storeTo(Rng& a, Rng& b) const noexcept
    {
        a.state = x[0];
        b.state = x[1];
    }
};
} // namespace kv::dsp
