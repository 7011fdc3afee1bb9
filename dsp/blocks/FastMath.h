#pragma once

#include <cstdint>
#include <cstring>

// Inline exp2 and tan for the per-sample paths of the synth voices (filter
// cutoffs that follow an envelope every sample). Both are evaluated in double
// and come within a unit or so in the last place of the float they return, so
// they stand in for std::exp2 and std::tan; being inline, they cost no library
// call, which would send every filter state of the surrounding loop through
// memory on each sample.

namespace kv::dsp
{
// 2^x for |x| < 126.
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
    constexpr double c1 = l, c2 = c1 * l / 2, c3 = c2 * l / 3, c4 = c3 * l / 4, c5 = c4 * l / 5, c6 = c5 * l / 6,
                     c7 = c6 * l / 7;
    const double p = 1.0 + f * (c1 + f * (c2 + f * (c3 + f * (c4 + f * (c5 + f * (c6 + f * c7))))));
    const uint64_t bits = static_cast<uint64_t>(whole + 1023) << 52;
    double scale;
    std::memcpy(&scale, &bits, sizeof scale);
    return static_cast<float>(p * scale);
}

// tan x for 0 <= x <= 1.45 (a filter's pre-warp x = pi fc / fs, with fc at
// most 0.46 of the rate): the [7/6] Pade approximant, relative error below
// 7e-9 over that range.
inline float fastTan(float x) noexcept
{
    const double xd = x;
    const double x2 = xd * xd;
    const double num = xd * (135135.0 + x2 * (-17325.0 + x2 * (378.0 - x2)));
    const double den = 135135.0 + x2 * (-62370.0 + x2 * (3150.0 - 28.0 * x2));
    return static_cast<float>(num / den);
}
} // namespace kv::dsp
