// The inline exp2, sine and cutoff lane against the library, over the ranges
// the voices use.

#include "dsp/blocks/FastMath.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace kv::dsp
{
namespace
{
TEST(FastMath, Exp2MatchesTheLibraryToAFloatsPrecision)
{
    double worst = 0.0;
    for (float x = -30.0f; x <= 30.0f; x += 0.000731f)
    {
        const double exact = std::exp2(static_cast<double>(x));
        worst = std::max(worst, std::abs(fastExp2(x) - exact) / exact);
    }
    EXPECT_LT(worst, 1.2e-7);
    EXPECT_EQ(fastExp2(0.0f), 1.0f);
    EXPECT_EQ(fastExp2(-3.0f), 0.125f);
    EXPECT_EQ(fastExp2(10.0f), 1024.0f);
}

// The kick's sweep takes two at a time what it took one at a time: the same
// bits, through whole powers, ties of the rounding and both clamps.
TEST(FastMath, Exp2OfTwoLanesGivesTheScalarsBits)
{
    int differing = 0;
    for (float x = -140.0f; x <= 140.0f; x += 0.0625f * 0.37f)
    {
        for (const float v : { x, std::round(x), std::round(x) + 0.5f, std::round(x) - 0.5f })
        {
            const lanes::D2 pair = fastExp2(lanes::D2 { v, -v });
            differing += static_cast<float>(pair[0]) != fastExp2(v);
            differing += static_cast<float>(pair[1]) != fastExp2(-v);
        }
    }
    EXPECT_EQ(differing, 0);
}

// The double sine of a phase, within 7e-16 over [-pi, 5 pi / 2] (every phase
// the oscillators hand it: a turn and a step), across each fold.
TEST(FastMath, SinOfAPhaseIsWithinItsBoundOverItsRange)
{
    constexpr double kPi = 3.141592653589793;
    double worst = 0.0;
    for (double x = -kPi; x <= 2.5 * kPi; x += 0.000613)
    {
        for (const double v : { x, std::nextafter(x, 0.0) })
        {
            const double exact = static_cast<double>(std::sin(static_cast<long double>(v)));
            worst = std::max(worst, std::abs(sinNearPhase(v) - exact));
        }
    }
    EXPECT_LT(worst, 7e-16);
}

// The float sines against sin in long double, over each one's range and
// across every fold (multiples of pi/2) and whole turn, and the eight-lane
// form lane for lane against the scalar one.
TEST(FastMath, FloatSinesAreWithinTheirBoundOverTheirRanges)
{
    struct Case
    {
        bool nearPhase;
        float from, to;
    };
    for (const Case c : { Case { true, -1.5707963f, 7.8539815f }, Case { false, -40.0f, 40.0f } })
    {
        double worst = 0.0;
        int differing = 0;
        for (float x = c.from; x <= c.to; x += 0.000613f)
        {
            for (const float v : { x, std::nextafter(x, 0.0f) })
            {
                const double exact = static_cast<double>(std::sin(static_cast<long double>(v)));
                const double got = c.nearPhase ? floatSinNearPhase(lanes::D2 { v, v })[0]
                                               : floatSin(lanes::D2 { v, v })[0];
                worst = std::max(worst, std::abs(got - exact));
                differing += (c.nearPhase ? floatSinNearPhase(v) : floatSin(v)) != static_cast<float>(got);
            }
        }
        EXPECT_LT(worst, 7e-10) << c.nearPhase;
        EXPECT_EQ(differing, 0);
    }
    for (int k = -12; k <= 12; ++k)
    {
        const float seam = static_cast<float>(k * 1.5707963267948966);
        for (const float v : { std::nextafter(seam, -100.0f), seam, std::nextafter(seam, 100.0f) })
        {
            const double exact = static_cast<double>(std::sin(static_cast<long double>(v)));
            EXPECT_NEAR(floatSin(lanes::D2 { v, v })[0], exact, 7e-10) << k;
            if (k >= -1 && k <= 5)
            {
                EXPECT_NEAR(floatSinNearPhase(lanes::D2 { v, v })[0], exact, 7e-10) << k;
            }
        }
    }
    EXPECT_EQ(floatSin(1e-30f), 1e-30f) << "small values keep their precision";
    EXPECT_EQ(floatSinNearPhase(-1e-30f), -1e-30f);

    int differing = 0;
    for (float x = -30.0f; x < 30.0f; x += 8 * 0.0037f)
    {
        lanes::F8 v;
        for (int j = 0; j < 8; ++j)
            v[j] = x + 0.0037f * static_cast<float>(j);
        const lanes::F8 s = floatSin(v);
        for (int j = 0; j < 8; ++j)
            differing += s[j] != floatSin(v[j]);
    }
    EXPECT_EQ(differing, 0);
}

TEST(FastMath, CutoffLaneMatchesTanOfTheClampedCutoff)
{
    // A bass-like sweep at the oversampled rate and a stab-like one, each
    // crossing its floor and ceiling.
    struct Case
    {
        float rate, base, floorHz, ceiling;
    };
    for (const Case c : { Case { 96000.0f, 380.0f, 18.0f, 0.42f }, Case { 44100.0f, 1800.0f, 20.0f, 0.45f } })
    {
        const float piOverRate = 3.14159265f / c.rate;
        std::array<float, 64> octaves {}, g {};
        double worst = 0.0;
        for (float start = -10.0f; start < 12.0f; start += 0.37f)
        {
            for (size_t i = 0; i < octaves.size(); ++i)
                octaves[i] = start + 0.0031f * static_cast<float>(i);
            cutoffLane(octaves.data(), g.data(), 61, c.base, c.floorHz, c.ceiling * c.rate, piOverRate);
            for (size_t i = 0; i < 61; ++i)
            {
                const double fc = std::clamp(c.base * std::exp2(double(octaves[i])), double(c.floorHz),
                                             double(c.ceiling * c.rate));
                const double exact = std::tan(double(piOverRate) * fc);
                worst = std::max(worst, std::abs(g[i] - exact) / exact);
            }
        }
        EXPECT_LT(worst, 1.5e-6) << c.rate;
    }
    EXPECT_EQ(cutoffLaneLength(61), 64);
    EXPECT_EQ(cutoffLaneLength(64), 64);
}
} // namespace
} // namespace kv::dsp
