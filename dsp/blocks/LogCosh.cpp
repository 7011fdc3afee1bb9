#include "dsp/blocks/LogCosh.h"

#include <array>

namespace kv::dsp
{
namespace
{
constexpr int kTerms = LogCoshTable::kDegree + 1;

// The derivatives of g(u) = log(1 + e^-u) are polynomials in s = 1 / (1 + e^u):
// g' = -s and ds/du = -(s - s^2), so D[k+1](s) = -D[k]'(s) (s - s^2). Each
// D[k] has degree k; coefficients in long double, lowest power first.
using Poly = std::array<long double, kTerms + 1>;

std::array<Poly, kTerms> derivativePolynomials()
{
    std::array<Poly, kTerms> d {};
    d[1][1] = -1.0L;
    for (int k = 1; k + 1 < kTerms; ++k)
    {
        Poly slope {};
        for (int p = 1; p <= kTerms; ++p)
            slope[static_cast<size_t>(p - 1)] = p * d[static_cast<size_t>(k)][static_cast<size_t>(p)];
        Poly next {};
        for (int p = 0; p < kTerms; ++p)
        {
            // -slope * s + slope * s^2
            next[static_cast<size_t>(p + 1)] -= slope[static_cast<size_t>(p)];
            if (p + 2 <= kTerms)
                next[static_cast<size_t>(p + 2)] += slope[static_cast<size_t>(p)];
        }
        d[static_cast<size_t>(k + 1)] = next;
    }
    return d;
}

LogCoshTable build()
{
    LogCoshTable table {};
    const auto derivative = derivativePolynomials();
    for (int i = 0; i < LogCoshTable::kRows; ++i)
    {
        const long double u = static_cast<long double>(i) / LogCoshTable::kRowsPerUnit;
        const long double s = 1.0L / (1.0L + std::exp(u));
        auto& row = table.row[i];
        row[0] = static_cast<double>(std::log1p(std::exp(-u)));
        long double factorial = 1.0L;
        for (int k = 1; k < kTerms; ++k)
        {
            factorial *= k;
            long double value = 0.0L;
            for (int p = kTerms; p >= 0; --p)
                value = value * s + derivative[static_cast<size_t>(k)][static_cast<size_t>(p)];
            row[k] = static_cast<double>(value / factorial);
        }
    }
    return table;
}
} // namespace

const LogCoshTable kLogCoshTable = build();
} // namespace kv::dsp
