// The inline exp2 and tan against the library, over the ranges the voices use.

#include "dsp/blocks/FastMath.h"

#include <gtest/gtest.h>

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
    // About one float epsilon (2^-23, 1.19e-7), as relative error. Whole exponents must come out
    // exact, hence the equalities below.
    EXPECT_LT(worst, 1.2e-7);
    EXPECT_EQ(fastExp2(0.0f), 1.0f);
    EXPECT_EQ(fastExp2(-3.0f), 0.125f);
    EXPECT_EQ(fastExp2(10.0f), 1024.0f);
}

TEST(FastMath, TanMatchesTheLibraryOverThePrewarpRange)
{
    double worst = 0.0;
    // Starts just above zero because the error is divided by the exact value, and tan(0) is 0;
    // zero gets its own check below.
    for (float x = 1e-6f; x <= 1.45f; x += 0.0000917f)
    {
        const double exact = std::tan(static_cast<double>(x));
        worst = std::max(worst, std::abs(fastTan(x) - exact) / exact);
    }
    EXPECT_LT(worst, 1.2e-7);
    EXPECT_EQ(fastTan(0.0f), 0.0f);
}
} // namespace
} // namespace kv::dsp
