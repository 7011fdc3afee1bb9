#include "dsp/Halle.h"

#include "dsp/SnapshotValues.h"
#include "dsp/blocks/Coefficients.h"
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

// Four of the eight lines side by side, in the engine's lane type.
using Quad = lanes::F4;
using QuadInt = lanes::I4;
using lanes::splat;

inline Quad loadQuad(const float* p) noexcept
{
    return lanes::load(p);
}

inline void storeQuad(float* p, Quad q) noexcept
{
    lanes::store(p, q);
}

// e^x for x <= 0 in four lanes, without a library call: 2^(x log2 e) split
// into a whole power, set straight into the exponent bits, and a fraction f
// in [-0.5, 0.5] whose power comes from the degree-7 series of 2^f (relative
// error below 1e-8, under float rounding). Eight of these a sample, one per
// line's feedback gain, cost more than the rest of the loop as library calls.
inline Quad expOfNegative(Quad x) noexcept
{
    constexpr float kLog2e = 1.44269504f;
    Quad y = x * kLog2e;
    const QuadInt tooLow = y < splat(-126.0f); // keeps the exponent bits valid
    y = lanes::select(tooLow, splat(-126.0f), y);
    // Nearest whole power: the sum is positive, so truncation floors.
    const QuadInt whole = lanes::truncate(y + 127.5f) - 127;
    const Quad f = y - lanes::toFloat(whole); // exact
    // (ln 2)^k / k!
    constexpr float c1 = 0.693147181f, c2 = 0.240226507f, c3 = 0.0555041087f, c4 = 0.00961812911f,
                    c5 = 0.00133335581f, c6 = 0.000154035304f, c7 = 0.0000152527339f;
    const Quad p = 1.0f + f * (c1 + f * (c2 + f * (c3 + f * (c4 + f * (c5 + f * (c6 + f * c7))))));
    return p * lanes::bitsToFloat((whole + 127) << 23);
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
        lines[i].assign(static_cast<size_t>(length), 0.0f);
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
}

void Halle::process(const float* sendLeft, const float* sendRight, float* returnLeft, float* returnRight, int n,
                    const Snapshot& s) noexcept
{
    bool present = false;
    for (int k = 0; k < n && ! present; ++k)
        present = std::abs(sendLeft[k]) + std::abs(sendRight[k]) > kSilentInput;
    if (n <= 0 || (! present && silenceCount >= idleSamples))
        return;

    const float r = sampleRate;
    const float size = 0.35f + 1.65f * value(s, param::halSize);
    if (smoothedSize < 0.0f)
        smoothedSize = size;
    const float sizeStep = smoothingStep(kSizeSmoothing, r);

    // The early pattern follows the size knob at once; only the lines glide.
    const float earlyScale = 0.5f + 0.6f * size;
    std::array<int, 8> tap {};
    for (size_t t = 0; t < 8; ++t)
        tap[t] = std::min(static_cast<int>(r * earlyScale * kTapMs[t] / 1000.0f), erMask - 1);
    const int preDelay = std::min(static_cast<int>(r * value(s, param::halPre)), preMask - 1);

    const float damp = value(s, param::halDamp);
    const float lowCutG = onePoleGain(value(s, param::halLowcut), r);
    const float outputG = onePoleGain(16000.0f - 9000.0f * damp, r);
    const float lineDampG = onePoleGain(800.0f + 17000.0f * (1.0f - damp) * (1.0f - damp), r);

    const float concrete = value(s, param::halConcrete);
    const float earlyIn = kEarlyIntoHall * concrete;
    const float earlyOut = kEarlyOut * concrete;
    const float width = value(s, param::halWidth);
    const float modDepth = r * kModSeconds * value(s, param::halMod);
    // Feedback g = 10^(-3 D / (decay r)): -60 dB after `decay` seconds of
    // round trips, whatever a line's current length D.
    const float decayPerSample = -3.0f * kLn10 / (value(s, param::halDecay) * r);

    std::array<float, kLines> baseSamples {};
    std::array<int, kLines> length {};
    std::array<float*, kLines> line {};
    for (size_t i = 0; i < kLines; ++i)
    {
        baseSamples[i] = kLineMs[i] * kSecondsPerMs * r;
        length[i] = static_cast<int>(lines[i].size());
        line[i] = lines[i].data();
    }
    // The diffused input enters every line, with alternating signs.
    alignas(16) constexpr std::array<float, kLines> input { kInputGain, -kInputGain, kInputGain, -kInputGain,
                                                            kInputGain, -kInputGain, kInputGain, -kInputGain };

    float zs = smoothedSize;
    float peak = 0.0f;
    for (int k = 0; k < n; ++k)
    {
        zs += (size - zs) * sizeStep;

        const float inL = lowCut[0].highpass(sendLeft[k], lowCutG);
        const float inR = lowCut[1].highpass(sendRight[k], lowCutG);
        preLeft[static_cast<size_t>(preWrite)] = inL;
        preRight[static_cast<size_t>(preWrite)] = inR;
        const float a = preLeft[static_cast<size_t>((preWrite - preDelay) & preMask)];
        const float b = preRight[static_cast<size_t>((preWrite - preDelay) & preMask)];
        preWrite = (preWrite + 1) & preMask;

        early[static_cast<size_t>(erWrite)] = 0.5f * (a + b);
        float earlyL = 0.0f;
        float earlyR = 0.0f;
        for (size_t t = 0; t < 8; t += 2)
        {
            earlyL += kTapGain[t] * early[static_cast<size_t>((erWrite - tap[t]) & erMask)];
            earlyR += kTapGain[t + 1] * early[static_cast<size_t>((erWrite - tap[t + 1]) & erMask)];
        }
        erWrite = (erWrite + 1) & erMask;

        const float dL = diffusers[1].process(diffusers[0].process(a + earlyIn * earlyL, kAllpassGain[0]),
                                              kAllpassGain[1]);
        const float dR = diffusers[3].process(diffusers[2].process(b + earlyIn * earlyR, kAllpassGain[0]),
                                              kAllpassGain[1]);

        mod.step();
        // The eight lines in passes over small arrays: the arithmetic ones
        // vectorise, the reads and writes stay scalar.
        alignas(16) std::array<float, kLines> delay {};
        for (size_t i = 0; i < kLines; ++i)
            delay[i] = readDelay(baseSamples[i] * zs + kLineFixedDelay, modDepth, mod.sineOf(static_cast<int>(i)),
                                 length[i]);
        alignas(16) std::array<float, kLines> out {};
        for (size_t i = 0; i < kLines; ++i)
        {
            // Between the sample whole+1 back and the one whole back.
            const int whole = static_cast<int>(delay[i]);
            const float t = 1.0f - (delay[i] - static_cast<float>(whole));
            int at = writePos[i] - whole - 1;
            if (at < 0)
                at += length[i];
            const int next = at + 1 == length[i] ? 0 : at + 1;
            const float x0 = line[i][at];
            out[i] = x0 + t * (line[i][next] - x0);
        }
        alignas(16) std::array<float, kLines> mixed {};
        alignas(16) std::array<float, kLines> feedback {};
        for (size_t h = 0; h < kLines; h += 4)
        {
            storeQuad(&feedback[h], expOfNegative(decayPerSample * loadQuad(&delay[h])));
            // The damping one-pole: v = G (x - s); y = s + v; s = y + v.
            const Quad state = loadQuad(&damping[h]);
            const Quad v = lineDampG * (loadQuad(&out[h]) - state);
            const Quad y = state + v;
            storeQuad(&damping[h], y + v);
            storeQuad(&mixed[h], y);
        }
        hadamardMix<kLines>(mixed.data());
        alignas(16) std::array<float, kLines> written {};
        for (size_t h = 0; h < kLines; h += 4)
        {
            const float diffused = h < 4 ? dL : dR;
            storeQuad(&written[h], loadQuad(&mixed[h]) * loadQuad(&feedback[h]) + loadQuad(&input[h]) * diffused);
        }
        for (size_t i = 0; i < kLines; ++i)
        {
            line[i][writePos[i]] = written[i];
            if (++writePos[i] == length[i])
                writePos[i] = 0;
        }

        float left = kOutputGain * (out[0] + out[2] + out[4] + out[6]) + earlyOut * earlyL;
        float right = kOutputGain * (out[1] + out[3] + out[5] + out[7]) + earlyOut * earlyR;
        const float mid = 0.5f * (left + right);
        const float side = width * 0.5f * (left - right);
        left = outputTone[0].lowpass(mid + side, outputG);
        right = outputTone[1].lowpass(mid - side, outputG);
        returnLeft[k] += left;
        returnRight[k] += right;
        peak = std::max(peak, std::abs(left) + std::abs(right));
    }
    smoothedSize = zs;
    mod.renormalise();

    if (present || peak > kSilentOutput)
        silenceCount = 0;
    else
        silenceCount += n;
}
} // namespace kv::dsp
