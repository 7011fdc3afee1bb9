#include "dsp/effects/MasterChain.h"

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

// later[k] = the largest of peaks[k..N), 0 past the end, four at a time from
// the top: the same values a scan of the window finds, whatever the order. A
// NaN among the peaks is passed over.
template <size_t N>
void laterMaxima(const std::array<float, N>& peaks, std::array<float, N + 1>& later) noexcept
{
    using namespace lanes;
    static_assert(N % kWidth == 0, "whole groups of four");
    auto larger = [](F4 a, F4 b) { return select(b > a, b, a); };
    const F4 zero {};
    later[N] = 0.0f;
    F4 carry = zero;
    for (size_t i = N; i > 0; i -= kWidth)
    {
        F4 v = larger(zero, load(peaks.data() + i - kWidth));
        v = larger(v, __builtin_shufflevector(v, zero, 1, 2, 3, 4));
        v = larger(v, __builtin_shufflevector(v, zero, 2, 3, 4, 5));
        v = larger(v, carry);
        store(later.data() + i - kWidth, v);
        carry = shuffle<0, 0, 0, 0>(v);
    }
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
    const float G = std::tan(kPi * std::min(0.49f * rate, kDcHz) / rate);
    rated.dcC = G / (1.0f + G);
    rated.glueAttack = timeConstantPerSample(0.02f, rate);
    rated.glueRelease = timeConstantPerSample(0.14f, rate);
    rated.limiterRelease = timeConstantPerSample(0.09f, rate);
    rated.limiterAttack = std::exp(-1.0f / kLimiterAttackSamples);
    glueLaw = {};
    volumeGain = {};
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
    laterPeaks.fill(0.0f);
    lapPeak = 0.0f;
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

    const float dcC = rated.dcC;

    const float driveAmount = value(s, param::mstDrive);
    const bool driveOn = driveAmount > 0.005f;
    const float D = 1.0f + 3.0f * driveAmount;
    const float driveMakeUp = (1.0f + 0.35f * driveAmount) / D;

    const float glueAmount = value(s, param::mstGlue);
    const bool glueOn = glueAmount > 0.005f;
    if (glueAmount != glueLaw.amount)
    {
        const float ratio = 1.5f + 2.0f * glueAmount;
        glueLaw = { glueAmount, std::pow(10.0f, (-2.0f - 10.0f * glueAmount) / 20.0f), 1.0f / ratio - 1.0f,
                    std::pow(10.0f, 2.0f * glueAmount / 20.0f) };
    }
    const float threshold = glueLaw.threshold, exponent = glueLaw.exponent, glueMakeUp = glueLaw.makeUp;

    const float width = value(s, param::mstWidth);
    const bool widthOn = std::abs(width - 1.0f) > 0.005f;
    const float volume =
        volumeGain(value(s, param::mstVolume), [](float db) { return std::pow(10.0f, db / 20.0f); });
    const Dynamics d { width, volume, 1.0f - rated.limiterAttack, 1.0f - rated.limiterRelease };

    // In stretches of kStretch samples. Each runs the filters (DC blocker
    // and shelves) and the drive, then the glue's envelope, then what waits
    // on nothing (the glue's gain, width and volume, in lanes) and the
    // limiter. The filters and the envelope are the two long recurrences, so
    // the filters run a stretch ahead, in one loop with the envelope of the
    // stretch before: each runs in the other's shadow. Every sample gets the
    // operations of a sample-by-sample chain in the same order, so the bits
    // do not depend on the stretches.
    // The states the loops carry live in locals: the buffers are floats, so
    // the compiler could not otherwise keep a member in a register past a
    // store to them.
    float dcL = dcLeft, dcR = dcRight;
    Biquad lowL = lowLeft, lowR = lowRight, highL = highLeft, highR = highRight;
    auto filter = [&](int i)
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
    };
    auto drive = [&](int from, int m)
    {
        if (driveOn)
        {
            driveLeft.processRun(left + from, m, D, driveMakeUp);
            driveRight.processRun(right + from, m, D, driveMakeUp);
        }
    };

    const float attackStep = 1.0f - rated.glueAttack, releaseStep = 1.0f - rated.glueRelease;
    float envelope = glueEnvelope, glueGain = glue;
    alignas(16) float gains[kStretch];
    // The glue's envelope and gain at sample i, into gains[k]: the gain times
    // the make-up, the factor every sample of both channels takes.
    auto glueStep = [&](int i, int k)
    {
        const float level = std::max(std::abs(left[i]), std::abs(right[i]));
        envelope += (level - envelope) * (level > envelope ? attackStep : releaseStep);
        glueGain = envelope > threshold ? std::pow(envelope / threshold, exponent) : 1.0f;
        gains[k] = glueGain * glueMakeUp;
    };

    int from = 0;
    int m = std::min(n, kStretch);
    for (int i = 0; i < m; ++i)
        filter(i);
    drive(0, m);
    while (from < n)
    {
        const int next = from + m;
        const int mNext = std::min(n - next, kStretch);
        int k = 0;
        if (glueOn)
        {
            for (const int both = std::min(m, mNext); k < both; ++k)
            {
                glueStep(from + k, k);
                filter(next + k);
            }
            for (int j = k; j < m; ++j)
                glueStep(from + j, j);
        }
        else
        {
            glueGain = 1.0f;
            std::fill_n(gains, m, 1.0f);
        }
        for (int j = k; j < mNext; ++j)
            filter(next + j);
        drive(next, mNext);

        // The limiter, in runs that end where its ring turns.
        for (int done = 0; done < m;)
        {
            const int run = std::min(m - done, kLookAhead - index);
            if (widthOn)
                limitRun<true>(left + from + done, right + from + done, gains + done, run, d);
            else
                limitRun<false>(left + from + done, right + from + done, gains + done, run, d);
            done += run;
        }
        from = next;
        m = mNext;
    }
    dcLeft = dcL;
    dcRight = dcR;
    lowLeft = lowL;
    lowRight = lowR;
    highLeft = highL;
    highRight = highR;
    glueEnvelope = envelope;
    glue = glueGain;
}

template <bool Width>
void MasterChain::limitRun(float* left, float* right, const float* gains, int m, const Dynamics& d) noexcept
{
    using namespace lanes;
    const int at = index;
    if (at == 0)
    {
        laterMaxima(peaks, laterPeaks);
        lapPeak = 0.0f;
    }
    // The glue's gain, the width and the volume wait on nothing: lanes. The
    // new entries of the window go straight into its ring: the previous
    // turn's entries they replace are already in laterPeaks.
    alignas(16) float newLeft[kLookAhead], newRight[kLookAhead];
    float* const entering = peaks.data() + at;
    auto larger = [](F4 a, F4 b) { return select(b > a, b, a); }; // passes a NaN over
    F4 loudest {};
    int i = 0;
    for (; i + kWidth <= m; i += kWidth)
    {
        const F4 g = load(gains + i);
        F4 l = load(left + i) * g;
        F4 r = load(right + i) * g;
        if constexpr (Width)
        {
            const F4 mid = 0.5f * (l + r);
            const F4 side = 0.5f * (l - r) * d.width;
            l = mid + side;
            r = mid - side;
        }
        l *= d.volume;
        r *= d.volume;
        store(newLeft + i, l);
        store(newRight + i, r);
        const F4 e = larger(absOf(l), absOf(r));
        store(entering + i, e);
        loudest = larger(loudest, e);
    }
    float loudestEntry = std::max({ loudest[0], loudest[1], loudest[2], loudest[3] });
    for (; i < m; ++i)
    {
        float l = left[i] * gains[i];
        float r = right[i] * gains[i];
        if constexpr (Width)
        {
            const float mid = 0.5f * (l + r);
            const float side = 0.5f * (l - r) * d.width;
            l = mid + side;
            r = mid - side;
        }
        l *= d.volume;
        r *= d.volume;
        newLeft[i] = l;
        newRight[i] = r;
        entering[i] = std::max(std::abs(l), std::abs(r));
        loudestEntry = std::max(loudestEntry, entering[i]);
    }
    // The ring's extra slot repeats its first, so the sample that leaves is
    // always the slot after the one entering: once this turn's first entry
    // is in, it is the one the turn's last sample lets out.
    if (at == 0)
    {
        delayLeft[kLookAhead] = newLeft[0];
        delayRight[kLookAhead] = newRight[0];
    }

    // The window of every sample here holds this turn's entries up to it
    // and the previous turn's after it, whose largest from the run's second
    // slot on bounds them all.
    const float lapMax = std::max(lapPeak, loudestEntry);
    float* const ringLeft = delayLeft.data() + at;
    float* const ringRight = delayRight.data() + at;
    const float limit = gain;
    if (std::max(lapMax, laterPeaks[static_cast<size_t>(at + 1)]) <= kCeiling
        && limit + (1.0f - limit) * d.limiterReleaseStep == limit)
    {
        // Every target is 1 and the gain sits where its release towards 1
        // leaves it: exactly 1, or just below, where the step no longer
        // moves it (as it stays after the limiter has worked). What leaves
        // is the entry of 63 samples before, read from the slot ahead
        // before that slot takes its new entry.
        for (i = 0; i + kWidth <= m; i += kWidth)
        {
            store(left + i, outputClip(load(ringLeft + i + 1) * limit));
            store(right + i, outputClip(load(ringRight + i + 1) * limit));
            store(ringLeft + i, load(newLeft + i));
            store(ringRight + i, load(newRight + i));
        }
        for (; i < m; ++i)
        {
            left[i] = outputClip(ringLeft[i + 1] * limit);
            right[i] = outputClip(ringRight[i + 1] * limit);
            ringLeft[i] = newLeft[i];
            ringRight[i] = newRight[i];
        }
    }
    else
    {
        // Look-ahead limiter: the gain for a sample comes from the loudest of
        // it and the 63 samples after it. The attack and release are
        // branches, not selects: each is taken for long runs, so its compare
        // stays off the gain's chain. The snap needs a look only in the
        // attack: in the release the gain moves up to the target at most,
        // never a quarter above it.
        float moving = limit, running = lapPeak;
        for (int k = 0; k < m; ++k)
        {
            // std::max(a, b) keeps a when b is NaN: a NaN never enters the maximum.
            running = std::max(running, entering[k]);
            const float peak = std::max(running, laterPeaks[static_cast<size_t>(at + k + 1)]);
            const float target = peak > kCeiling ? kCeiling / peak : 1.0f;
            if (target < moving)
            {
                moving += (target - moving) * d.limiterAttackStep;
                if (target < moving - kLimiterSnap)
                    moving = target;
            }
            else
            {
                moving += (target - moving) * d.limiterReleaseStep;
            }
            left[k] = outputClip(ringLeft[k + 1] * moving);
            right[k] = outputClip(ringRight[k + 1] * moving);
            ringLeft[k] = newLeft[k];
            ringRight[k] = newRight[k];
        }
        gain = moving;
    }
    lapPeak = lapMax;
    index = at + m == kLookAhead ? 0 : at + m;
}
} // namespace kv::dsp
