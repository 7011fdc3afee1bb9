#pragma once

#include "dsp/blocks/Lanes.h"

#include <cstdint>
#include <cstring>

// Eight floats (or four doubles) in one value, for a block built twice by KV_WIDE_DISPATCH: one
// AVX register in its x86-64-v3 copy, two SSE registers in its baseline copy,
// from the same source and with the same bits (lanes are independent).
//
// GCC 12 lowers arithmetic, bitwise operations, shifts and conversions of this
// width to pairs of SSE operations in the baseline copy, but a comparison, a
// select built on a comparison, or a shuffle taking lanes from two values, it
// takes apart lane by lane. So code in these lanes tests signs instead of
// comparing, picks with masks made from sign bits, and moves lanes only within
// a half (or goes through the four-lane type for that). Keep the type inside
// inlined code: passed to or returned from a function that is not inlined it
// travels differently in the two copies. Compilers note that (-Wpsabi) at every
// function taking or giving the type by value, inlined or not, and at every call
// in the baseline copy; the notes are moot for inlined code, so the warnings
// target (cmake/KorvaneOptions.cmake) turns them off.

namespace kv::dsp::lanes
{
inline constexpr int kWidth8 = 8;

using F8 = float __attribute__((vector_size(32)));
using I8 = int32_t __attribute__((vector_size(32)));

// Four doubles and their masks, for what must be worked out in double four
// lanes at a time (the same rules: lane-wise, inside inlined code).
using D4 = double __attribute__((vector_size(32)));
using L4 = int64_t __attribute__((vector_size(32)));

inline F8 splat8(float v) noexcept
{
    return F8 { v, v, v, v, v, v, v, v };
}

inline I8 splat8(int32_t v) noexcept
{
    return I8 { v, v, v, v, v, v, v, v };
}

// Loads of this width by name; Lanes.h's select and store take every width.
inline F8 load8(const float* p) noexcept
{
    F8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline I8 load8(const int32_t* p) noexcept
{
    I8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline D4 load4(const double* p) noexcept
{
    D4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// All bits set in the lanes whose sign bit is set (x < 0, and -0).
inline I8 signMask(F8 x) noexcept
{
    return reinterpret_cast<I8>(x) >> 31;
}

inline I8 signMask(I8 x) noexcept
{
    return x >> 31;
}

// All bits set where a < b, for finite a and b: a - b is negative exactly then
// (equal values give +0, and a difference flushed to zero keeps its sign).
inline I8 lessThan(F8 a, F8 b) noexcept
{
    return signMask(a - b);
}

inline F8 absOf(F8 x) noexcept
{
    return reinterpret_cast<F8>(reinterpret_cast<I8>(x) & 0x7fffffff);
}

// x where 0 <= x < 1, x - 1 where 1 <= x < 2: a phase wrapped once, with the
// bits a test against 1 and a subtraction give (x - 1 is exact there).
inline F8 wrapOnce(F8 x) noexcept
{
    return x - __builtin_convertvector(__builtin_convertvector(x, I8), F8);
}

// The four low and the four high lanes.
inline F4 lowHalf(F8 v) noexcept
{
    return __builtin_shufflevector(v, v, 0, 1, 2, 3);
}

inline F4 highHalf(F8 v) noexcept
{
    return __builtin_shufflevector(v, v, 4, 5, 6, 7);
}

// Whether any lane of the mask is set.
inline bool any(I8 mask) noexcept
{
    const I4 half = __builtin_shufflevector(mask, mask, 0, 1, 2, 3) | __builtin_shufflevector(mask, mask, 4, 5, 6, 7);
    const I4 quarter = half | __builtin_shufflevector(half, half, 2, 3, 0, 1);
    return (quarter | __builtin_shufflevector(quarter, quarter, 1, 0, 3, 2))[0] != 0;
}

// The bitwise or of all eight lanes: with each lane's flags in bits of their
// own, one fold gives them all at once.
inline int32_t orOfLanes(I8 v) noexcept
{
    const I4 half = __builtin_shufflevector(v, v, 0, 1, 2, 3) | __builtin_shufflevector(v, v, 4, 5, 6, 7);
    const I4 quarter = half | __builtin_shufflevector(half, half, 2, 3, 0, 1);
    return (quarter | __builtin_shufflevector(quarter, quarter, 1, 0, 3, 2))[0];
}

// The larger of two values, lane by lane.
inline F8 max(F8 a, F8 b) noexcept
{
    return select(a < b, b, a);
}

// The largest lane.
inline float largest(F8 v) noexcept
{
    float m = v[0];
    for (int j = 1; j < 8; ++j)
        m = m < v[j] ? v[j] : m;
    return m;
}
} // namespace kv::dsp::lanes

