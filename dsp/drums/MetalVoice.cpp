#include "dsp/drums/MetalVoice.h"

#include "dsp/SnapshotValues.h"
#include "dsp/blocks/Coefficients.h"
#include "dsp/blocks/Dispatch.h"
#include "dsp/blocks/NoisePairs.h"
#include "dsp/blocks/SvfChain.h"
#include "dsp/blocks/WideLanes.h"
#include "model/Choices.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kv::dsp
{
namespace
{
using Table = std::array<float, 6>;

// Square frequencies in Hz: the classic six-oscillator cymbal ratios and
// harder, brighter variants for the other models.
constexpr Table f808 { 205.3f, 304.4f, 369.6f, 522.7f, 540.0f, 800.0f };
constexpr Table f909 { 263.0f, 400.0f, 421.0f, 474.0f, 587.0f, 845.0f };
constexpr Table fMetal { 336.0f, 517.0f, 663.0f, 851.0f, 1123.0f, 1489.0f };
constexpr Table fRide { 372.0f, 465.0f, 618.0f, 846.0f, 1036.0f, 1452.0f };
constexpr Table fCrash { 295.0f, 409.0f, 557.0f, 734.0f, 985.0f, 1243.0f };

// RIDE's bell: four sine partials in Hz, each decaying over this share of the decay.
constexpr float kRideHz[4] = { 3150.0f, 3940.0f, 5080.0f, 6770.0f };
constexpr float kRideDecayShare[4] = { 0.95f, 0.75f, 0.55f, 0.4f };

constexpr float kEndLevel = 1e-4f;
constexpr float kMaxIncrement = 0.45f; // keeps every square below Nyquist
constexpr float kOscOff = 0.001f;
constexpr float kSecondK = 1.3f;

// The catalogue indices one track reads.
struct MetalParams
{
    int model, tune, decay, tone, color, width, drive;
};
constexpr MetalParams kHatParams { param::hatModel, param::hatTune, param::hatDecay, param::hatTone,
                                   param::hatColor, param::hatWidth, param::hatDrive };
constexpr MetalParams kOpenParams { param::openModel, param::openTune, param::openDecay, param::openTone,
                                    param::openColor, param::openWidth, param::openDrive };
constexpr float kOpenResonance = 0.35f;

// The six squares in one group of eight lanes: one AVX register in the wide
// copy of render, two SSE registers in the baseline one. GCC takes an
// eight-lane comparison apart lane by lane in the baseline copy, so these
// test signs instead: for finite values a < b exactly when a - b is negative
// (equal values give +0). Each lane then takes the branch, and does the
// arithmetic, of advancePhase and blepSquare in Oscillators.h.
using lanes::F8;
using lanes::I8;
using lanes::select;
using lanes::signMask;

inline F8 advanceSquares(F8 p, F8 dt) noexcept
{
    p += dt;
    return select(signMask(p - 1.0f), p, p - 1.0f);
}

inline F8 blep8(F8 t, F8 dt) noexcept
{
    const F8 zero {};
    const I8 start = signMask(t - dt);
    const I8 end = signMask((1.0f - dt) - t);
    const F8 u = (t - select(end, zero + 1.0f, zero)) / dt;
    const F8 rising = 2.0f * u - u * u - 1.0f;
    const F8 falling = u * u + 2.0f * u + 1.0f;
    return select(start, rising, select(end, falling, zero));
}

// The squares' mix, summed (or multiplied in pairs) in oscillator order as
// one at a time would, times the oscillators' level.
template <bool RingMod>
inline float mixSquares(F8 q, float level) noexcept
{
    const float osc = RingMod ? 0.45f * (q[0] * q[1] + q[2] * q[3] + q[4] * q[5])
                              : 0.22f * (q[0] + q[1] + q[2] + q[3] + q[4] + q[5]);
    return osc * level;
}

// A square at phase t is near an edge, where its corrections may differ from
// zero, when t is within a step dt of 0, 1/2 or 1, or its half-period phase
// (t + 1/2, wrapped) within a step of 0 or 1. The test here looks at the one
// distance a = |t - 1/2| instead: near the middle edge when a < dt, near the
// outer ones when a > 1/2 - dt, each widened by kEdgeMargin. The roundings of
// t - 1/2, of the half-period phase and of 1 - dt move those bounds by less
// than 2^-23, so the margin of 2^-20 makes the test take in every sample the
// exact tests would (and a few more, which take the corrections and get
// zero from them).
constexpr float kEdgeMargin = 1.0f / 1048576.0f;

// The six squares' sign patterns (bit k set: square k is at +1) and the flag
// of any square near an edge, in bits of their own so one fold gives both
// (the last two lanes are spare).
constexpr I8 kPatternBits { 1, 2, 4, 8, 16, 32, 0, 0 };
constexpr I8 kEdgeBit { INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, 0, 0 };

// The next sample's mix of the six squares, their phases advanced. On most
// samples no square is near an edge: each is then exactly +1 or -1, and the
// mix is the one worked out for that sign pattern at the hit's start.
template <bool RingMod>
inline float nextSquares(F8& ph, F8 inc, F8 nearMiddle, F8 nearOuter, const float* mixes, float level) noexcept
{
    const F8 zero {};
    const F8 t = advanceSquares(ph, inc);
    ph = t;
    const F8 fromMiddle = t - 0.5f;
    const I8 up = signMask(fromMiddle);
    const F8 a = lanes::absOf(fromMiddle);
    const I8 near = reinterpret_cast<I8>(a - nearMiddle) | reinterpret_cast<I8>(nearOuter - a);
    const int32_t code = lanes::orOfLanes((up & kPatternBits) | (near & kEdgeBit));
    if (code >= 0)
        return mixes[code];
    const F8 half = advanceSquares(t, zero + 0.5f);
    const F8 level8 = select(up, zero + 1.0f, zero - 1.0f);
    return mixSquares<RingMod>(level8 + blep8(t, inc) - blep8(half, inc), level);
}
} // namespace

void MetalVoice::start(const Hit& hit, const Snapshot& s, float rate, Rng& rng, bool open) noexcept
{
    const MetalParams& k = open ? kOpenParams : kHatParams;
    sampleRate = rate;
    model = open ? choiceIndex(s, k.model, choice::kOpenModels) : choiceIndex(s, k.model, choice::kHatModels);
    const float p = std::exp2((value(s, k.tune) + hit.pitch) / 12.0f);
    const float tone = value(s, k.tone);
    const float color = value(s, k.color);
    const float decay = value(s, k.decay) * hit.lengthScale;

    velocityGain = kv::dsp::velocityGain(hit.velocity) * (open ? 1.6f : 1.4f);
    const float resonance = open ? kOpenResonance : value(s, param::hatReso);
    ringMod = false;
    partials = false;
    noiseLevel = color;
    width = value(s, k.width);
    oscLevel = 1.0f - 0.75f * color;
    float f1 = 5200.0f * std::exp2(1.4f * tone);
    float f2 = 0.0f;
    float attackSeconds = 0.00015f;
    const Table* table = &f808;

    if (! open)
    {
        switch (model)
        {
            case kHat909:
                table = &f909;
                oscLevel = 0.75f - 0.6f * color;
                break;
            case kHatMetal:
                table = &fMetal;
                ringMod = true;
                f1 *= 0.8f;
                break;
            case kHatNoise:
                oscLevel = 0.0f;
                noiseLevel = 1.0f;
                break;
            default: break;
        }
        f2 = 3200.0f + 6000.0f * tone;
    }
    else
    {
        f2 = 2200.0f + 5200.0f * tone;
        switch (model)
        {
            case kOpenRide:
                table = &fRide;
                partials = true;
                oscLevel = 0.85f - 0.5f * color;
                f1 *= 0.75f;
                break;
            case kOpenCrash:
                table = &fCrash;
                oscLevel = 0.6f - 0.4f * color;
                noiseLevel = 0.5f + 0.5f * color;
                f1 *= 0.85f;
                attackSeconds = 0.0015f;
                break;
            case kOpenShaker:
                oscLevel = 0.0f;
                noiseLevel = 1.0f;
                f1 = 6500.0f * std::pow(1.6f, tone);
                attackSeconds = 0.009f;
                f2 = 3800.0f + 3000.0f * tone;
                break;
            default: break;
        }
    }

    for (size_t i = 0; i < 6; ++i)
    {
        increment[i] = std::min((*table)[i] * p / rate, kMaxIncrement);
        phase[i] = rng.uniform();
    }
    for (size_t pattern = 0; pattern < squareMixes.size(); ++pattern)
    {
        F8 q {};
        for (size_t i = 0; i < 6; ++i)
            q[i] = (pattern >> i & 1) != 0 ? 1.0f : -1.0f;
        squareMixes[pattern] = ringMod ? mixSquares<true>(q, oscLevel) : mixSquares<false>(q, oscLevel);
    }

    const float sp = std::sqrt(p);
    firstG = prewarp(sp * f1, rate);
    firstK = 1.6f - 1.45f * resonance;
    secondG = prewarp(sp * f2, rate);

    amplitude = 1.0f;
    amplitudeMul = decayPerSample(decay, rate);
    attack = 0.0f;
    attackStep = 1.0f / std::max(rate * attackSeconds, 1.0f);

    if (partials)
        for (size_t i = 0; i < 4; ++i)
        {
            const double turn = 2.0 * 3.14159265358979323846 * static_cast<double>(kRideHz[i] * p / rate);
            stepCos[i] = std::cos(turn);
            stepSin[i] = std::sin(turn);
            partialCos[i] = 1.0; // phase 0
            partialSin[i] = 0.0;
            partialAmp[i] = 1.0f;
            partialMul[i] = decayPerSample(kRideDecayShare[i] * decay, rate);
        }

    for (auto* f : { &first[0], &first[1], &second[0], &second[1] })
        f->reset();
    for (auto& st : saturation)
        st.reset();
    drive.set(value(s, k.drive));
    noise[0] = Rng { rng.nextSeed() };
    noise[1] = Rng { rng.nextSeed() };
    fade.restart();
    active = true;
}

KV_WIDE_DISPATCH
void MetalVoice::render(float* left, float* right, int n) noexcept
{
    if (! active || n < 1)
        return;
    const bool oscillators = oscLevel > kOscOff;
    if (! oscillators)
        renderWith<false, false, false>(left, right, n);
    else if (partials)
        renderWith<true, false, true>(left, right, n);
    else if (ringMod)
        renderWith<true, true, false>(left, right, n);
    else
        renderWith<true, false, false>(left, right, n);
}

template <bool Oscillators, bool RingMod, bool Partials>
void MetalVoice::renderWith(float* left, float* right, int n) noexcept
{
    // In chunks, in passes over each: the envelopes and the fade first (they
    // hear no audio, so they also tell where the voice ends); then the four
    // filters (SvfChain), with the squares and the noise made as their
    // inputs; then envelope, bell, drive and gain. Each sample gets the
    // operations of a sample-by-sample loop, so any chunk or host block gives
    // the same bits. Hot state lives in locals (the output buffers could
    // alias the members as far as the compiler knows).
    constexpr int kChunk = 64;
    using lanes::F4;
    const float noiseGain = 1.3f * noiseLevel;
    const float bandGain = 1.8f * firstK;
    const float spread = width, level = oscLevel, mul = amplitudeMul, attackInc = attackStep;
    const float gain0 = velocityGain;
    // The six squares in eight lanes; the two spare lanes run a harmless
    // square that is never read.
    F8 ph { phase[0], phase[1], phase[2], phase[3], phase[4], phase[5], 0.0f, 0.0f };
    const F8 inc { increment[0], increment[1], increment[2], increment[3], increment[4], increment[5], 0.25f, 0.25f };
    const F8 nearMiddle = inc + kEdgeMargin, nearOuter = (0.5f - inc) - kEdgeMargin;
    const float* mixes = squareMixes.data();
    const F4 spreads { 0.0f, spread, 0.0f, 0.0f };
    using lanes::D4;
    // RIDE's bell, read (and written back after) only by RIDE: the other
    // models pay nothing for it on each call.
    D4 bellCos {}, bellSin {}, turnCos {}, turnSin {};
    F4 bellAmp {}, bellMul {};
    if constexpr (Partials)
    {
        bellCos = lanes::load4(partialCos.data());
        bellSin = lanes::load4(partialSin.data());
        turnCos = lanes::load4(stepCos.data());
        turnSin = lanes::load4(stepSin.data());
        bellAmp = lanes::load(partialAmp.data());
        bellMul = lanes::load(partialMul.data());
    }
    Rng noiseL = noise[0], noiseR = noise[1];
    float amp = amplitude, ramp = attack;

    SvfChain filters(first[0], first[1], second[0], second[1], firstG, firstK, secondG, kSecondK);

    bool ended = false;
    for (int done = 0; done < n && ! ended; done += kChunk)
    {
        const int chunk = std::min(kChunk, n - done);
        float env[kChunk], gains[kChunk], bells[kChunk];
        // The filters' outputs as (left, right) pairs, with the room their
        // run needs after them.
        float outs[2 * kChunk + 2];
        float outL[kChunk], outR[kChunk];

        int m = chunk;
        for (int i = 0; i < chunk; ++i)
        {
            if (ramp < 1.0f)
                ramp = std::min(ramp + attackInc, 1.0f);
            env[i] = amp * ramp;
            amp *= mul;

            if constexpr (Partials)
            {
                // The four partials side by side, each turned by its step.
                const D4 c = bellCos * turnCos - bellSin * turnSin;
                const D4 sn = bellSin * turnCos + bellCos * turnSin;
                bellCos = c;
                bellSin = sn;
                const F4 bell = bellAmp * __builtin_convertvector(sn, F4);
                bellAmp *= bellMul;
                bells[i] = 0.22f * (0.5f * bell[0] + 0.3f * (bell[1] + bell[2] + bell[3]));
            }

            if (! fade.tick())
            {
                ended = true;
                m = i;
                break;
            }
            gains[i] = gain0 * fade.gain;
            if (amp < kEndLevel && (! Partials || bellAmp[0] <= kEndLevel))
            {
                ended = true;
                m = i + 1;
                break;
            }
        }

        // The squares and the noise are made inside the filters' loop, in the
        // wait of the filters' recurrence (see SvfChain::runFrom).
        BipolarPairStream noisePairs(noiseL, noiseR);
        auto input = [&]
        {
            float osc = 0.0f;
            if constexpr (Oscillators)
                osc = nextSquares<RingMod>(ph, inc, nearMiddle, nearOuter, mixes, level);
            // (nL, nL + (nR - nL) spread): lane 0's nL + (nR - nL) 0 is nL.
            const F4 noisePair = noisePairs.next();
            const F4 nL = lanes::shuffle<0, 0, 0, 0>(noisePair);
            const F4 mixed = nL + (lanes::shuffle<1, 1, 1, 1>(noisePair) - nL) * spreads;
            return osc + noiseGain * mixed;
        };
        filters.runFrom(input, outs, m, [bandGain](F4 band, F4 high) { return bandGain * band + 0.25f * high; });
        noisePairs.storeTo(noiseL, noiseR);

        for (int i = 0; i < m; ++i)
        {
            float l = outs[2 * i] * env[i];
            float r = outs[2 * i + 1] * env[i];
            if constexpr (Partials)
            {
                l += bells[i];
                r += bells[i];
            }
            outL[i] = l;
            outR[i] = r;
        }
        if (drive.on)
        {
            saturation[0].processRun(outL, m, drive.gain, drive.makeUp);
            saturation[1].processRun(outR, m, drive.gain, drive.makeUp);
        }
        float* l = left + done;
        float* r = right + done;
        for (int i = 0; i < m; ++i)
        {
            l[i] += outL[i] * gains[i];
            r[i] += outR[i] * gains[i];
        }
    }

    if constexpr (Oscillators)
    {
        for (size_t k = 0; k < 6; ++k)
            phase[k] = ph[k];
    }
    if constexpr (Partials)
    {
        lanes::store(partialCos.data(), bellCos);
        lanes::store(partialSin.data(), bellSin);
        lanes::store(partialAmp.data(), bellAmp);
    }
    filters.storeTo(first[0], first[1], second[0], second[1]);
    noise = { noiseL, noiseR };
    amplitude = amp;
    attack = ramp;
    if (ended)
        active = false;
}
} // namespace kv::dsp
