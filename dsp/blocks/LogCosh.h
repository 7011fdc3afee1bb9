#pragma once

#include "dsp/blocks/Lanes.h"

#include <cmath>
#include <cstdint>

// log cosh and tanh without library calls, for the anti-aliased tanh.
//
// log cosh x = |x| + g(2|x|) - ln 2 with g(u) = log(1 + e^-u), and
// tanh x = sign(x) (1 + 2 g'(2|x|)). g is smooth on u >= 0 and its Taylor series
// converges within pi of any point (its poles sit at +-i pi), so a table of
// degree-7 expansions at every eighth of a unit, read within 1/16 of their
// centre, gives g to within 1e-14 and g' to within 2e-12 in double (worst
// near u = 0, nearest the poles). Beyond u = 32
// g is below 1.3e-14 and is taken as 0: the anti-aliased tanh divides
// differences of log cosh by at least 1e-4, so that seam moves its output by
// less than 1e-9, and the seams between table rows by far less.

namespace kv::dsp
{
struct LogCoshTable
{
    static constexpr int kRowsPerUnit = 8;
    static constexpr double kEnd = 32.0; // u from here on: g = 0
    static constexpr int kRows = static_cast<int>(kEnd) * kRowsPerUnit + 1;
    static constexpr int kDegree = 7;

    // row[i][k]: the k-th Taylor coefficient of g at u = i / kRowsPerUnit.
    alignas(64) double row[kRows][kDegree + 1];
};

// Filled before main runs; nothing renders audio during static initialisation.
extern const LogCoshTable kLogCoshTable;

namespace logcosh_detail
{
inline constexpr double kStep = 1.0 / LogCoshTable::kRowsPerUnit;

// The row nearest to u (0 <= u < kEnd) and the distance from its centre.
inline const double* rowFor(double u, double& d) noexcept
{
    const int i = static_cast<int>(u * LogCoshTable::kRowsPerUnit + 0.5);
    d = u - i * kStep;
    return kLogCoshTable.row[i];
}
} // namespace logcosh_detail

// g(u) = log(1 + e^-u) for u >= 0 (0 for u >= 32 and for NaN).
inline double softplusOfNegative(double u) noexcept
{
    if (! (u < LogCoshTable::kEnd))
        return 0.0;
    double d = 0.0;
    const double* c = logcosh_detail::rowFor(u, d);
    // Estrin's order: the four pairs do not wait for each other.
    const double d2 = d * d;
    const double d4 = d2 * d2;
    const double low = (c[0] + c[1] * d) + d2 * (c[2] + c[3] * d);
    const double high = (c[4] + c[5] * d) + d2 * (c[6] + c[7] * d);
    return low + d4 * high;
}

// log cosh x in double, for every finite x (NaN stays NaN).
inline double fastLogCosh(double x) noexcept
{
    const double a = std::abs(x);
    return a + softplusOfNegative(2.0 * a) - 0.6931471805599453;
}

// The same for two values at once, operation for operation.
inline lanes::D2 fastLogCosh(lanes::D2 x) noexcept
{
    using lanes::D2;
    using lanes::L2;
    const D2 a = reinterpret_cast<D2>(reinterpret_cast<L2>(x) & L2 { INT64_MAX, INT64_MAX }); // |x|
    const D2 u = 2.0 * a;
    const L2 inTable = u < LogCoshTable::kEnd; // false for NaN too
    const D2 safe = lanes::select(inTable, u, D2 { 0.0, 0.0 });
    double d0 = 0.0, d1 = 0.0;
    const double* c0 = logcosh_detail::rowFor(safe[0], d0);
    const double* c1 = logcosh_detail::rowFor(safe[1], d1);
    const D2 d { d0, d1 };
    const D2 d2 = d * d;
    const D2 d4 = d2 * d2;
    auto c = [&](int k) { return D2 { c0[k], c1[k] }; };
    const D2 low = (c(0) + c(1) * d) + d2 * (c(2) + c(3) * d);
    const D2 high = (c(4) + c(5) * d) + d2 * (c(6) + c(7) * d);
    const D2 g = lanes::select(inTable, low + d4 * high, D2 { 0.0, 0.0 });
    return a + g - 0.6931471805599453;
}

// tanh x in double, within 2e-12 (exactly +-1 beyond |x| = 16).
inline double fastTanh(double x) noexcept
{
    const double u = 2.0 * std::abs(x);
    double t = 1.0;
    if (u < LogCoshTable::kEnd)
    {
        double d = 0.0;
        const double* c = logcosh_detail::rowFor(u, d);
        const double d2 = d * d;
        const double d4 = d2 * d2;
        // g'(u) from the same expansion.
        const double low = (c[1] + 2.0 * c[2] * d) + d2 * (3.0 * c[3] + 4.0 * c[4] * d);
        const double high = (5.0 * c[5] + 6.0 * c[6] * d) + d2 * (7.0 * c[7]);
        t = 1.0 + 2.0 * (low + d4 * high);
    }
    else if (std::isnan(u))
    {
        return x;
    }
    return x < 0.0 ? -t : t;
}
} // namespace kv::dsp
