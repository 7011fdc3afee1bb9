/*
 * Halves a signal's sample rate in place, using coefficients the constructor works out from the
 * transition width and the coefficient count. Two fast-converging series supply each coefficient's
 * numerator and denominator. The design runs in double and rounds to float only at the end, while
 * resetting clears the filter's history and leaves the coefficients alone.
 */
#include "dsp/HalfBand.h"

#include "dsp/blocks/Dispatch.h"

#include <cmath>

namespace kv::dsp
{
namespace
{
constexpr double kPiD = 3.14159265358979323846;
constexpr int kOrder = 2 * HalfBand::kCoefficients + 1;

// The theta-function series of the design; each stops at the first term that
// no longer counts, and after 100 terms at most.
constexpr double kNegligibleTerm = 1e-100;
constexpr int kMaxTerms = 100;

double numeratorSum(double q, int c) noexcept
{
    double sum = 0.0;
    double sign = 1.0;
    for (int j = 0; j < kMaxTerms; ++j)
    {
        // The powers run 0, 2, 6, 12, so for q below 1 the terms shrink very quickly. The integer
        // product meets kPiD before the division, so nothing is truncated.
        const double term = std::pow(q, j * (j + 1)) * std::sin((2 * j + 1) * c * kPiD / kOrder);
        sum += sign * term;
        sign = -sign;
        if (std::abs(term) <= kNegligibleTerm)
            break;
    }
    return sum;
}

double denominatorSum(double q, int c) noexcept
{
    double sum = 0.0;
    double sign = -1.0;
    for (int j = 1; j <= kMaxTerms; ++j)
    {
        const double term = std::pow(q, j * j) * std::cos(2 * j * c * kPiD / kOrder);
        sum += sign * term;
        sign = -sign;
        if (std::abs(term) <= kNegligibleTerm)
            break;
    }
    return sum;
}
} // namespace

HalfBand::HalfBand()
{
    // A transition between 0 and 0.5 keeps k between 0 and 1; a narrower one pushes k towards 1.
    const double k = std::pow(std::tan(kPiD / 4.0 * (1.0 - 2.0 * kTransition)), 2.0);
    const double kRoot = std::pow(1.0 - k * k, 0.25);
    const double e = 0.5 * (1.0 - kRoot) / (1.0 + kRoot);
    const double e4 = std::pow(e, 4.0);
    const double q = e * (1.0 + e4 * (2.0 + e4 * (15.0 + 150.0 * e4)));

    for (int i = 0; i < kCoefficients; ++i)
    {
        const int index = i + 1;
        const double num = std::pow(q, 0.25) * numeratorSum(q, index);
        const double den = 0.5 + denominatorSum(q, index);
        const double w = std::pow(num / den, 2.0);
        const double xi = std::sqrt((1.0 - w * k) * (1.0 - w / k)) / (1.0 + w);
        c[static_cast<size_t>(i)] = static_cast<float>((1.0 - xi) / (1.0 + xi));
    }
    reset();
}

void HalfBand::reset() noexcept
{
    x.fill(0.0f);
    y.fill(0.0f);
}

// Reads 2n samples and leaves n at the front: pass i = 1 reads 2 and 3 and writes 1, so no unread
// input is overwritten.
KV_WIDE_DISPATCH
void HalfBand::decimate(float* buffer, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        buffer[i] = process(buffer[2 * i], buffer[2 * i + 1]);
}
} // namespace kv::dsp
