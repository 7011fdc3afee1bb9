#include "dsp/blocks/LogCosh.h"

#include <array>
#include <cmath>

namespace kv::dsp
{
namespace
{
// h(a) = log(1 + e^-2a) - ln 2 and its first two derivatives, in long double,
// written with e = e^-2a so nothing cancels for large a.
struct Knot
{
    long double value, slope, curve;
};

Knot knotAt(long double a)
{
    const long double e = std::exp(-2.0L * a);
    return { std::log1p(e) - std::log(2.0L), -2.0L * e / (1.0L + e), 4.0L * e / ((1.0L + e) * (1.0L + e)) };
}

// The quintic on [0, 1] that meets k0 at 0 and k1 at 1 in value, slope and
// curve, for knots width apart: coefficients of u^0..u^5.
using Quintic = std::array<long double, LogCoshTable::kDegree + 1>;

Quintic hermite(const Knot& k0, const Knot& k1, long double width)
{
    const long double v0 = k0.value, s0 = width * k0.slope, q0 = width * width * k0.curve / 2.0L;
    const long double s1 = width * k1.slope, q1 = width * width * k1.curve / 2.0L;
    // What the cubic, quartic and quintic terms must add at u = 1.
    const long double r0 = k1.value - v0 - s0 - q0;
    const long double r1 = s1 - s0 - 2.0L * q0;
    const long double r2 = 2.0L * q1 - 2.0L * q0;
    return { v0, s0, q0, 10.0L * r0 - 4.0L * r1 + r2 / 2.0L, -15.0L * r0 + 7.0L * r1 - r2, 6.0L * r0 - 3.0L * r1 + r2 / 2.0L };
}

// p(scale t + offset) as a polynomial in t.
Quintic substitute(const Quintic& p, long double scale, long double offset)
{
    Quintic out {};
    Quintic power {}; // (scale t + offset)^k
    power[0] = 1.0L;
    for (size_t k = 0; k < p.size(); ++k)
    {
        for (size_t j = 0; j <= k; ++j)
            out[j] += p[k] * power[j];
        Quintic next {};
        for (size_t j = 0; j <= k && j + 1 < next.size(); ++j)
        {
            next[j + 1] += power[j] * scale;
            next[j] += power[j] * offset;
        }
        power = next;
    }
    return out;
}

LogCoshTable build()
{
    LogCoshTable table {};
    constexpr long double rows = LogCoshTable::kPiecesPerUnit;
    const long double ln2 = std::log(2.0L);
    const int pieces = LogCoshTable::kRows - 1;
    for (int i = 0; i < pieces; ++i)
    {
        // Row i is read for s = |x| rows within 1/2 of i, as t = s - i. Its
        // piece runs between knots half a row either side; the first one
        // starts at 0, the only side it is read on, so that it is exact
        // there (log cosh 0 = 0, tanh 0 = 0). The last one ends on the
        // constant, level and flat.
        const long double from = i == 0 ? 0.0L : i - 0.5L;
        const long double to = i + 0.5L;
        const Knot k0 = knotAt(from / rows);
        const Knot k1 = i + 1 < pieces ? knotAt(to / rows) : Knot { -ln2, 0.0L, 0.0L };
        // u = (s - from) / (to - from) = (t + i - from) / (to - from)
        const long double span = to - from;
        const Quintic c = substitute(hermite(k0, k1, span / rows), 1.0L / span, (i - from) / span);
        for (int k = 0; k <= LogCoshTable::kDegree; ++k)
            table.row[i][k] = static_cast<double>(c[static_cast<size_t>(k)]);
    }
    table.row[pieces][0] = static_cast<double>(-ln2);
    return table;
}
} // namespace

const LogCoshTable kLogCoshTable = build();
} // namespace kv::dsp
