#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

// The factory-set generator's random source and its draw forms. Every factory
// set must come out bit-identical on every run, build type and platform, so
// this is a fixed 48-bit linear congruential generator of our own (the classic
// 0x5DEECE66D one), and every form takes exactly one step: a branch that
// ignores a value still consumed its draw.

namespace kv::factory
{
// The eight factory styles, in the order of kCategoryNames; also the category.
enum class Style : int
{
    PeakTime = 0,
    Hypnotic,
    Industrial,
    Acid,
    Dub,
    Detroit,
    Minimal,
    Electro
};

inline constexpr int styleIndex(Style style) noexcept
{
    return static_cast<int>(style);
}

struct Rand
{
    // Stored unmasked; only the low 48 bits take part from the first draw on.
    uint64_t state = 0;

    static constexpr uint64_t kMultiplier = 0x5DEECE66Dull;
    static constexpr uint64_t kIncrement = 0xB;
    static constexpr uint64_t kMask = (1ull << 48) - 1;
    // The largest value nextFloat returns (bits 0x3F7FFFFE), so 1 never occurs.
    static constexpr float kMaxFloat = 0x1.fffffcp-1f;

    static Rand seeded(int style, int index) noexcept
    {
        return Rand { static_cast<uint64_t>((style + 1) * 7919 + index * 104729) };
    }

    // One step; the top 32 of the 48 bits.
    uint32_t next() noexcept
    {
        state = (state * kMultiplier + kIncrement) & kMask;
        return static_cast<uint32_t>(state >> 16);
    }

    // N(n): 0 .. n - 1 by scaling, no modulo and no rejection.
    int nextInt(int n) noexcept
    {
        return static_cast<int>((static_cast<uint64_t>(next()) * static_cast<uint64_t>(n)) >> 32);
    }

    // u: [0, kMaxFloat].
    float nextFloat() noexcept
    {
        const float f = static_cast<float>(static_cast<double>(next()) * 0x1p-32);
        return f > kMaxFloat ? kMaxFloat : f;
    }

    // C(p).
    bool chance(float p) noexcept { return nextFloat() < p; }

    // R(lo, hi): lo + (hi - lo) u with the product and sum rounded once.
    float range(float lo, float hi) noexcept { return std::fmaf(hi - lo, nextFloat(), lo); }

    // P(list).
    template <typename T>
    T pick(std::initializer_list<T> list) noexcept
    {
        return list.begin()[nextInt(static_cast<int>(list.size()))];
    }

    template <typename T, size_t N>
    const T& pick(const T (&list)[N]) noexcept
    {
        return list[nextInt(static_cast<int>(N))];
    }

    // W(weights): option i with probability w[i] / sum; no draw when all are 0.
    template <size_t N>
    int weighted(const int (&weights)[N]) noexcept
    {
        int sum = 0;
        for (int w : weights)
            sum += w;
        if (sum < 1)
            return 0;
        int n = nextInt(sum);
        for (size_t i = 0; i < N; ++i)
        {
            if (n < weights[i])
                return static_cast<int>(i);
            n -= weights[i];
        }
        return static_cast<int>(N) - 1; // unreachable: n < sum
    }
};
} // namespace kv::factory
