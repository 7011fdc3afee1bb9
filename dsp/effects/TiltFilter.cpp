/*
 * Filters a stereo block in place with one signed amount, crossfading dry against filtered signal
 * so the centre can bypass it. prepare() must run again whenever the rate changes, since the
 * smoothing steps and held gain depend on it. Corner gain, damping and mix carry over between
 * process() calls, so block edges cause no jumps.
 */
#include "dsp/effects/TiltFilter.h"

#include "dsp/blocks/Coefficients.h"
#include "dsp/blocks/Dispatch.h"

#include <cmath>

namespace kv::dsp
{
namespace
{
constexpr float kDeadZone = 0.02f;
constexpr float kSilentMix = 1e-4f;
constexpr float kCornerSmoothing = 0.012f; // seconds, g and k
constexpr float kMixSmoothing = 0.01f;     // seconds
constexpr float kButterworth = 1.414f;
} // namespace

void TiltFilter::prepare(float rate) noexcept
{
    sampleRate = rate;
    cornerStep = smoothingStep(kCornerSmoothing, rate);
    mixStep = smoothingStep(kMixSmoothing, rate);
    // NaN compares unequal to everything, so the next filtered block works out the gain for the
    // new rate.
    targetAmount = std::numeric_limits<float>::quiet_NaN();
    firstLeft.reset();
    firstRight.reset();
    secondLeft.reset();
    secondRight.reset();
    g = -1.0f;
    mix = 0.0f;
}

float TiltFilter::cornerHz(float amount, bool highPassMode) noexcept
{
    // The 0.8 power moves the corner faster near the centre: amount 0.5 gives about 356 Hz
    // high-pass or 1.2 kHz low-pass.
    const float a = std::abs(amount);
    // Low-pass: 20 kHz at the centre down to 150 Hz; high-pass: 20 Hz up to 3 kHz.
    return highPassMode ? 20.0f * std::pow(150.0f, std::pow(a, 0.8f))
                        : 20000.0f * std::pow(0.0075f, std::pow(a, 0.8f));
}

bool TiltFilter::bypasses(float amount) const noexcept
{
    // Must stay the same test as the early return in process().
    return std::abs(amount) < kDeadZone && mix < kSilentMix;
}

KV_WIDE_DISPATCH
void TiltFilter::process(float* left, float* right, int n, float amount, float resonance, bool fourPole) noexcept
{
    const float a = std::abs(amount);
    const float mixTarget = a < kDeadZone ? 0.0f : 1.0f;
    if (a < kDeadZone && mix < kSilentMix)
    {
        mix = 0.0f;
        return;
    }

    const bool hp = amount > 0.0f;
    // Mode changes only outside the dead zone; cleared states and a negative g start the new mode
    // at its own corner without a glide.
    if (mixTarget > 0.0f && hp != highPass)
    {
        highPass = hp;
        firstLeft.reset();
        firstRight.reset();
        secondLeft.reset();
        secondRight.reset();
        g = -1.0f;
    }

    // The corner follows the mode in use, also while fading out in the centre
    // zone, so a fading filter opens instead of sweeping shut from the other side.
    if (a != targetAmount || highPass != targetHighPass)
    {
        const float fc = cornerHz(a, highPass);
        // The upper limit keeps the tangent's argument below pi/2, so g stays positive; at 44.1
        // kHz, 20 kHz becomes 19845 Hz.
        const float f = fc < 15.0f ? 15.0f : std::min(fc, 0.45f * sampleRate);
        targetAmount = a;
        targetHighPass = highPass;
        gTargetHeld = std::tan(kPi * f / sampleRate);
    }
    const float gTarget = gTargetHeld;
    if (g < 0.0f)
        g = gTarget;
    // Less damping means more resonance: 2.0 at resonance 0, 0.14 at 1.
    const float kTarget = fourPole ? 2.0f - 1.86f * resonance : kButterworth;

    const float cs = cornerStep;
    const float cm = mixStep;

    float gs = g, ks = k, ms = mix;
    for (int i = 0; i < n; ++i)
    {
        gs += (gTarget - gs) * cs;
        ks += (kTarget - ks) * cs;
        ms += (mixTarget - ms) * cm;

        auto stage = [&](Svf& filter, float x, float damping)
        {
            const Svf::Out o = filter.process(x, gs, damping);
            return highPass ? o.high : o.low;
        };
        float yl = stage(firstLeft, left[i], ks);
        float yr = stage(firstRight, right[i], ks);
        if (fourPole)
        {
            yl = stage(secondLeft, yl, 1.0f);
            yr = stage(secondRight, yr, 1.0f);
        }
        left[i] += (yl - left[i]) * ms;
        right[i] += (yr - right[i]) * ms;
    }
    g = gs;
    k = ks;
    mix = ms;
}
} // namespace kv::dsp
