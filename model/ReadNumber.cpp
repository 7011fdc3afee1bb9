#include "model/ReadNumber.h"

#include <limits>

namespace kv
{
namespace
{
// Exponents this long are far beyond a double's range either way.
constexpr int kMaxExponentDigits = 4;

bool isDigit(juce::juce_wchar c) noexcept
{
    return c >= '0' && c <= '9';
}
} // namespace

double readLeadingDouble(juce::StringRef text) noexcept
{
    const auto start = text.text.findEndOfWhitespace();
    auto p = start;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';

    // The number's digits, with at most one point, as the framework reads them.
    bool anyDigit = false;
    bool nonZero = false;
    for (bool point = false; isDigit(*p) || (*p == '.' && ! point); ++p)
    {
        if (*p == '.')
            point = true;
        else
        {
            anyDigit = true;
            nonZero = nonZero || *p != '0';
        }
    }

    if (anyDigit && (*p == 'e' || *p == 'E'))
    {
        ++p;
        bool negativeExponent = false;
        if (*p == '-' || *p == '+')
            negativeExponent = *p++ == '-';
        while (*p == '0')
            ++p;
        int digits = 0;
        for (; isDigit(*p); ++p)
            ++digits;
        if (digits > kMaxExponentDigits)
        {
            const double magnitude = negativeExponent || ! nonZero ? 0.0 : std::numeric_limits<double>::infinity();
            return negative ? -magnitude : magnitude;
        }
    }

    auto read = start;
    return juce::CharacterFunctions::readDoubleValue(read);
}
} // namespace kv
