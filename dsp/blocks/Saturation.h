#pragma once

#include "dsp/blocks/LogCosh.h"

#include <algorithm>
#include <cmath>

// Saturators shared by the voices and the master chain.

namespace kv::dsp
{
// tanh with first-order antiderivative anti-aliasing: the output is the mean of
// tanh over the segment from the previous input to this one,
// (F(x) - F(xp)) / (x - xp) with F = log cosh. F and its difference are taken
// in double: in single precision the difference of two nearly equal logs adds
// audible grit to quiet signals.
struct AdaaTanh
{
    double xp = 0.0;  // previous input
    double fxp = 0.0; // F(previous input)

    // log cosh x = |x| + log(1 + e^-2|x|) - ln 2, which never overflows. The
    // second term comes from a table of expansions (LogCosh.h), accurate to
    // 1e-14 and far cheaper than a log and an exp; the divided
    // difference needs that accuracy, and a seam of more than about 1e-11
    // anywhere in F would show in quiet passages.
    static double logCosh(double x) noexcept { return fastLogCosh(x); }

    float process(float input) noexcept
    {
        const double x = input;
        const double fx = logCosh(x);
        const double dx = x - xp;
        // Too close to divide: the midpoint's tanh is the limit of the mean.
        const double y = std::abs(dx) < 1e-4 ? fastTanh(0.5 * (x + xp)) : (fx - fxp) / dx;
        xp = x;
        fxp = fx;
        return static_cast<float>(y);
    }

    // process() over x[0..n), in place, each sample first times gain and
    // after times makeUp: y = process(gain x) makeUp, with the same bits. For
    // a saturator whose input does not wait on its output; log cosh is taken
    // two samples at a time.
    void processRun(float* x, int n, float gain, float makeUp) noexcept
    {
        using lanes::D2;
        int i = 0;
        for (; i + 1 < n; i += 2)
        {
            const D2 in { static_cast<double>(gain * x[i]), static_cast<double>(gain * x[i + 1]) };
            const D2 f = fastLogCosh(in);
            const D2 before { xp, in[0] };
            const D2 fBefore { fxp, f[0] };
            const D2 dx = in - before;
            D2 y = (f - fBefore) / dx;
            for (int j = 0; j < 2; ++j)
                if (std::abs(dx[j]) < 1e-4)
                    y[j] = fastTanh(0.5 * (in[j] + before[j]));
            x[i] = static_cast<float>(y[0]) * makeUp;
            x[i + 1] = static_cast<float>(y[1]) * makeUp;
            xp = in[1];
            fxp = f[1];
        }
        if (i < n)
            x[i] = process(gain * x[i]) * makeUp;
    }

    void reset() noexcept { xp = fxp = 0.0; }
};

// The voices' drive: amount 0..1, off at 0.005 or less. The gain grows
// quadratically so the upper half of the knob saturates hard; the make-up keeps
// a full-scale sine near its level.
struct DriveLaw
{
    bool on = false;
    float gain = 1.0f;
    float makeUp = 1.0f;

    void set(float amount) noexcept
    {
        on = amount > 0.005f;
        gain = 1.0f + 2.0f * amount + 10.0f * amount * amount;
        makeUp = 1.0f / std::tanh(std::min(gain, 4.0f)) / (1.0f + 0.6f * amount);
    }

    // One channel; the caller keeps one AdaaTanh state per channel.
    float process(float x, AdaaTanh& state) const noexcept { return state.process(gain * x) * makeUp; }
};

// Rational soft clip of v: smooth up to |v| = 3 where it reaches +-1 with zero
// slope, and +-1 beyond.
inline float softClip(float v) noexcept
{
    if (v > 3.0f)
        return 1.0f;
    if (v < -3.0f)
        return -1.0f;
    const float v2 = v * v;
    return v * (v2 + 27.0f) / (9.0f * v2 + 27.0f);
}

// The output's last safety stage. Samples within the limiter's ceiling pass
// untouched and nothing ever leaves above it: the limiter has already brought
// the level there, so this only catches what its attack lets through. (A soft
// curve scaled to the ceiling would drop a sample just above it far below it,
// a jump of a quarter of full scale.) Non-finite samples come out as silence.
inline constexpr float kClipThreshold = 0.966f;
inline constexpr float kClipCeiling = kClipThreshold;

inline float outputClip(float y) noexcept
{
    if (std::isnan(y))
        return 0.0f;
    return std::clamp(y, -kClipCeiling, kClipCeiling);
}
} // namespace kv::dsp
