#pragma once

#include "dsp/blocks/Lanes.h"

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
} // namespace kv::dsp
