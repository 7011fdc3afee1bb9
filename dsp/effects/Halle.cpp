#include "dsp/effects/Halle.h"

#include "dsp/SnapshotValues.h"
#include "dsp/blocks/Coefficients.h"
#include "dsp/blocks/Dispatch.h"
#include "dsp/blocks/WideLanes.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace kv::dsp
{
namespace
{
constexpr float kSecondsPerMs = 0.001f;

// Every line holds twice its base length (size 2) plus the 3.2 ms modulation
// swing, with room to spare.
constexpr float kLineHeadroomSeconds = 0.004f;
constexpr int kLineSpareSamples = 8;

constexpr float kPreDelaySeconds = 0.32f; // the longest pre-delay, 0.3 s, always fits
constexpr float kEarlySeconds = 0.2f;

// Early reflection taps in milliseconds and their weights: the first, third,
// fifth and seventh build the left side, the others the right, with mixed
// signs so the two sides decorrelate.
constexpr float kTapMs[8] = { 5.3f, 9.7f, 13.1f, 17.9f, 23.3f, 29.9f, 37.1f, 44.7f };
constexpr float kTapGain[8] = { 0.82f, -0.71f, 0.64f, 0.58f, -0.5f, 0.44f, -0.37f, 0.31f };

// Diffusers: left through the first two, right through the last two.
constexpr float kAllpassSeconds[4] = { 0.00296f, 0.00223f, 0.00789f, 0.00577f };
constexpr float kAllpassGain[2] = { 0.62f, 0.58f };

constexpr float kSizeSmoothing = 0.25f; // seconds
constexpr float kModSeconds = 0.0016f;  // half the modulation swing at full depth
constexpr float kLineFixedDelay = 2.0f; // samples
// sine + 1 never reaches past this, with the modulators' creep.
constexpr float kSwingBound = 2.01f;
constexpr float kInputGain = 0.5f;
constexpr float kOutputGain = 0.42f;
constexpr float kEarlyIntoHall = 0.45f;
constexpr float kEarlyOut = 0.55f;
constexpr float kSilentInput = 1e-7f;
constexpr float kSilentOutput = 1e-6f;
// ln 10: 10^x = e^(x ln 10).
constexpr float kLn10 = 2.30258509f;
// From this rate on every line read reaches more than a group of samples
// back (the shortest is 39.7 ms x 0.35 plus two samples).
constexpr float kGroupedFromHz = 2000.0f;

// The eight lines side by side in one value (F8), and four of them or four
// samples of one (F4) where lanes move between halves.
using lanes::F4;
using lanes::I4;
using lanes::F8;
using lanes::I8;
constexpr int kGroup = 8;

// e^x for x <= 0 in eight lanes, without a library call: 2^(x log2 e) split
// into a whole power, set straight into the exponent bits, and a fraction f
// in [-0.5, 0.5] whose power comes from the degree-7 series of 2^f (relative
// error below 1e-8, under float rounding). Eight of these a group, one per
// line's feedback gain, cost more than the rest of the loop as library calls.
inline F8 expOfNegative(F8 x) noexcept
{
    constexpr float kLog2e = 1.44269504f;
    F8 y = x * kLog2e;
    const I8 tooLow = y < -126.0f; // keeps the exponent bits valid
    y = lanes::select(tooLow, F8 {} - 126.0f, y);
    // Nearest whole power: the sum is positive, so truncation floors.
    const I8 whole = __builtin_convertvector(y + 127.5f, I8) - 127;
    const F8 f = y - __builtin_convertvector(whole, F8); // exact
    // (ln 2)^k / k!
    constexpr float c1 = 0.693147181f, c2 = 0.240226507f, c3 = 0.0555041087f, c4 = 0.00961812911f,
                    c5 = 0.00133335581f, c6 = 0.000154035304f, c7 = 0.0000152527339f;
    const F8 p = 1.0f + f * (c1 + f * (c2 + f * (c3 + f * (c4 + f * (c5 + f * (c6 + f * c7))))));
    return p * reinterpret_cast<F8>((whole + 127) << 23);
}

// Eight rows of eight lanes turned into eight columns: lane j of to[i] is
// lane i of from[j]. A group's samples of the eight lines become the eight
// lines' runs of samples, or back. Four 4 x 4 blocks in halves, which every
// copy of the code keeps in registers.
inline void transposeRows(const F8 (&from)[8], F8 (&to)[8]) noexcept
{
    F4 low[8], high[8];
    for (int r = 0; r < 8; ++r)
    {
        low[r] = lanes::lowHalf(from[r]);
        high[r] = lanes::highHalf(from[r]);
    }
    for (int r = 0; r < 8; r += 4)
    {
        lanes::transpose(low[r], low[r + 1], low[r + 2], low[r + 3]);
        lanes::transpose(high[r], high[r + 1], high[r + 2], high[r + 3]);
    }
    for (int c = 0; c < 4; ++c)
    {
        to[c] = __builtin_shufflevector(low[c], low[c + 4], 0, 1, 2, 3, 4, 5, 6, 7);
        to[c + 4] = __builtin_shufflevector(high[c], high[c + 4], 0, 1, 2, 3, 4, 5, 6, 7);
    }
}

// Four rows of a group's samples as a column of four lanes per sample
// (lane k of to[j] is lane j of row k), and back.
inline void rowsToColumns(F8 r0, F8 r1, F8 r2, F8 r3, F4 (&to)[kGroup]) noexcept
{
    F4 a0 = lanes::lowHalf(r0), a1 = lanes::lowHalf(r1), a2 = lanes::lowHalf(r2), a3 = lanes::lowHalf(r3);
    F4 b0 = lanes::highHalf(r0), b1 = lanes::highHalf(r1), b2 = lanes::highHalf(r2), b3 = lanes::highHalf(r3);
    lanes::transpose(a0, a1, a2, a3);
    lanes::transpose(b0, b1, b2, b3);
    to[0] = a0, to[1] = a1, to[2] = a2, to[3] = a3;
    to[4] = b0, to[5] = b1, to[6] = b2, to[7] = b3;
}

inline void columnsToRows(const F4 (&from)[kGroup], F8& r0, F8& r1, F8& r2, F8& r3) noexcept
{
    F4 a0 = from[0], a1 = from[1], a2 = from[2], a3 = from[3];
    F4 b0 = from[4], b1 = from[5], b2 = from[6], b3 = from[7];
    lanes::transpose(a0, a1, a2, a3);
    lanes::transpose(b0, b1, b2, b3);
    r0 = __builtin_shufflevector(a0, b0, 0, 1, 2, 3, 4, 5, 6, 7);
    r1 = __builtin_shufflevector(a1, b1, 0, 1, 2, 3, 4, 5, 6, 7);
    r2 = __builtin_shufflevector(a2, b2, 0, 1, 2, 3, 4, 5, 6, 7);
    r3 = __builtin_shufflevector(a3, b3, 0, 1, 2, 3, 4, 5, 6, 7);
}

// The pre-delay and early rings: mask + 1 floats, their first kRingTail
// repeated after the end, so that kGroup consecutive values from any slot are
// one load.
constexpr int kRingTail = kGroup - 1;

inline F8 ringRun8(const float* ring, int mask, int start) noexcept
{
    return lanes::load8(ring + (start & mask));
}

// The first m (1 to kGroup) lanes of v into the ring, from `start`.
inline void storeRing8(float* ring, int mask, int start, F8 v, int m) noexcept
{
    const int s = start & mask;
    if (m == kGroup && s >= kRingTail && s + kGroup - 1 <= mask)
    {
        lanes::store(ring + s, v);
        return;
    }
    for (int j = 0; j < m; ++j)
    {
        const int at = (s + j) & mask;
        ring[at] = v[j];
        if (at < kRingTail)
            ring[at + mask + 1] = v[j];
    }
}

// The first m samples of x through an allpass, in place, in order, as
// Allpass::process takes them: a full group whose slots do not wrap as one
// run (a line of kGroup or more reads each slot before the run writes it).
inline void allpassRun(Allpass& a, float (&x)[kGroup], int m, float g) noexcept
{
    const int size = static_cast<int>(a.line.size());
    if (m == kGroup && a.index + kGroup <= size)
    {
        float* slots = a.line.data() + a.index;
        const F8 in = lanes::load8(x);
        const F8 y = lanes::load8(slots) - g * in;
        lanes::store(slots, in + g * y);
        lanes::store(x, y);
        a.index += kGroup;
        if (a.index == size)
            a.index = 0;
        return;
    }
    for (int j = 0; j < m; ++j)
        x[j] = a.process(x[j], g);
}

int powerOfTwoAtLeast(int n)
{
    return static_cast<int>(std::bit_ceil(static_cast<unsigned>(std::max(n, 1))));
}

float onePoleGain(float hz, float sampleRate) noexcept
{
    return OnePole::gain(prewarp(hz, sampleRate, 1.0f, 0.49f));
}
} // namespace

void Halle::prepare(float rate)
{
    sampleRate = rate;
    idleSamples = static_cast<int>(2.0f * rate);
    for (size_t i = 0; i < kLines; ++i)
    {
        const int length = static_cast<int>(rate * 2.0f * kLineMs[i] / 1000.0f)
                           + static_cast<int>(rate * kLineHeadroomSeconds) + kLineSpareSamples;
        lengths[i] = length;
        lines[i].assign(static_cast<size_t>(length + kLineTail), 0.0f);
    }
    const int pre = powerOfTwoAtLeast(static_cast<int>(kPreDelaySeconds * rate));
    preLeft.assign(static_cast<size_t>(pre + kRingTail), 0.0f);
    preRight.assign(static_cast<size_t>(pre + kRingTail), 0.0f);
    preMask = pre - 1;
    const int er = powerOfTwoAtLeast(static_cast<int>(kEarlySeconds * rate));
    early.assign(static_cast<size_t>(er + kRingTail), 0.0f);
    erMask = er - 1;
    for (size_t j = 0; j < 4; ++j)
        diffusers[j].prepare(static_cast<int>(rate * kAllpassSeconds[j]), 4);
    mod.prepare(rate);
    sizeStep = smoothingStep(kSizeSmoothing, rate);
    lowCutGain = outputGain = lineDampGain = KeptCoefficient {};
    reset();
}

void Halle::reset() noexcept
{
    for (auto& line : lines)
        std::fill(line.begin(), line.end(), 0.0f);
    damping.fill(0.0f);
    writePos.fill(0);
    std::fill(preLeft.begin(), preLeft.end(), 0.0f);
    std::fill(preRight.begin(), preRight.end(), 0.0f);
    preWrite = 0;
    std::fill(early.begin(), early.end(), 0.0f);
    erWrite = 0;
    for (auto& d : diffusers)
        d.reset();
    for (auto& f : lowCut)
        f.reset();
    for (auto& f : outputTone)
        f.reset();
    mod.reset();
    // At rates above 512 kHz two seconds are more than 2^20 samples; the
    // counter must still read idle.
    quiet = { std::max(kIdle, idleSamples), false };
    smoothedSize = -1.0f;
    samplesRun = 0;
    grid = {};
    asleep = {};
}

struct Halle::Settings
{
    float size = 1.0f;
    float sizeStep = 0.0f;
    std::array<int, 8> tap {};
    int preDelay = 0;
    float lowCutG = 0.0f;
    float outputG = 0.0f;
    float lineDampG = 0.0f;
    float earlyIn = 0.0f;
    float earlyOut = 0.0f;
    float width = 1.0f;
    float modDepth = 0.0f;
    float decayPerSample = 0.0f;
    alignas(32) std::array<float, kLines> baseSamples {};
    alignas(32) std::array<float, kLines> longestRead {}; // readDelay's ceiling per line
};

KV_WIDE_DISPATCH
void Halle::process(const float* sendLeft, const float* sendRight, float* returnLeft, float* returnRight, int n,
                    const Snapshot& s) noexcept
{
    if (n <= 0)
        return;
    const int64_t blockStart = grid.advance(n);
    if (isIdle() && WakeGrid::firstAbove(sendLeft, sendRight, n, kSilentInput) == n)
    {
        asleep.keepCellBefore(sendLeft, sendRight, blockStart, n);
        return;
    }
    const Settings set = settings(s);
    if (smoothedSize < 0.0f)
        smoothedSize = set.size;

    // The modulators start on the reverb's grid when it wakes.
    runInCells(
        blockStart, sendLeft, sendRight, n, kSilentInput, kSilentOutput, quiet, asleep,
        [this] { return isIdle(); },
        [&](const float* left, const float* right, int m) {
            alignas(16) std::array<float, WakeGrid::kCell> unheard {};
            run(set, left, right, unheard.data(), unheard.data(), 0, m);
        },
        [&](int from, int m) { return run(set, sendLeft, sendRight, returnLeft, returnRight, from, from + m); },
        [] {});
}

Halle::Settings Halle::settings(const Snapshot& s) noexcept
{
    const float r = sampleRate;
    Settings set;
    set.size = 0.35f + 1.65f * value(s, param::halSize);
    set.sizeStep = sizeStep;

    // The early pattern follows the size knob at once; only the lines glide.
    // Every tap reaches at least a group back (more than 180 samples at
    // 44.1 kHz; only rates under about 2.1 kHz need the floor), so a group
    // reads its early reflections before it writes its own samples.
    const float earlyScale = 0.5f + 0.6f * set.size;
    for (size_t t = 0; t < 8; ++t)
        set.tap[t] = std::min(std::max(static_cast<int>(r * earlyScale * kTapMs[t] / 1000.0f), kGroup), erMask - 1);
    set.preDelay = std::min(static_cast<int>(r * value(s, param::halPre)), preMask - 1);

    const float damp = value(s, param::halDamp);
    set.lowCutG = lowCutGain(value(s, param::halLowcut), [r](float hz) { return onePoleGain(hz, r); });
    set.outputG = outputGain(damp, [r](float d) { return onePoleGain(16000.0f - 9000.0f * d, r); });
    set.lineDampG =
        lineDampGain(damp, [r](float d) { return onePoleGain(800.0f + 17000.0f * (1.0f - d) * (1.0f - d), r); });

    const float concrete = value(s, param::halConcrete);
    set.earlyIn = kEarlyIntoHall * concrete;
    set.earlyOut = kEarlyOut * concrete;
    set.width = value(s, param::halWidth);
    set.modDepth = r * kModSeconds * value(s, param::halMod);
    // Feedback g = 10^(-3 D / (decay r)): -60 dB after `decay` seconds of
    // round trips, whatever a line's current length D.
    set.decayPerSample = -3.0f * kLn10 / (value(s, param::halDecay) * r);
    for (size_t i = 0; i < kLines; ++i)
    {
        set.baseSamples[i] = kLineMs[i] * kSecondsPerMs * r;
        set.longestRead[i] = static_cast<float>(lengths[i] - kReadMargin);
    }
    return set;
}

float Halle::run(const Settings& set, const float* sendLeft, const float* sendRight, float* returnLeft,
                 float* returnRight, int start, int n) noexcept
{
    // kGroup samples at a time. Every line read of a group reaches back
    // further than the group is long (the shortest over 600 samples at
    // 48 kHz), so a group may read all its lines' samples before it writes any
    // and gives the bits a sample at a time would. Below kGroupedFromHz that
    // no longer holds and the groups shrink to one sample.
    //
    // The groups, and the modulators' renormalisation every kRenormalisePeriod
    // samples, fall on whole multiples of the samples this reverb has run, not
    // on the block's start: a group cut by the end of a block is finished at
    // the start of the next, so the output is the same bits however the host
    // splits its blocks.
    static_assert(std::has_single_bit(static_cast<unsigned>(kGroup))
                  && std::has_single_bit(static_cast<unsigned>(kRenormalisePeriod)));
    const int group = sampleRate >= kGroupedFromHz ? kGroup : 1;
    float zs = smoothedSize;
    // The output's peak in each lane of the groups.
    alignas(32) float peak[kGroup] {};
    for (int k0 = start; k0 < n;)
    {
        // group and kRenormalisePeriod are powers of two and samplesRun never
        // negative: masks, not divisions.
        const int phase = static_cast<int>(samplesRun & (group - 1));
        const int m = std::min(group - phase, n - k0);
        if (m == kGroup)
            runGroup<true>(set, sendLeft, sendRight, returnLeft, returnRight, k0, m, phase, zs, peak);
        else
            runGroup<false>(set, sendLeft, sendRight, returnLeft, returnRight, k0, m, phase, zs, peak);
        k0 += m;
        samplesRun += m;
        if ((samplesRun & (kRenormalisePeriod - 1)) == 0)
            mod.renormalise();
    }
    smoothedSize = zs;
    return lanes::largest(lanes::load8(peak));
}

template <bool Full>
void Halle::runGroup(const Settings& set, const float* sendLeft, const float* sendRight, float* returnLeft,
                     float* returnRight, int k0, int samples, int phase, float& zs, float* peak) noexcept
{
    static_assert(Halle::kGroup == kGroup && kLines == 8);
    // A full group's loops have a fixed count, so the compiler unrolls them
    // and its rows stay in registers; a short one leaves lanes unused, which
    // run on zeros.
    const int m = Full ? kGroup : samples;

    // A sample at a time: size glide, the modulators and the eight read
    // delays (readDelay on every line at once), a row per sample.
    F8 delay[kGroup] {};
    {
        HalleModulation::Running osc = mod.running();
        const F8 base = lanes::load8(set.baseSamples.data());
        const F8 longest = lanes::load8(set.longestRead.data());
        // A glide that has come to rest stays where it is: one step leaves
        // it unchanged, and so will every later step to the same size.
        const bool gliding = zs + (set.size - zs) * set.sizeStep != zs;
        F8 unmodulated = base * zs + kLineFixedDelay;
        // The size moves from zs towards set.size and the sines stay within
        // +-1 (give or take the creep renormalise() undoes): where that
        // whole range, a sample inside each bound, fits the lines, the clamp
        // would change nothing and is left out.
        const F8 nearest = base * std::min(zs, set.size) + kLineFixedDelay;
        const F8 furthest = base * std::max(zs, set.size) + kLineFixedDelay + set.modDepth * kSwingBound;
        const bool inside =
            ! lanes::any(lanes::lessThan(nearest, F8 {} + (kShortestRead + 1.0f)) | lanes::lessThan(longest - 1.0f, furthest));
        const auto delays = [&](auto readDelay)
        {
            for (int j = 0; j < m; ++j)
            {
                osc.step();
                delay[j] = readDelay(osc.sine);
            }
        };
        if (inside && ! gliding)
            delays([&](F8 sine) { return unmodulated + set.modDepth * (sine + 1.0f); });
        else
            delays(
                [&](F8 sine)
                {
                    if (gliding)
                    {
                        zs += (set.size - zs) * set.sizeStep;
                        unmodulated = base * zs + kLineFixedDelay;
                    }
                    const F8 wanted = unmodulated + set.modDepth * (sine + 1.0f);
                    const F8 clamped = lanes::select(wanted < kShortestRead, F8 {} + kShortestRead, wanted);
                    return lanes::select(clamped > longest, longest, clamped);
                });
        mod.keep(osc);
    }
    // The feedback gains e^(c D) are taken in full at the group's first
    // sample and carried to the others by e^u = 1 + u + u^2 / 2 with
    // u = c (D - D0): a line's delay moves by under two samples in a group,
    // so |u| < 1e-3 and the series is within 2e-10 of the whole, below float
    // rounding. A group that began in the last block (phase > 0) goes on
    // from the gains and delays of its first sample, kept since then. The
    // exponential is a long chain of dependent steps: it starts here, and
    // its store is long done when the feedback reads the gains back.
    if (phase == 0)
    {
        lanes::store(groupDelay.data(), delay[0]);
        lanes::store(groupGain.data(), expOfNegative(set.decayPerSample * delay[0]));
    }

    // Where the whole part of a line's delay holds over the group (always
    // false in a short group). There, the first of a line's two runs
    // starts at `steadyAt`.
    alignas(32) int32_t steady[kLines];
    alignas(32) int32_t steadyAt[kLines];
    bool allSteady = false;
    {
        const I8 first = __builtin_convertvector(delay[0], I8);
        I8 same = I8 {} - (Full ? 1 : 0);
        for (int j = 1; j < kGroup; ++j)
            same &= __builtin_convertvector(delay[j], I8) == first;
        lanes::store(steady, same);
        allSteady = ! lanes::any(~same);
        const I8 at = lanes::load8(writePos.data()) - first - 1;
        lanes::store(steadyAt, at + (lanes::load8(lengths.data()) & (at < 0)));
    }

    // The line reads, between the sample whole+1 back and the one whole back,
    // line by line across the group's samples: while the whole part of a
    // line's delay stays put (nearly always), its reads are two runs of
    // neighbouring samples.
    F8 d[kLines];
    transposeRows(delay, d);
    F8 o[kLines];
    const auto readRuns = [&](size_t i)
    {
        const float* line = lines[i].data() + steadyAt[i];
        const F8 t = 1.0f - (d[i] - __builtin_convertvector(__builtin_convertvector(d[i], I8), F8));
        const F8 x0 = lanes::load8(line);
        o[i] = x0 + t * (lanes::load8(line + 1) - x0);
    };
    if (allSteady)
    {
#pragma GCC unroll 8
        for (size_t i = 0; i < kLines; ++i)
            readRuns(i);
    }
    else
        for (size_t i = 0; i < kLines; ++i)
        {
            if (steady[i] != 0)
            {
                readRuns(i);
                continue;
            }
            const float* line = lines[i].data();
            const I8 whole = __builtin_convertvector(d[i], I8);
            const F8 t = 1.0f - (d[i] - __builtin_convertvector(whole, F8));
            o[i] = F8 {};
            for (int j = 0; j < m; ++j)
            {
                int at = writePos[i] + j - whole[j] - 1;
                if (at < 0)
                    at += lengths[i];
                const float x0 = line[at];
                o[i][j] = x0 + t[j] * (line[at + 1] - x0);
            }
        }

    // Early reflections over the group: every tap reaches further back
    // than a group (see settings()), so none reads this group's own samples,
    // written below.
    F8 earlyL {};
    F8 earlyR {};
    const int erStart = erWrite;
    for (size_t t = 0; t < 8; t += 2)
    {
        earlyL += kTapGain[t] * ringRun8(early.data(), erMask, erStart - set.tap[t]);
        earlyR += kTapGain[t + 1] * ringRun8(early.data(), erMask, erStart - set.tap[t + 1]);
    }

    // The output's sums and width across the group: the tone filters run
    // with the damping below, a sample at a time.
    const F8 left = kOutputGain * (o[0] + o[2] + o[4] + o[6]) + set.earlyOut * earlyL;
    const F8 right = kOutputGain * (o[1] + o[3] + o[5] + o[7]) + set.earlyOut * earlyR;
    const F8 mid = 0.5f * (left + right);
    const F8 side = set.width * 0.5f * (left - right);
    const F8 toLeft = mid + side;
    const F8 toRight = mid - side;

    // Damping, a sample at a time on every line: the one-pole
    // v = G (x - s); y = s + v; s = y + v. Beside it, in the same loop so
    // that the three recurrences overlap, OnePole::lowpass on both output
    // channels and OnePole::highpass on both inputs, each as two lanes.
    F8 bySample[kGroup];
    transposeRows(o, bySample);
    // The four channel filters share one recurrence, the output tone in
    // lanes 0 and 1 and the input low-cut in 2 and 3, a column per sample.
    F8 sendL {}, sendR {};
    if (Full)
    {
        sendL = lanes::load8(sendLeft + k0);
        sendR = lanes::load8(sendRight + k0);
    }
    else
        for (int j = 0; j < m; ++j)
        {
            sendL[j] = sendLeft[k0 + j];
            sendR[j] = sendRight[k0 + j];
        }
    F4 channels[kGroup];
    rowsToColumns(toLeft, toRight, sendL, sendR, channels);
    {
        F8 state = lanes::load8(damping.data());
        const F4 g { set.outputG, set.outputG, set.lowCutG, set.lowCutG };
        const I4 highPass { 0, 0, -1, -1 };
        F4 filter { outputTone[0].s, outputTone[1].s, lowCut[0].s, lowCut[1].s };
        for (int j = 0; j < m; ++j)
        {
            const F8 v = set.lineDampG * (bySample[j] - state);
            const F8 y = state + v;
            state = y + v;
            bySample[j] = y;
            const F4 x = channels[j];
            const F4 w = g * (x - filter);
            const F4 low = filter + w;
            filter = low + w;
            channels[j] = lanes::select(highPass, x - low, low);
        }
        lanes::store(damping.data(), state);
        outputTone[0].s = filter[0];
        outputTone[1].s = filter[1];
        lowCut[0].s = filter[2];
        lowCut[1].s = filter[3];
    }
    F8 toneLeft, toneRight, inLeft, inRight;
    columnsToRows(channels, toneLeft, toneRight, inLeft, inRight);
    if (! Full)
        for (int j = m; j < kGroup; ++j)
        {
            toneLeft[j] = 0.0f;
            toneRight[j] = 0.0f;
            inLeft[j] = 0.0f;
            inRight[j] = 0.0f;
        }

    // Pre-delay and early line as runs: the group's samples are written
    // before any is read, so a read of this group's own samples (a
    // pre-delay under kGroup) finds them.
    const int preStart = preWrite;
    storeRing8(preLeft.data(), preMask, preStart, inLeft, m);
    storeRing8(preRight.data(), preMask, preStart, inRight, m);
    preWrite = (preWrite + m) & preMask;
    const F8 a = ringRun8(preLeft.data(), preMask, preStart - set.preDelay);
    const F8 b = ringRun8(preRight.data(), preMask, preStart - set.preDelay);
    storeRing8(early.data(), erMask, erStart, 0.5f * (a + b), m);
    erWrite = (erWrite + m) & erMask;

    // The diffusers over the group, each allpass the whole group before the
    // next takes it.
    alignas(32) float dL[kGroup], dR[kGroup];
    lanes::store(dL, a + set.earlyIn * earlyL);
    lanes::store(dR, b + set.earlyIn * earlyR);
    allpassRun(diffusers[0], dL, m, kAllpassGain[0]);
    allpassRun(diffusers[1], dL, m, kAllpassGain[1]);
    allpassRun(diffusers[2], dR, m, kAllpassGain[0]);
    allpassRun(diffusers[3], dR, m, kAllpassGain[1]);

    // The Hadamard mix across the lines, each a run of the group's samples,
    // with hadamardMix's butterflies in its order (a difference is the sum
    // with the negated value, exactly).
    F8 h[kLines];
    transposeRows(bySample, h);
    for (size_t i = 0; i < kLines; i += 2)
    {
        const F8 y0 = h[i], y1 = h[i + 1];
        h[i] = y0 + y1;
        h[i + 1] = y0 - y1;
    }
    for (size_t i = 0; i < kLines; i += 4)
    {
        const F8 q0 = h[i], q1 = h[i + 1], q2 = h[i + 2], q3 = h[i + 3];
        h[i] = q0 + q2;
        h[i + 1] = q1 + q3;
        h[i + 2] = q0 - q2;
        h[i + 3] = q1 - q3;
    }
    constexpr float kHadamardScale = 0.35355339f; // 1 / sqrt 8
    for (size_t i = 0; i < 4; ++i)
    {
        const F8 low = h[i], high = h[i + 4];
        h[i] = (low + high) * kHadamardScale;
        h[i + 4] = (low - high) * kHadamardScale;
    }

    // Feedback and input, with the gains worked out above.
    // The diffused input enters every line, with alternating signs.
    const F8 intoEven[2] = { kInputGain * lanes::load8(dL), kInputGain * lanes::load8(dR) };
    const F8 intoOdd[2] = { -kInputGain * lanes::load8(dL), -kInputGain * lanes::load8(dR) };
    F8 written[kLines];
    for (size_t i = 0; i < kLines; ++i)
    {
        const F8 u = set.decayPerSample * (d[i] - groupDelay[i]);
        const F8 feedback = groupGain[i] * (1.0f + u * (1.0f + 0.5f * u));
        const F8 into = i % 2 == 0 ? intoEven[i / 4] : intoOdd[i / 4];
        written[i] = h[i] * feedback + into;
    }

    // The writes, with each line's first kMirror samples repeated past its
    // end: as runs where a full group does not wrap, and every line's write
    // position then steps on by m, wrapped (m is below every length).
    const I8 writeFrom = lanes::load8(writePos.data());
    const I8 length = lanes::load8(lengths.data());
    alignas(32) int32_t asRun[kLines];
    const I8 runs = (writeFrom + kGroup <= length) & (Full ? -1 : 0);
    lanes::store(asRun, runs);
    if (! lanes::any(~runs | (writeFrom < kMirror)))
    {
        // Every line a plain run (all but a few groups of each pass).
#pragma GCC unroll 8
        for (size_t i = 0; i < kLines; ++i)
            lanes::store(lines[i].data() + writePos[i], written[i]);
    }
    else
        for (size_t i = 0; i < kLines; ++i)
        {
            float* line = lines[i].data();
            int w = writePos[i];
            if (asRun[i] != 0)
            {
                lanes::store(line + w, written[i]);
                if (w < kMirror)
                    lanes::store(line + lengths[i] + w, written[i]);
            }
            else
            {
                for (int j = 0; j < m; ++j)
                {
                    line[w] = written[i][j];
                    if (w < kMirror)
                        line[lengths[i] + w] = written[i][j];
                    ++w;
                    if (w == lengths[i])
                        w = 0;
                }
            }
        }
    const I8 writeTo = writeFrom + m;
    lanes::store(writePos.data(), writeTo - (length & (writeTo >= length)));

    const F8 level = lanes::absOf(toneLeft) + lanes::absOf(toneRight);
    lanes::store(peak, lanes::max(lanes::load8(peak), level));
    if (Full)
    {
        lanes::store(returnLeft + k0, lanes::load8(returnLeft + k0) + toneLeft);
        lanes::store(returnRight + k0, lanes::load8(returnRight + k0) + toneRight);
    }
    else
        for (int j = 0; j < m; ++j)
        {
            returnLeft[k0 + j] += toneLeft[j];
            returnRight[k0 + j] += toneRight[j];
        }
}
} // namespace kv::dsp
