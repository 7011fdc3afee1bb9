#include "dsp/MasterChain.h"

#include "dsp/SnapshotValues.h"
#include "dsp/blocks/Coefficients.h"
#include "dsp/blocks/Dispatch.h"
#include "dsp/blocks/Lanes.h"

#include <algorithm>
#include <cmath>

namespace kv::dsp
{
namespace
{
constexpr float kDcHz = 8.0f;
constexpr float kLowShelfHz = 110.0f;
constexpr float kHighShelfHz = 7500.0f;
constexpr float kShelfStepDb = 0.01f;   // smaller gain moves keep the coefficients
constexpr float kShelfActiveDb = 0.05f;
constexpr float kLimiterSnap = 0.25f;   // a target this far below the gain is taken at once
// The limiter's attack: a time constant of 0.3 of its window, at every rate.
constexpr float kLimiterAttackSamples = 0.3f * MasterChain::kLookAhead;

// The largest of the limiter's peaks (which are magnitudes), four lanes at a
// time: the same value std::max_element finds, for a fraction of its
// compares and branches. A NaN among the peaks is passed over.
template <size_t N>
float largestPeak(const std::array<float, N>& peaks) noexcept
{
    using namespace lanes;
    static_assert(N % (4 * kWidth) == 0, "whole groups of four vectors");
    F4 m0 = load(peaks.data()), m1 = load(peaks.data() + 4), m2 = load(peaks.data() + 8),
       m3 = load(peaks.data() + 12);
    auto larger = [](F4 a, F4 b) { return select(b > a, b, a); };
    for (size_t i = 4 * kWidth; i < N; i += 4 * kWidth)
    {
        m0 = larger(m0, load(peaks.data() + i));
        m1 = larger(m1, load(peaks.data() + i + 4));
        m2 = larger(m2, load(peaks.data() + i + 8));
        m3 = larger(m3, load(peaks.data() + i + 12));
    }
    F4 m = larger(larger(m0, m1), larger(m2, m3));
    m = larger(m, shuffle<2, 3, 0, 1>(m));
    m = larger(m, shuffle<1, 0, 3, 2>(m));
    return m[0];
}

float dcBlock(float x, float& s, float c) noexcept
{
    const float v = (x - s) * c;
    const float lp = s + v;
    s = v + lp;
    return x - lp;
}
} // namespace

void MasterChain::prepare(float rate) noexcept
{
    sampleRate = rate;
    lowLeft.reset();
    lowRight.reset();
    highLeft.reset();
    highRight.reset();
    cachedLow = cachedHigh = 99.0f;
    driveLeft.reset();
    driveRight.reset();
    glueEnvelope = 0.0f;
    glue = 1.0f;
    delayLeft.fill(0.0f);
    delayRight.fill(0.0f);
    peaks.fill(0.0f);
    windowPeak = 0.0f;
    index = 0;
    gain = 1.0f;
    dcLeft = dcRight = 0.0f;
}

void MasterChain::updateShelves(const Snapshot& s) noexcept
{
    // The right filter takes the new coefficients but keeps its state, as the
    // left one does: zeroing it would click on the right while a shelf turns.
    const float low = value(s, param::mstLow);
    if (std::abs(low - cachedLow) > kShelfStepDb)
    {
        cachedLow = low;
        lowLeft.c = lowRight.c = Biquad::lowShelf(low, kLowShelfHz, sampleRate);
    }
    const float high = value(s, param::mstHigh);
    if (std::abs(high - cachedHigh) > kShelfStepDb)
    {
        cachedHigh = high;
        highLeft.c = highRight.c = Biquad::highShelf(high, kHighShelfHz, sampleRate);
    }
}

KV_WIDE_DISPATCH
void MasterChain::process(float* left, float* right, int n, const Snapshot& s) noexcept
{
    updateShelves(s);
    const bool shelves = std::max(std::abs(cachedLow), std::abs(cachedHigh)) > kShelfActiveDb;

    const float G = std::tan(kPi * std::min(0.49f * sampleRate, kDcHz) / sampleRate);
    const float dcC = G / (1.0f + G);

    const float driveAmount = value(s, param::mstDrive);
    const bool driveOn = driveAmount > 0.005f;
    const float D = 1.0f + 3.0f * driveAmount;
    const float driveMakeUp = (1.0f + 0.35f * driveAmount) / D;

    const float glueAmount = value(s, param::mstGlue);
    const bool glueOn = glueAmount > 0.005f;
    const float threshold = std::pow(10.0f, (-2.0f - 10.0f * glueAmount) / 20.0f);
    const float ratio = 1.5f + 2.0f * glueAmount;
    const float glueMakeUp = std::pow(10.0f, 2.0f * glueAmount / 20.0f);
    const float glueAttack = timeConstantPerSample(0.02f, sampleRate);
    const float glueRelease = timeConstantPerSample(0.14f, sampleRate);

    const float width = value(s, param::mstWidth);
    const bool widthOn = std::abs(width - 1.0f) > 0.005f;
    const float volume = std::pow(10.0f, value(s, param::mstVolume) / 20.0f);
    const float limiterRelease = timeConstantPerSample(0.09f, sampleRate);
    const float limiterAttack = std::exp(-1.0f / kLimiterAttackSamples);

    // In three passes: the filters, the drive (whose input never waits on
    // its output, so it runs two samples at a time), then the dynamics.
    // The states the loops carry live in locals: the buffers are floats, so
    // the compiler could not otherwise keep a member in a register past a
    // store to them.
    float dcL = dcLeft, dcR = dcRight;
    Biquad lowL = lowLeft, lowR = lowRight, highL = highLeft, highR = highRight;
    for (int i = 0; i < n; ++i)
    {
        float l = dcBlock(left[i], dcL, dcC);
        float r = dcBlock(right[i], dcR, dcC);

        if (shelves)
        {
            l = highL.process(lowL.process(l));
            r = highR.process(lowR.process(r));
        }
        left[i] = l;
        right[i] = r;
    }
    dcLeft = dcL;
    dcRight = dcR;
    lowLeft = lowL;
    lowRight = lowR;
    highLeft = highL;
    highRight = highR;
    if (driveOn)
    {
        driveLeft.processRun(left, n, D, driveMakeUp);
        driveRight.processRun(right, n, D, driveMakeUp);
    }

    float envelope = glueEnvelope, glueGain = glue, peakNow = windowPeak, limit = gain;
    int at = index;
    for (int i = 0; i < n; ++i)
    {
        float l = left[i];
        float r = right[i];
        if (glueOn)
        {
            const float level = std::max(std::abs(l), std::abs(r));
            const float coefficient = level > envelope ? glueAttack : glueRelease;
            envelope += (level - envelope) * (1.0f - coefficient);
            glueGain = envelope > threshold ? std::pow(envelope / threshold, 1.0f / ratio - 1.0f) : 1.0f;
            l *= glueGain * glueMakeUp;
            r *= glueGain * glueMakeUp;
        }
        else
        {
            glueGain = 1.0f;
        }

        if (widthOn)
        {
            const float mid = 0.5f * (l + r);
            const float side = 0.5f * (l - r) * width;
            l = mid + side;
            r = mid - side;
        }

        l *= volume;
        r *= volume;

        // Look-ahead limiter: the gain for a sample comes from the loudest of
        // it and the 63 samples after it.
        const auto slot = static_cast<size_t>(at);
        delayLeft[slot] = l;
        delayRight[slot] = r;
        const float entering = std::max(std::abs(l), std::abs(r));
        const float leaving = peaks[slot];
        peaks[slot] = entering;
        // The window's maximum, kept up to date: a full scan only when the
        // entry that leaves was the maximum and nothing larger replaces it.
        if (entering >= peakNow)
            peakNow = entering;
        else if (leaving >= peakNow)
            peakNow = largestPeak(peaks);
        const float peak = peakNow;
        const float target = peak > kCeiling ? kCeiling / peak : 1.0f;
        const float coefficient = target < limit ? limiterAttack : limiterRelease;
        limit += (target - limit) * (1.0f - coefficient);
        if (target < limit - kLimiterSnap)
            limit = target;
        if (++at == kLookAhead)
            at = 0;
        const auto out = static_cast<size_t>(at);

        left[i] = outputClip(delayLeft[out] * limit);
        right[i] = outputClip(delayRight[out] * limit);
    }
    glueEnvelope = envelope;
    glue = glueGain;
    windowPeak = peakNow;
    gain = limit;
    index = at;
}
} // namespace kv::dsp
