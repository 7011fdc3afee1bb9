#pragma once

#include "dsp/blocks/Lanes.h"

#include <algorithm>
#include <vector>

// Pieces of delay networks: Schroeder allpasses and orthogonal Hadamard mixes.

namespace kv::dsp
{
// Schroeder allpass on its own delay line: y = buf - g x; buf = x + g y.
struct Allpass
{
    std::vector<float> line;
    int index = 0;

    // Message thread: sizes the line, at least minimum samples and never
    // under four (process4 needs that).
    void prepare(int length, int minimum = 4)
    {
        line.assign(static_cast<size_t>(std::max({ length, minimum, 4 })), 0.0f);
        index = 0;
    }

    void reset() noexcept
    {
        std::fill(line.begin(), line.end(), 0.0f);
        index = 0;
    }

    float process(float x, float g) noexcept
    {
        float& slot = line[static_cast<size_t>(index)];
        const float y = slot - g * x;
        slot = x + g * y;
        if (++index >= static_cast<int>(line.size()))
            index = 0;
        return y;
    }

    // The first m (up to four) samples of x, one after another, as process()
    // takes them, operation for operation. A line is never shorter than four,
    // so each slot of a run is read before this run writes it.
    lanes::F4 process4(lanes::F4 x, float g, int m) noexcept
    {
        const int size = static_cast<int>(line.size());
        if (m == lanes::kWidth && index + lanes::kWidth <= size)
        {
            float* slots = line.data() + index;
            const lanes::F4 y = lanes::load(slots) - g * x;
            lanes::store(slots, x + g * y);
            index += lanes::kWidth;
            if (index == size)
                index = 0;
            return y;
        }
        lanes::F4 y = x;
        for (int j = 0; j < m; ++j)
            y[j] = process(x[j], g);
        return y;
    }
};

// In-place orthonormal Hadamard mix of N = 4 or 8 values (Sylvester order,
// scaled by 1/sqrt N): every output takes every input once, with energy kept.
// For four lines the rows are (+ + + +), (+ - + -), (+ + - -), (+ - - +),
// times 1/2. The butterflies run in lanes: stage h adds and subtracts the
// values h apart, in that order, as a scalar loop over the pairs would (a
// difference is the sum with the negated value, exactly), so the results are
// the same bits.
template <int N>
void hadamardMix(float* x) noexcept
{
    static_assert(N == 4 || N == 8, "four or eight lines");
    using lanes::F4;
    const F4 alternate { 1.0f, -1.0f, 1.0f, -1.0f };
    const F4 halves { 1.0f, 1.0f, -1.0f, -1.0f };
    auto butterflies = [&](F4 q)
    {
        q = lanes::shuffle<0, 0, 2, 2>(q) + lanes::shuffle<1, 1, 3, 3>(q) * alternate;
        return lanes::shuffle<0, 1, 0, 1>(q) + lanes::shuffle<2, 3, 2, 3>(q) * halves;
    };
    if constexpr (N == 4)
    {
        lanes::store(x, butterflies(lanes::load(x)) * 0.5f);
    }
    else
    {
        const F4 low = butterflies(lanes::load(x));
        const F4 high = butterflies(lanes::load(x + 4));
        constexpr float scale = 0.35355339f;
        lanes::store(x, (low + high) * scale);
        lanes::store(x + 4, (low - high) * scale);
    }
}
} // namespace kv::dsp
