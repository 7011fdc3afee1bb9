#pragma once

#include <cstdint>
#include <cstring>

// Eight floats (or 32-bit integers) side by side, for straight runs over a
// buffer that carry nothing from one group to the next. Written with the
// compiler's vector extension like the four-lane type: in a function built
// for x86-64-v3 (KV_WIDE_DISPATCH) it is one AVX register, in the baseline
// copy two SSE registers, from one body and with the same bits. Keep it
// inside inlined code: passed by value across a real call, its ABI differs
// between the two copies.

// Always inlined, so no copy of these passes a vector by value. GCC still
// notes, at each call in a baseline function, that such a call's ABI would
// differ without AVX; the note is moot for inlined code, so a file that
// includes this header has it turned off (it only ever reports, never
// changes code).
#define KV_LANES8_INLINE inline __attribute__((always_inline))

#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace kv::dsp::lanes8
{
inline constexpr int kWidth = 8;

using F8 = float __attribute__((vector_size(32)));
using I8 = int32_t __attribute__((vector_size(32)));

KV_LANES8_INLINE F8 load(const float* p) noexcept
{
    F8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

KV_LANES8_INLINE I8 loadMask(const int32_t* p) noexcept
{
    I8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

KV_LANES8_INLINE void store(float* p, const F8& v) noexcept
{
    std::memcpy(p, &v, sizeof v);
}

KV_LANES8_INLINE F8 splat(float v) noexcept
{
    return F8 { v, v, v, v, v, v, v, v };
}

// Where mask (as comparisons give it) is set, a; elsewhere b.
KV_LANES8_INLINE F8 select(const I8& mask, const F8& a, const F8& b) noexcept
{
    return reinterpret_cast<F8>((reinterpret_cast<I8>(a) & mask) | (reinterpret_cast<I8>(b) & ~mask));
}

KV_LANES8_INLINE F8 abs(const F8& v) noexcept
{
    return reinterpret_cast<F8>(reinterpret_cast<I8>(v) & 0x7fffffff);
}

KV_LANES8_INLINE F8 max(const F8& a, const F8& b) noexcept
{
    return select(a < b, b, a);
}

// The largest lane.
KV_LANES8_INLINE float largest(const F8& v) noexcept
{
    float m = v[0];
    for (int j = 1; j < kWidth; ++j)
        m = m < v[j] ? v[j] : m;
    return m;
}
} // namespace kv::dsp::lanes8
