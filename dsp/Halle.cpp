#include "dsp/Halle.h"

#include "dsp/SnapshotValues.h"
#include "dsp/blocks/Coefficients.h"
#include "dsp/blocks/Dispatch.h"
#include "dsp/blocks/Lanes.h"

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
constexpr float kInputGain = 0.5f;
constexpr float kOutputGain = 0.42f;
constexpr float kEarlyIntoHall = 0.45f;
constexpr float kEarlyOut = 0.55f;
constexpr float kSilentInput = 1e-7f;
constexpr float kSilentOutput = 1e-6f;
// ln 10: 10^x = e^(x ln 10).
constexpr float kLn10 = 2.30258509f;
// From this rate on every early tap and line read reaches at least four
// samples back (the shortest tap is 5.3 ms x 0.71).
constexpr float kGroupedFromHz = 2000.0f;

// Four of the eight lines side by side, in the engine's lane type.
using lanes::F4;
using lanes::I4;
using lanes::splat;

// e^x for x <= 0 in four lanes, without a library call: 2^(x log2 e) split
// into a whole power, set straight into the exponent bits, and a fraction f
// in [-0.5, 0.5] whose power comes from the degree-7 series of 2^f (relative
// error below 1e-8, under float rounding). Eight of these a sample, one per
// line's feedback gain, cost more than the rest of the loop as library calls.
inline F4 expOfNegative(F4 x) noexcept
{
    constexpr float kLog2e = 1.44269504f;
    F4 y = x * kLog2e;
    const I4 tooLow = y < splat(-126.0f); // keeps the exponent bits valid
    y = lanes::select(tooLow, splat(-126.0f), y);
    // Nearest whole power: the sum is positive, so truncation floors.
    const I4 whole = lanes::truncate(y + 127.5f) - 127;
    const F4 f = y - lanes::toFloat(whole); // exact
    // (ln 2)^k / k!
    constexpr float c1 = 0.693147181f, c2 = 0.240226507f, c3 = 0.0555041087f, c4 = 0.00961812911f,
                    c5 = 0.00133335581f, c6 = 0.000154035304f, c7 = 0.0000152527339f;
    const F4 p = 1.0f + f * (c1 + f * (c2 + f * (c3 + f * (c4 + f * (c5 + f * (c6 + f * c7))))));
    return p * lanes::bitsToFloat((whole + 127) << 23);
}

// Four samples of eight lines, sample by sample, as eight lines of four
// samples, and back.
inline std::array<F4, 8> acrossTime(const float (&bySample)[4][8]) noexcept
{
    std::array<F4, 8> byLine {};
    for (size_t h = 0; h < 8; h += 4)
    {
        F4 r0 = lanes::load(&bySample[0][h]), r1 = lanes::load(&bySample[1][h]), r2 = lanes::load(&bySample[2][h]),
             r3 = lanes::load(&bySample[3][h]);
        lanes::transpose(r0, r1, r2, r3);
        byLine[h] = r0;
        byLine[h + 1] = r1;
        byLine[h + 2] = r2;
        byLine[h + 3] = r3;
    }
    return byLine;
}

inline void acrossLines(const std::array<F4, 8>& byLine, float (&bySample)[4][8]) noexcept
{
    for (size_t h = 0; h < 8; h += 4)
    {
        F4 r0 = byLine[h], r1 = byLine[h + 1], r2 = byLine[h + 2], r3 = byLine[h + 3];
        lanes::transpose(r0, r1, r2, r3);
        lanes::store(&bySample[0][h], r0);
        lanes::store(&bySample[1][h], r1);
        lanes::store(&bySample[2][h], r2);
        lanes::store(&bySample[3][h], r3);
    }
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
    preLeft.assign(static_cast<size_t>(pre), 0.0f);
    preRight.assign(static_cast<size_t>(pre), 0.0f);
    preMask = pre - 1;
    const int er = powerOfTwoAtLeast(static_cast<int>(kEarlySeconds * rate));
    early.assign(static_cast<size_t>(er), 0.0f);
    erMask = er - 1;
    for (size_t j = 0; j < 4; ++j)
        diffusers[j].prepare(static_cast<int>(rate * kAllpassSeconds[j]), 4);
    mod.prepare(rate);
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
    silenceCount = std::max(kIdle, idleSamples);
    smoothedSize = -1.0f;
    samplesRun = 0;
    grid = {};
}

// What a block's samples share: the knobs turned into coefficients.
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
    alignas(16) std::array<float, kLines> baseSamples {};
    alignas(16) std::array<float, kLines> longestRead {}; // readDelay's ceiling per line
};

KV_WIDE_DISPATCH
void Halle::process(const float* sendLeft, const float* sendRight, float* returnLeft, float* returnRight, int n,
                    const Snapshot& s) noexcept
{
    if (n <= 0)
        return;
    const int first = WakeGrid::firstAbove(sendLeft, sendRight, n, kSilentInput);
    const bool present = first < n;
    const int64_t blockStart = grid.advance(n);
    if (! present && silenceCount >= idleSamples)
        return;

    // An idle reverb wakes on its grid, so it starts the same wherever blocks
    // begin; a catch-up runs from the idle state.
    int start = 0;
    if (silenceCount >= idleSamples)
    {
        const WakeGrid::Wake wake = WakeGrid::wake(blockStart, first);
        if (wake.catchUp > 0)
        {
            alignas(16) std::array<float, WakeGrid::kCell> quiet {}, unheard {};
            run(quiet.data(), quiet.data(), unheard.data(), unheard.data(), 0, wake.catchUp, s);
        }
        start = wake.start;
    }
    const float peak = run(sendLeft, sendRight, returnLeft, returnRight, start, n, s);
    if (present || peak > kSilentOutput)
        silenceCount = 0;
    else
        silenceCount += n - start;
}

float Halle::run(const float* sendLeft, const float* sendRight, float* returnLeft, float* returnRight, int start,
                 int n, const Snapshot& s) noexcept
{
    const float r = sampleRate;
    Settings set;
    set.size = 0.35f + 1.65f * value(s, param::halSize);
    if (smoothedSize < 0.0f)
        smoothedSize = set.size;
    set.sizeStep = smoothingStep(kSizeSmoothing, r);

    // The early pattern follows the size knob at once; only the lines glide.
    const float earlyScale = 0.5f + 0.6f * set.size;
    for (size_t t = 0; t < 8; ++t)
        set.tap[t] = std::min(static_cast<int>(r * earlyScale * kTapMs[t] / 1000.0f), erMask - 1);
    set.preDelay = std::min(static_cast<int>(r * value(s, param::halPre)), preMask - 1);

    const float damp = value(s, param::halDamp);
    set.lowCutG = onePoleGain(value(s, param::halLowcut), r);
    set.outputG = onePoleGain(16000.0f - 9000.0f * damp, r);
    set.lineDampG = onePoleGain(800.0f + 17000.0f * (1.0f - damp) * (1.0f - damp), r);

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

    // Four samples at a time. Every read of a group reaches back further than
    // the group is long (the shortest early tap is 180 samples at 48 kHz, the
    // shortest line read over 600), so a group may read all its samples before
    // it writes any and gives the bits a sample at a time would. Below
    // kGroupedFromHz that no longer holds and the groups shrink to one sample.
    //
    // The groups, and the modulators' renormalisation every kRenormalisePeriod
    // samples, fall on whole multiples of the samples this reverb has run, not
    // on the block's start: a group cut by the end of a block is finished at
    // the start of the next, so the output is the same bits however the host
    // splits its blocks.
    const int group = r >= kGroupedFromHz ? lanes::kWidth : 1;
    float zs = smoothedSize;
    float peak = 0.0f;
    for (int k0 = start; k0 < n;)
    {
        const int phase = static_cast<int>(samplesRun % group);
        const int m = std::min(group - phase, n - k0);
        runGroup(set, sendLeft, sendRight, returnLeft, returnRight, k0, m, phase, zs, peak);
        k0 += m;
        samplesRun += m;
        if (samplesRun % kRenormalisePeriod == 0)
            mod.renormalise();
    }
    smoothedSize = zs;
    return peak;
}

void Halle::runGroup(const Settings& set, const float* sendLeft, const float* sendRight, float* returnLeft,
                     float* returnRight, int k0, int m, int phase, float& zs, float& peak) noexcept
{
    using lanes::F4;
    using lanes::I4;
    // The diffused input enters every line, with alternating signs.
    alignas(16) constexpr std::array<float, kLines> input { kInputGain, -kInputGain, kInputGain, -kInputGain,
                                                            kInputGain, -kInputGain, kInputGain, -kInputGain };

    // Input side, a sample at a time: size glide, low-cut, pre-delay, the
    // early line's input, the modulators and the eight read delays.
    alignas(16) float a[4] {}, b[4] {};
    alignas(16) float delay[4][kLines] {};
    const int erStart = erWrite;
    for (int j = 0; j < m; ++j)
    {
        const int k = k0 + j;
        zs += (set.size - zs) * set.sizeStep;
        const float inL = lowCut[0].highpass(sendLeft[k], set.lowCutG);
        const float inR = lowCut[1].highpass(sendRight[k], set.lowCutG);
        preLeft[static_cast<size_t>(preWrite)] = inL;
        preRight[static_cast<size_t>(preWrite)] = inR;
        a[j] = preLeft[static_cast<size_t>((preWrite - set.preDelay) & preMask)];
        b[j] = preRight[static_cast<size_t>((preWrite - set.preDelay) & preMask)];
        preWrite = (preWrite + 1) & preMask;
        early[static_cast<size_t>(erWrite)] = 0.5f * (a[j] + b[j]);
        erWrite = (erWrite + 1) & erMask;

        mod.step();
        // readDelay, four lines at a time.
        for (size_t h = 0; h < kLines; h += lanes::kWidth)
        {
            const F4 unmodulated = lanes::load(&set.baseSamples[h]) * zs + kLineFixedDelay;
            const F4 wanted = unmodulated + set.modDepth * (mod.sinesFrom(h) + 1.0f);
            F4 clamped = lanes::select(wanted < kShortestRead, lanes::splat(kShortestRead), wanted);
            clamped = lanes::select(clamped > lanes::load(&set.longestRead[h]), lanes::load(&set.longestRead[h]), clamped);
            lanes::store(&delay[j][h], clamped);
        }
    }

    // Early reflections and diffusers over the group.
    F4 earlyL = lanes::splat(0.0f);
    F4 earlyR = lanes::splat(0.0f);
    for (size_t t = 0; t < 8; t += 2)
    {
        earlyL += kTapGain[t] * lanes::ringRun(early.data(), erMask, erStart - set.tap[t]);
        earlyR += kTapGain[t + 1] * lanes::ringRun(early.data(), erMask, erStart - set.tap[t + 1]);
    }
    const F4 dL = diffusers[1].process4(diffusers[0].process4(lanes::load(a) + set.earlyIn * earlyL, kAllpassGain[0], m),
                                        kAllpassGain[1], m);
    const F4 dR = diffusers[3].process4(diffusers[2].process4(lanes::load(b) + set.earlyIn * earlyR, kAllpassGain[0], m),
                                        kAllpassGain[1], m);

    // The line reads, between the sample whole+1 back and the one whole back.
    // A full group works line by line across its four samples: while the
    // whole part of a line's delay stays put (nearly always), its four reads
    // are two runs of neighbouring samples.
    const std::array<F4, kLines> d = acrossTime(delay);
    std::array<F4, kLines> o {};
    for (size_t i = 0; i < kLines; ++i)
    {
        const float* line = lines[i].data();
        const int length = lengths[i];
        const I4 whole = lanes::truncate(d[i]);
        const F4 t = 1.0f - (d[i] - lanes::toFloat(whole));
        if (m == lanes::kWidth && lanes::all(whole == lanes::splat<I4>(whole[0])))
        {
            int at = writePos[i] - whole[0] - 1;
            if (at < 0)
                at += length;
            const F4 x0 = lanes::load(line + at);
            o[i] = x0 + t * (lanes::load(line + at + 1) - x0);
        }
        else
        {
            for (int j = 0; j < m; ++j)
            {
                int at = writePos[i] + j - whole[j] - 1;
                if (at < 0)
                    at += length;
                const float x0 = line[at];
                o[i][j] = x0 + t[j] * (line[at + 1] - x0);
            }
        }
    }
    alignas(16) float out[4][kLines] {};
    acrossLines(o, out);

    // The network, a sample at a time: damping, mix, feedback, input. The
    // feedback gains e^(c D) are taken in full at the group's first sample
    // and carried to the others by e^u = 1 + u + u^2 / 2 with u = c (D - D0):
    // a line's delay moves by under two samples in a group, so |u| < 1e-3
    // and the series is within 2e-10 of the whole, below float rounding. A
    // group that began in the last block (phase > 0) goes on from the gains
    // and delays of its first sample, kept since then.
    if (phase == 0)
        for (size_t h = 0; h < kLines; h += lanes::kWidth)
        {
            lanes::store(&groupDelay[h], lanes::load(&delay[0][h]));
            lanes::store(&groupGain[h], expOfNegative(set.decayPerSample * lanes::load(&delay[0][h])));
        }
    alignas(16) float written[4][kLines] {};
    for (int j = 0; j < m; ++j)
    {
        alignas(16) std::array<float, kLines> mixed {};
        for (size_t h = 0; h < kLines; h += 4)
        {
            // The damping one-pole: v = G (x - s); y = s + v; s = y + v.
            const F4 state = lanes::load(&damping[h]);
            const F4 v = set.lineDampG * (lanes::load(&out[j][h]) - state);
            const F4 y = state + v;
            lanes::store(&damping[h], y + v);
            lanes::store(&mixed[h], y);
        }
        hadamardMix<kLines>(mixed.data());
        for (size_t h = 0; h < kLines; h += 4)
        {
            const F4 u = set.decayPerSample * (lanes::load(&delay[j][h]) - lanes::load(&groupDelay[h]));
            const F4 feedback = lanes::load(&groupGain[h]) * (1.0f + u * (1.0f + 0.5f * u));
            const float diffused = h < 4 ? dL[j] : dR[j];
            lanes::store(&written[j][h],
                         lanes::load(&mixed[h]) * feedback + lanes::load(&input[h]) * diffused);
        }
    }

    // The writes, with each line's first kMirror samples repeated past its end.
    const std::array<F4, kLines> toWrite = acrossTime(written);
    for (size_t i = 0; i < kLines; ++i)
    {
        float* line = lines[i].data();
        const int length = lengths[i];
        int w = writePos[i];
        if (m == lanes::kWidth && w + lanes::kWidth <= length)
        {
            lanes::store(line + w, toWrite[i]);
            if (w < kMirror)
                lanes::store(line + length + w, toWrite[i]);
            w += lanes::kWidth;
        }
        else
        {
            for (int j = 0; j < m; ++j)
            {
                line[w] = written[j][i];
                if (w < kMirror)
                    line[length + w] = written[j][i];
                ++w;
                if (w == length)
                    w = 0;
            }
        }
        writePos[i] = w == length ? 0 : w;
    }

    // The output: the sums and the width across the group, the tone filters
    // a sample at a time.
    const F4 left = kOutputGain * (o[0] + o[2] + o[4] + o[6]) + set.earlyOut * earlyL;
    const F4 right = kOutputGain * (o[1] + o[3] + o[5] + o[7]) + set.earlyOut * earlyR;
    const F4 mid = 0.5f * (left + right);
    const F4 side = set.width * 0.5f * (left - right);
    const F4 toLeft = mid + side;
    const F4 toRight = mid - side;
    for (int j = 0; j < m; ++j)
    {
        const float l = outputTone[0].lowpass(toLeft[j], set.outputG);
        const float r = outputTone[1].lowpass(toRight[j], set.outputG);
        returnLeft[k0 + j] += l;
        returnRight[k0 + j] += r;
        peak = std::max(peak, std::abs(l) + std::abs(r));
    }
}
} // namespace kv::dsp
