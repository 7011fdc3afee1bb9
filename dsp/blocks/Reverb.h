#pragma once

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

    // Message thread: sizes the line, at least minimum samples.
    void prepare(int length, int minimum = 4)
    {
        line.assign(static_cast<size_t>(std::max(length, minimum)), 0.0f);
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
};

// In-place orthonormal Hadamard mix of N = 2^k values (Sylvester order, scaled
// by 1/sqrt N): every output takes every input once, with energy kept. For four
// lines the rows are (+ + + +), (+ - + -), (+ + - -), (+ - - +), times 1/2.
template <int N>
void hadamardMix(float* x) noexcept
{
    static_assert(N > 0 && (N & (N - 1)) == 0, "N must be a power of two");
    for (int h = 1; h < N; h *= 2)
        for (int i = 0; i < N; i += 2 * h)
            for (int j = i; j < i + h; ++j)
            {
                const float a = x[j];
                const float b = x[j + h];
                x[j] = a + b;
                x[j + h] = a - b;
            }
    constexpr float scale = N == 1 ? 1.0f : N == 2 ? 0.70710678f : N == 4 ? 0.5f : N == 8 ? 0.35355339f : N == 16 ? 0.25f : 0.0f;
    static_assert(scale > 0.0f, "add the scale for this size");
    for (int i = 0; i < N; ++i)
        x[i] *= scale;
}
} // namespace kv::dsp
