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

// Masks are what comparisons give: all bits set in a lane where true.
template <typename M, typename V>
inline V select(M mask, V a, V b) noexcept
{
    return reinterpret_cast<V>((reinterpret_cast<M>(a) & mask) | (reinterpret_cast<M>(b) & ~mask));
}

inline bool any(I4 mask) noexcept
{
    return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
}

inline bool all(I4 mask) noexcept
{
    return (mask[0] & mask[1] & mask[2] & mask[3]) == -1;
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

inline F4 bitsToFloat(I4 v) noexcept
{
    return reinterpret_cast<F4>(v);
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
} // namespace kv::dsp::lanes
