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

    // Input steps below this take the fallback.
    static constexpr double kTinyStep = 1e-4;

    // From the table of smooth pieces in LogCosh.h: the divided difference
    // shows the error of log cosh only through its slope, which stays within
    // 1.2e-9, for every input step and across the seams between pieces.
    static double logCosh(double x) noexcept { return fastLogCosh(x); }

    float process(float input) noexcept
    {
        const double x = input;
        const double fx = logCosh(x);
        const double dx = x - xp;
        // Too close to divide: the midpoint's tanh is the limit of the mean.
        const double y = std::abs(dx) < kTinyStep ? fastTanh(0.5 * (x + xp)) : (fx - fxp) / dx;
        xp = x;
        fxp = fx;
        return static_cast<float>(y);
    }

    // process() over x[0..n), in place, each sample first times gain and
    // after times makeUp: y = process(gain x) makeUp, with the same bits. For
    // a saturator whose input does not wait on its output; four samples are
    // taken at a time.
    void processRun(float* x, int n, float gain, float makeUp) noexcept
    {
        using lanes::D4;
        using lanes::L4;
        int i = 0;
        if (n >= 4)
        {
            // Lane 3 of these is the previous input and its log cosh.
            D4 lastIn = D4 {} + xp;
            D4 lastF = D4 {} + fxp;
            for (; i + 3 < n; i += 4)
            {
                const lanes::F4 scaled = gain * lanes::load(x + i);
                const D4 in { scaled[0], scaled[1], scaled[2], scaled[3] };
                D4 f;
                logcosh_detail::Piece<D4> piece;
                L4 row;
                logcosh_detail::logCosh(in, f, piece, row);
                const D4 before = __builtin_shufflevector(lastIn, in, 3, 4, 5, 6);
                const D4 fBefore = __builtin_shufflevector(lastF, f, 3, 4, 5, 6);
                const D4 dx = in - before;
                D4 y = (f - fBefore) / dx;
                const L4 tiny = reinterpret_cast<D4>(reinterpret_cast<L4>(dx) & INT64_MAX) < kTinyStep;
                const L4 any = tiny | __builtin_shufflevector(tiny, tiny, 2, 3, 0, 1);
                if ((any[0] | any[1]) != 0)
                {
                    // The midpoint is within 5e-5 of the input: nearly always on its piece.
                    D4 t;
                    logcosh_detail::tanhNear(0.5 * (in + before), tiny, piece, row, t);
                    logcosh_detail::assignWhere(tiny, t, y);
                }
                lanes::store(x + i, __builtin_convertvector(y, lanes::F4) * makeUp);
                lastIn = in;
                lastF = f;
            }
            xp = lastIn[3];
            fxp = lastF[3];
        }
        for (; i < n; ++i)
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

// softClip of four values, each lane as the one-value form gives it.
inline lanes::F4 softClip(lanes::F4 v) noexcept
{
    const lanes::F4 v2 = v * v;
    const lanes::F4 curve = v * (v2 + 27.0f) / (9.0f * v2 + 27.0f);
    return lanes::select(v > 3.0f, lanes::splat(1.0f), lanes::select(v < -3.0f, lanes::splat(-1.0f), curve));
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

// Four samples of outputClip, each lane the scalar's result.
inline lanes::F4 outputClip(lanes::F4 y) noexcept
{
    using namespace lanes;
    const F4 ceiling = splat(kClipCeiling);
    const F4 lifted = select(y < -ceiling, -ceiling, y);
    const F4 clipped = select(ceiling < lifted, ceiling, lifted);
    return select(y == y, clipped, F4 {});
}
} // namespace kv::dsp
