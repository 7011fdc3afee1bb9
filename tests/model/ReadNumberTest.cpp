#include "model/ReadNumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kv
{
namespace
{
TEST(ReadNumber, ReadsTheLeadingNumberAndLongExponentsByWhatTheyMean)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        const char* text;
        double expected;
    } cases[] = {
        { "0.75", 0.75 },
        { "  -12.5 Hz", -12.5 },
        { "+3", 3.0 },
        { "1.7e12", 1.7e12 },
        { "2E-3", 2e-3 },
        { "1e39", 1e39 },
        { "", 0.0 },
        { "abc", 0.0 },
        { "1.2.3e99999", 1.2 }, // the second point ends the number
        // Exponents far beyond a double, which the framework's reader would
        // overflow gathering.
        { "3.007e407000000000", inf },
        { "-1e+00000000000099999999999", -inf },
        { "5e-99999999999", 0.0 },
        { "0.000e99999999999", 0.0 },
        { "1e0000000000000000000002", 100.0 }, // leading zeros are not digits that count
    };
    for (const auto& c : cases)
        EXPECT_EQ(readLeadingDouble(c.text), c.expected) << c.text;
    EXPECT_TRUE(std::signbit(readLeadingDouble("-5e-99999999999")));
}
} // namespace
} // namespace kv
