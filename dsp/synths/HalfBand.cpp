#include "dsp/synths/HalfBand.h"

#include "dsp/blocks/Dispatch.h"
#include "dsp/blocks/Lanes.h"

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

KV_WIDE_DISPATCH
void HalfBand::decimate(float* buffer, int n) noexcept
{
    // The twelve sections as a wavefront in three vectors of four lanes: lane
    // l of vector m is section 4m + l (A0 B0 A1 B1 | A2 B2 A3 B3 | A4 B4 A5
    // B5), and the sections of stage k = 2m + l/2 work on pair t - k at step t,
    // each taking what the stage before it gave at the step before. Every lane
    // does process()'s arithmetic for its section, so the output has the same
    // bits. In the first and last five steps the stages with no pair of this
    // call keep their state, so the state between calls is the one of
    // process() and the output does not depend on how the samples are cut
    // into calls.
    using namespace lanes;
    static_assert(kCoefficients == 12, "three vectors of four sections");
    constexpr int kFill = kCoefficients / 2 - 1; // steps before the last stage has a pair
    if (n <= kFill)
    {
        for (int i = 0; i < n; ++i)
            buffer[i] = process(buffer[2 * i], buffer[2 * i + 1]);
        return;
    }

    const F4 c0 = load(c.data()), c1 = load(c.data() + 4), c2 = load(c.data() + 8);
    F4 x0 = load(x.data()), x1 = load(x.data() + 4), x2 = load(x.data() + 8);
    F4 y0 = load(y.data()), y1 = load(y.data() + 4), y2 = load(y.data() + 8);

    // Which lanes work at the steps of the start (stage <= t) and of the end
    // (stage > t - n), per vector.
    static constexpr I4 kStart[kFill][3] = {
        { { -1, -1, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } },
        { { -1, -1, -1, -1 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } },
        { { -1, -1, -1, -1 }, { -1, -1, 0, 0 }, { 0, 0, 0, 0 } },
        { { -1, -1, -1, -1 }, { -1, -1, -1, -1 }, { 0, 0, 0, 0 } },
        { { -1, -1, -1, -1 }, { -1, -1, -1, -1 }, { -1, -1, 0, 0 } },
    };
    static constexpr I4 kEnd[kFill][3] = {
        { { 0, 0, -1, -1 }, { -1, -1, -1, -1 }, { -1, -1, -1, -1 } },
        { { 0, 0, 0, 0 }, { -1, -1, -1, -1 }, { -1, -1, -1, -1 } },
        { { 0, 0, 0, 0 }, { 0, 0, -1, -1 }, { -1, -1, -1, -1 } },
        { { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { -1, -1, -1, -1 } },
        { { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, -1, -1 } },
    };

    // One step; path A takes the newer input of the pair, path B the older.
    F4 in0, in1, in2, next0, next1, next2;
    auto step = [&](F4 pair) // { older, newer, -, - }
    {
        in0 = __builtin_shufflevector(pair, y0, 1, 0, 4, 5);
        in1 = __builtin_shufflevector(y0, y1, 2, 3, 4, 5);
        in2 = __builtin_shufflevector(y1, y2, 2, 3, 4, 5);
        next0 = (in0 - y0) * c0 + x0;
        next1 = (in1 - y1) * c1 + x1;
        next2 = (in2 - y2) * c2 + x2;
    };
    auto keep = [&](const I4* active)
    {
        x0 = select(active[0], in0, x0);
        x1 = select(active[1], in1, x1);
        x2 = select(active[2], in2, x2);
        y0 = select(active[0], next0, y0);
        y1 = select(active[1], next1, y1);
        y2 = select(active[2], next2, y2);
    };
    auto pairAt = [&](int t) { return F4 { buffer[2 * t], buffer[2 * t + 1], 0.0f, 0.0f }; };
    auto output = [&](int t) { buffer[t - kFill] = 0.5f * (y2[2] + y2[3]); };

    for (int t = 0; t < kFill; ++t)
    {
        step(pairAt(t));
        keep(kStart[t]);
    }
    for (int t = kFill; t < n; ++t)
    {
        step(pairAt(t));
        x0 = in0;
        x1 = in1;
        x2 = in2;
        y0 = next0;
        y1 = next1;
        y2 = next2;
        output(t);
    }
    for (int t = n; t < n + kFill; ++t)
    {
        step(F4 {});
        keep(kEnd[t - n]);
        output(t);
    }

    store(x.data(), x0);
    store(x.data() + 4, x1);
    store(x.data() + 8, x2);
    store(y.data(), y0);
    store(y.data() + 4, y1);
    store(y.data() + 8, y2);
}
} // namespace kv::dsp
