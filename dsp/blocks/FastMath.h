#pragma once

#include "dsp/blocks/Lanes.h"
#include "dsp/blocks/WideLanes.h"

#include <cstdint>
#include <cstring>

// Inline exp2 and the pre-warp of envelope-swept filter cutoffs, for the
// per-sample paths of the synth voices. They stand in for std::exp2 and
// std::tan to within a few parts in ten million; being inline, they cost no
// library call (which would send every filter state of the surrounding loop
// through memory on each sample), and the cutoff lane runs four samples at once.

namespace kv::dsp
{
// 2^x for |x| < 126, within one unit in the last place of the float.
inline float fastExp2(float x) noexcept
{
    const double xd = x < -126.0f ? -126.0 : (x > 126.0f ? 126.0 : static_cast<double>(x));
    // Nearest whole power, so the fraction lies in [-0.5, 0.5].
    const double shifted = xd + 0.5;
    int whole = static_cast<int>(shifted);
    if (static_cast<double>(whole) > shifted)
        --whole;
    const double f = xd - whole;
    // Taylor series of e^(f ln 2) to the 7th power: error below 6e-9 on [-0.5, 0.5].
    constexpr double l = 0.6931471805599453;
    constexpr double c2 = l * l / 2, c3 = c2 * l / 3, c4 = c3 * l / 4, c5 = c4 * l / 5, c6 = c5 * l / 6,
                     c7 = c6 * l / 7;
    const double p = 1.0 + f * (l + f * (c2 + f * (c3 + f * (c4 + f * (c5 + f * (c6 + f * c7))))));
    const uint64_t bits = static_cast<uint64_t>(whole + 1023) << 52;
    double scale;
    std::memcpy(&scale, &bits, sizeof scale);
    return static_cast<float>(p * scale);
}

namespace fastmath_detail
{
// One body for two and four lanes of doubles (L: their masks), so each width
// gives the other's bits lane for lane.
template <typename D, typename L>
inline D exp2Of(D x) noexcept
{
    const D low = D {} - 126.0, high = D {} + 126.0;
    D xd = lanes::select(x < low, low, x);
    xd = lanes::select(xd > high, high, xd);
    const D shifted = xd + 0.5;
    constexpr double kRound = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to a whole number
    D whole = (shifted + kRound) - kRound;
    whole = lanes::select(whole > shifted, whole - 1.0, whole);
    const D f = xd - whole;
    constexpr double l = 0.6931471805599453;
    constexpr double c2 = l * l / 2, c3 = c2 * l / 3, c4 = c3 * l / 4, c5 = c4 * l / 5, c6 = c5 * l / 6,
                     c7 = c6 * l / 7;
    const D p = 1.0 + f * (l + f * (c2 + f * (c3 + f * (c4 + f * (c5 + f * (c6 + f * c7))))));
    const D biased = whole + kRound;
    const D round = D {} + kRound;
    const L power = reinterpret_cast<L>(biased) - reinterpret_cast<L>(round); // whole, as an integer
    return p * reinterpret_cast<D>((power + 1023) << 52);
}

template <typename D>
inline D sinOf(D x) noexcept
{
    constexpr double kPiD = 3.141592653589793;
    constexpr double kHalfPiD = 1.5707963267948966;
    D y = kPiD - x;
    y = lanes::select(y > kHalfPiD, kPiD - y, y);
    y = lanes::select(y < -kHalfPiD, -kPiD - y, y);
    const D y2 = y * y;
    // 1/k! with alternating signs, odd k from 3 to 19.
    constexpr double c3 = -1.0 / 6.0, c5 = 1.0 / 120.0, c7 = -1.0 / 5040.0, c9 = 1.0 / 362880.0,
                     c11 = -1.0 / 39916800.0, c13 = 1.0 / 6227020800.0, c15 = -1.0 / 1307674368000.0,
                     c17 = 1.0 / 355687428096000.0, c19 = -1.0 / 121645100408832000.0;
    const D p = c15 + y2 * (c17 + y2 * c19);
    return y + y * y2 * (c3 + y2 * (c5 + y2 * (c7 + y2 * (c9 + y2 * (c11 + y2 * (c13 + y2 * p))))));
}

// The odd Taylor series of sin to y^13, for |y| <= pi/2: within 6.7e-10 of
// sin y (the y^15 term at pi/2), a hundredth of a float's unit in the last
// place at 1. Summed as y (1 + c3 z) + y z^2 (c5 + c7 z) + y z^4 (c9 + c11 z +
// c13 z^2) with z = y^2, the powers side by side, so a value waits on six
// operations where Horner's form chains fourteen.
template <typename D>
inline D shortSinSeries(D y) noexcept
{
    constexpr double c3 = -1.0 / 6.0, c5 = 1.0 / 120.0, c7 = -1.0 / 5040.0, c9 = 1.0 / 362880.0,
                     c11 = -1.0 / 39916800.0, c13 = 1.0 / 6227020800.0;
    const D z = y * y, z2 = z * z, z4 = z2 * z2;
    const D low = y + (y * z) * c3;
    const D middle = (y * z2) * (c5 + z * c7);
    const D high = (y * z4) * ((c9 + z * c11) + z2 * c13);
    return (low + middle) + high;
}

// Folds x within [-pi/2, 5pi/2] to y within [-pi/2, pi/2] with sin y = sin x,
// both folds picked from x itself; x within [-pi/2, pi/2] passes unchanged,
// so small values keep their relative precision.
template <typename D>
inline D foldNearPhase(D x) noexcept
{
    constexpr double kPiD = 3.141592653589793, kHalfPiD = 1.5707963267948966;
    return lanes::select(x > kHalfPiD, lanes::select(x > 3.0 * kHalfPiD, x - 2.0 * kPiD, kPiD - x), x);
}

// x less its nearest whole number of turns (within [-pi, pi]), folded at
// +-pi/2 as above; for |x| below 2^30.
template <typename D>
inline D foldTurns(D x) noexcept
{
    constexpr double kPiD = 3.141592653589793, kHalfPiD = 1.5707963267948966;
    constexpr double kTwoPiD = 6.283185307179586, kTurnsPerRadian = 0.15915494309189535;
    constexpr double kRound = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to a whole number
    const D r = x - ((x * kTurnsPerRadian + kRound) - kRound) * kTwoPiD;
    const D y = lanes::select(r > kHalfPiD, kPiD - r, r);
    return lanes::select(r < -kHalfPiD, -kPiD - r, y);
}
} // namespace fastmath_detail

// fastExp2 of two values at once, operation for operation: each lane,
// rounded to float, is fastExp2 of that lane's float. (The whole power is
// found by the float-rounding trick, exact for these magnitudes.)
inline lanes::D2 fastExp2(lanes::D2 x) noexcept
{
    return fastmath_detail::exp2Of<lanes::D2, lanes::L2>(x);
}

// sin x for x within [-pi, 5 pi / 2] (an oscillator's phase in radians, up to
// a quarter turn past a full one), in double, within 7e-16 of the true value:
// sin x = sin(pi - x), folded at +-pi/2 (sin y = sin(+-pi - y)) to |y| <= pi/2,
// where the Taylor series to y^19 is within 3e-16 (the rest is the folds'
// rounding, half a unit of 2 pi twice). Past 5 pi / 2 the folds
// leave |y| above pi/2 and the error grows to 5e-10 at 3 pi. Rounded to float
// it gives what the library's sinf gives but for a value within 1e-15 of a
// rounding tie; in double it is a unit or two from the library's sin.
inline lanes::D2 sinNearPhase(lanes::D2 x) noexcept
{
    return fastmath_detail::sinOf(x);
}

inline double sinNearPhase(double x) noexcept
{
    return sinNearPhase(lanes::D2 { x, x })[0];
}

// The same for four float phases, each rounded to float. The two halves are
// rounded as one vector of four: rounding each pair alone goes through a
// register-to-register form of movq that valgrind cannot decode.
inline lanes::F4 sinNearPhase(lanes::F4 x) noexcept
{
    const lanes::D2 low = sinNearPhase(lanes::lowToDouble(x));
    const lanes::D2 high = sinNearPhase(lanes::highToDouble(x));
    const lanes::D4 both = __builtin_shufflevector(low, high, 0, 1, 2, 3);
    return __builtin_convertvector(both, lanes::F4);
}

// Round n up to whole groups of four (the lane arrays are sized for it).
constexpr int cutoffLaneLength(int n) noexcept
{
    return (n + 3) & ~3;
}

// g[i] = tan(piOverRate * clamp(baseHz * 2^octaves[i], floorHz, ceilingHz)),
// the pre-warped gain of a trapezoidal filter whose cutoff is swept by
// `octaves`, for i < cutoffLaneLength(n). The ceiling must stay below 0.46 of
// the rate (tan is taken as its [7/6] Pade approximant, within 1e-8 up to
// there). Relative error against the library within 1.5e-6.
inline void cutoffLane(const float* octaves, float* g, int n, float baseHz, float floorHz, float ceilingHz,
                       float piOverRate) noexcept
{
    using namespace lanes;
    constexpr float l = 0.6931471805599453f;
    constexpr float c2 = l * l / 2, c3 = c2 * l / 3, c4 = c3 * l / 4, c5 = c4 * l / 5, c6 = c5 * l / 6,
                    c7 = c6 * l / 7;
    for (int i = 0; i < n; i += 4)
    {
        const F4 x = clamp(load(octaves + i), -126.0f, 126.0f);
        // 2^x: the nearest whole power by its bits, the rest by series.
        const F4 shifted = x + 0.5f;
        I4 whole = truncate(shifted);
        whole += toFloat(whole) > shifted; // -1 where truncation went up
        const F4 f = x - toFloat(whole);
        const F4 p = 1.0f + f * (l + f * (c2 + f * (c3 + f * (c4 + f * (c5 + f * (c6 + f * c7))))));
        const F4 power = bitsToFloat((whole + 127) << 23);

        const F4 a = clamp(splat(baseHz) * (p * power), floorHz, ceilingHz) * piOverRate;
        const F4 a2 = a * a;
        const F4 num = a * (135135.0f + a2 * (-17325.0f + a2 * (378.0f - a2)));
        const F4 den = 135135.0f + a2 * (-62370.0f + a2 * (3150.0f - 28.0f * a2));
        store(g + i, num / den);
    }
}

// fastExp2 and sinNearPhase of four doubles, in one register of the wide copy.
inline lanes::D4 fastExp2(lanes::D4 x) noexcept
{
    return fastmath_detail::exp2Of<lanes::D4, lanes::L4>(x);
}

inline lanes::D4 sinNearPhase(lanes::D4 x) noexcept
{
    return fastmath_detail::sinOf(x);
}

// sin x for results rounded to float: within 7e-10 + 3e-16 |x| of the true
// value, so, rounded to float, the correctly rounded sine but for about one
// value in 1500 (the library's sinf, within 0.56 of a unit, differs from it
// for about one in 70).
// floatSinNearPhase takes x within [-pi/2, 5pi/2] (a phase within a turn
// plus a modulation of up to a quarter turn) and skips the reduction by whole
// turns, for a feedback path that waits on it; floatSin takes any |x| below
// 2^30.
inline lanes::D2 floatSinNearPhase(lanes::D2 x) noexcept
{
    return fastmath_detail::shortSinSeries(fastmath_detail::foldNearPhase(x));
}

inline lanes::D4 floatSinNearPhase(lanes::D4 x) noexcept
{
    return fastmath_detail::shortSinSeries(fastmath_detail::foldNearPhase(x));
}

inline lanes::D2 floatSin(lanes::D2 x) noexcept
{
    return fastmath_detail::shortSinSeries(fastmath_detail::foldTurns(x));
}

inline lanes::D4 floatSin(lanes::D4 x) noexcept
{
    return fastmath_detail::shortSinSeries(fastmath_detail::foldTurns(x));
}

// Eight floats, each half worked out as four doubles.
inline lanes::F8 floatSin(lanes::F8 x) noexcept
{
    const lanes::D4 low = floatSin(__builtin_convertvector(lanes::lowHalf(x), lanes::D4));
    const lanes::D4 high = floatSin(__builtin_convertvector(lanes::highHalf(x), lanes::D4));
    const lanes::F4 lowF = __builtin_convertvector(low, lanes::F4), highF = __builtin_convertvector(high, lanes::F4);
    return __builtin_shufflevector(lowF, highF, 0, 1, 2, 3, 4, 5, 6, 7);
}

// One float at a time, in the low lane of two (the folds stay selects).
inline float floatSinNearPhase(float x) noexcept
{
    const double xd = x;
    return static_cast<float>(floatSinNearPhase(lanes::D2 { xd, xd })[0]);
}

inline float floatSin(float x) noexcept
{
    const double xd = x;
    return static_cast<float>(floatSin(lanes::D2 { xd, xd })[0]);
}
} // namespace kv::dsp
