#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

// The lane type every voice and effect uses to run several voices, lines or
// channels side by side: four floats (or 32-bit integers) handled by one
// instruction, written with the compiler's vector extension, which GCC and
// Clang map to SSE2 on x86-64 and NEON on Arm. Each lane's arithmetic is the
// same IEEE operation the scalar code does, in the same order, so a loop moved
// into lanes gives the same bits as before.

namespace kv::dsp::lanes
{
inline constexpr int kWidth = 4;

using F4 = float __attribute__((vector_size(16)));
using I4 = int32_t __attribute__((vector_size(16)));
// Two doubles (and their masks), for what must be worked out in double.
using D2 = double __attribute__((vector_size(16)));
using L2 = int64_t __attribute__((vector_size(16)));
using F2 = float __attribute__((vector_size(8)));

template <typename V>
constexpr int widthOf() noexcept
{
    return static_cast<int>(sizeof(V) / sizeof(float));
}

// Every lane v.
template <typename V = F4, typename T>
inline V splat(T v) noexcept
{
    static_assert(widthOf<V>() == 4, "four lanes");
    using Element = std::remove_reference_t<decltype(V {}[0])>;
    const auto e = static_cast<Element>(v);
    return V { e, e, e, e };
}

// Unaligned loads and stores of consecutive values.
template <typename V = F4, typename T>
inline V load(const T* p) noexcept
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T, typename V>
inline void store(T* p, V v) noexcept
{
    std::memcpy(p, &v, sizeof v);
}

// The first m (up to four) values from p, the other lanes zero; and the
// first m lanes of v stored to p.
inline F4 loadSome(const float* p, int m) noexcept
{
    if (m == kWidth)
        return load(p);
    F4 v {};
    for (int j = 0; j < m; ++j)
        v[j] = p[j];
    return v;
}

inline void storeSome(float* p, F4 v, int m) noexcept
{
    if (m == kWidth)
    {
        store(p, v);
        return;
    }
    for (int j = 0; j < m; ++j)
        p[j] = v[j];
}

// The first m lanes of v into a ring of mask + 1 floats from index `start`.
inline void storeRing(float* ring, int mask, int start, F4 v, int m) noexcept
{
    const int s = start & mask;
    if (m == kWidth && s + 3 <= mask)
    {
        store(ring + s, v);
        return;
    }
    for (int j = 0; j < m; ++j)
        ring[(s + j) & mask] = v[j];
}

// Masks are what comparisons give: all bits set in a lane where true.
template <typename M, typename V>
inline V select(M mask, V a, V b) noexcept
{
    return reinterpret_cast<V>((reinterpret_cast<M>(a) & mask) | (reinterpret_cast<M>(b) & ~mask));
}

// Folded in the lanes and read once: two shuffles instead of taking out
// every lane.
inline bool all(I4 mask) noexcept
{
    const I4 half = mask & __builtin_shufflevector(mask, mask, 2, 3, 0, 1);
    return (half & __builtin_shufflevector(half, half, 1, 0, 3, 2))[0] == -1;
}

template <typename V>
inline V clamp(V x, float lo, float hi) noexcept
{
    x = select(x < splat<V>(lo), splat<V>(lo), x);
    return select(x > splat<V>(hi), splat<V>(hi), x);
}

// The lanes of v in the order given: lane k of the result is lane Ik of v.
template <int I0, int I1, int I2, int I3>
inline F4 shuffle(F4 v) noexcept
{
    return __builtin_shufflevector(v, v, I0, I1, I2, I3);
}

// Rows to columns of a 4 x 4 block: afterwards lane j of r_i is what lane i
// of r_j was. Turns four samples of four lines into four lines of four
// samples and back.
inline void transpose(F4& r0, F4& r1, F4& r2, F4& r3) noexcept
{
    const F4 t0 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5);
    const F4 t1 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7);
    const F4 t2 = __builtin_shufflevector(r2, r3, 0, 4, 1, 5);
    const F4 t3 = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);
    r0 = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    r1 = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    r2 = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    r3 = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// Four consecutive values of a ring of mask + 1 floats from index `start`
// (taken modulo the ring).
inline F4 ringRun(const float* ring, int mask, int start) noexcept
{
    const int s = start & mask;
    if (s + 3 <= mask)
        return load(ring + s);
    return F4 { ring[s], ring[(s + 1) & mask], ring[(s + 2) & mask], ring[(s + 3) & mask] };
}

inline F4 bitsToFloat(I4 v) noexcept
{
    return reinterpret_cast<F4>(v);
}

// |x| by clearing the sign bit: the bits std::abs gives, NaN included.
inline F4 absOf(F4 x) noexcept
{
    return reinterpret_cast<F4>(reinterpret_cast<I4>(x) & 0x7fffffff);
}

// Truncating and exact conversions between the lane types.
inline I4 truncate(F4 v) noexcept
{
    return __builtin_convertvector(v, I4);
}

inline F4 toFloat(I4 v) noexcept
{
    return __builtin_convertvector(v, F4);
}

// Lanes 0 and 1 (2 and 3) of v, widened to double; and back, exactly rounded.
inline D2 lowToDouble(F4 v) noexcept
{
    return __builtin_convertvector(__builtin_shufflevector(v, v, 0, 1), D2);
}

inline D2 highToDouble(F4 v) noexcept
{
    return __builtin_convertvector(__builtin_shufflevector(v, v, 2, 3), D2);
}

inline F4 toFloat(D2 low, D2 high) noexcept
{
    return __builtin_shufflevector(__builtin_convertvector(low, F2), __builtin_convertvector(high, F2), 0, 1, 2, 3);
}
} // namespace kv::dsp::lanes
