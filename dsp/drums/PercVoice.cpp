#include "dsp/drums/PercVoice.h"

#include "dsp/SnapshotValues.h"
#include "dsp/blocks/Coefficients.h"
#include "dsp/blocks/Dispatch.h"
#include "dsp/blocks/Envelope.h"
#include "dsp/blocks/FastMath.h"
#include "dsp/blocks/Oscillators.h"
#include "model/Choices.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kv::dsp
{
namespace
{
constexpr float kSqrt2 = 1.41421356f;
constexpr float kEndLevel = 1e-4f;
constexpr float kAttackSeconds = 0.0003f;
constexpr float kScatterOn = 0.001f;
constexpr float kMaxIncrement = 0.45f;
constexpr float kBlipNoiseFall = 0.995f;

inline float pitchEnvelopeMul(float seconds, float rate) noexcept
{
    return std::exp(-1.0f / (rate * seconds));
}

inline double wrap(double phase) noexcept
{
    // floor, not a single subtraction: an FM depth can push the phase negative,
    // and a step above 1 can pass several cycles.
    return phase - std::floor(phase);
}

constexpr float kTwoPi = 2.0f * kPi;

using lanes::D4;
using lanes::F4;
using lanes::L4;

// 2^x for a pitch sweep, four at a time: the series in double to within
// 1e-14, rounded to float, gives the library's exp2f but within a hair of a
// rounding tie. (fastExp2's shorter series lands on the other side of a tie
// on about one sample in ten; a sweep's phase adds every sample's frequency
// up, so that would drift.) The whole powers are found by rounding, as in
// FastMath.h, exactly std::floor's.
inline F4 sweepExp2(F4 x) noexcept
{
    const D4 low = D4 {} - 126.0, high = D4 {} + 126.0;
    D4 xd = __builtin_convertvector(x, D4);
    xd = lanes::select(xd < low, low, xd);
    xd = lanes::select(xd > high, high, xd);
    const D4 shifted = xd + 0.5;
    constexpr double kRound = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to a whole number
    D4 whole = (shifted + kRound) - kRound;
    whole = lanes::select(whole > shifted, whole - 1.0, whole);
    const D4 f = xd - whole; // in [-0.5, 0.5]
    // Taylor series of e^(f ln 2) to the 12th power: error below 6e-16.
    constexpr double l = 0.6931471805599453;
    constexpr double c2 = l * l / 2, c3 = c2 * l / 3, c4 = c3 * l / 4, c5 = c4 * l / 5, c6 = c5 * l / 6,
                     c7 = c6 * l / 7, c8 = c7 * l / 8, c9 = c8 * l / 9, c10 = c9 * l / 10, c11 = c10 * l / 11,
                     c12 = c11 * l / 12;
    const D4 tail = c8 + f * (c9 + f * (c10 + f * (c11 + f * c12)));
    const D4 p = 1.0 + f * (l + f * (c2 + f * (c3 + f * (c4 + f * (c5 + f * (c6 + f * (c7 + f * tail)))))));
    const L4 power = reinterpret_cast<L4>(whole + kRound) - reinterpret_cast<L4>(D4 {} + kRound);
    return __builtin_convertvector(p * reinterpret_cast<D4>((power + 1023) << 52), F4);
}

// sinf of four angles (2 pi times a phase rounded to float): the series in
// double, rounded to float, gives the library's result (but within 1e-15 of
// a rounding tie) with no call.
inline F4 sinOfTurns(F4 turns) noexcept
{
    return __builtin_convertvector(sinNearPhase(__builtin_convertvector(turns, D4)), F4);
}

// Zeros after the first m values, up to the next whole group of four lanes.
inline void padLanes(float* x, int m) noexcept
{
    for (int i = m; i < cutoffLaneLength(m); ++i)
        x[i] = 0.0f;
}

// METAL's partials: ratios to the base, amplitudes a + b * tone, decay shares.
constexpr float kMetalRatio[4] = { 1.0f, 2.756f, 5.404f, 8.933f };
constexpr float kMetalAmpBase[4] = { 1.0f, 0.25f, 0.25f, 0.25f };
constexpr float kMetalAmpTone[4] = { 0.0f, 0.75f, 0.375f, 0.25f };
constexpr float kMetalDecayShare[4] = { 1.0f, 0.6f, 0.35f, 0.22f };

constexpr float kCowbellRatio = 1.4815f; // the two squares a detuned fifth apart
} // namespace

void PercVoice::start(const Hit& hit, const Snapshot& s, float rate, Rng& rng) noexcept
{
    const float r = rate;
    sampleRate = rate;
    model = choiceIndex(s, param::percModel, choice::kPercModels);
    const float p = std::exp2((value(s, param::percTune) + hit.pitch) / 12.0f);
    const float d = value(s, param::percDecay) * hit.lengthScale;
    tone = value(s, param::percTone);
    noiseAmount = value(s, param::percNoise);
    bend = value(s, param::percBend);
    velocityGain = kv::dsp::velocityGain(hit.velocity);

    // A random place in the stereo field per hit, constant power; the centre
    // is exactly 1 on both sides.
    const float scatter = value(s, param::percScatter);
    const float place = scatter > kScatterOn ? scatter * rng.bipolar() : 0.0f;
    if (place == 0.0f)
        gainLeft = gainRight = 1.0f;
    else
    {
        const float angle = (std::clamp(place, -1.0f, 1.0f) + 1.0f) * kPi / 4.0f;
        gainLeft = kSqrt2 * std::cos(angle);
        gainRight = kSqrt2 * std::sin(angle);
    }

    carrier = modulator = 0.0;
    pitchEnv = 1.0f;
    pitchMul = 1.0f;
    amplitude = 1.0f;
    amplitudeMul = decayPerSample(d, r);
    noiseEnv = 1.0f;
    noiseMul = 1.0f;
    attack = 0.0f;
    attackStep = 1.0f / std::max(r * kAttackSeconds, 1.0f);
    fmDepth = 0.0f;
    blipNoise = 1.0f;
    resonant.reset();
    noiseLow.reset();
    impulse = 0.0f;
    lastNoiseHz = -1.0f;

    switch (model)
    {
        case kTom:
        case kConga:
        {
            const bool tom = model == kTom;
            baseHz = (tom ? 105.0f : 210.0f) * p;
            pitchMul = pitchEnvelopeMul(tom ? 0.02f + 0.06f * d : 0.008f, r);
            noiseLowG = prewarp(tom ? 900.0f + 5000.0f * tone : 1800.0f + 4000.0f * tone, r);
            noiseMul = decayPerSample(tom ? 0.03f : 0.012f, r);
            shapeDrive = 1.0f + 2.0f * tone;
            shapeNorm = 1.0f / softClip(shapeDrive);
            break;
        }
        case kCowbell:
            baseHz = 540.0f * p;
            squarePhase = {};
            squareStep = { std::min(baseHz / r, kMaxIncrement), std::min(kCowbellRatio * baseHz / r, kMaxIncrement) };
            resonantG = prewarp((1600.0f + 1800.0f * tone) * std::sqrt(p), r);
            resonantK = 0.55f;
            noiseMul = decayPerSample(0.04f, r);
            break;
        case kBlip:
            baseHz = 520.0f * p;
            pitchMul = pitchEnvelopeMul(0.006f, r);
            fmDepth = 3.0f * tone;
            break;
        case kMetal:
            baseHz = 310.0f * p;
            pitchMul = pitchEnvelopeMul(0.004f, r);
            for (size_t i = 0; i < 4; ++i)
            {
                partialPhase[i] = 0.0f;
                partialStep[i] = kMetalRatio[i] * baseHz / r;
                partialAmp[i] = kMetalAmpBase[i] + kMetalAmpTone[i] * tone;
                partialMul[i] = decayPerSample(kMetalDecayShare[i] * d, r);
            }
            break;
        case kZap:
            baseHz = 95.0f * p;
            pitchMul = pitchEnvelopeMul(0.008f + 0.12f * d, r);
            break;
        case kClave:
            baseHz = 2450.0f * p;
            resonantG = prewarp(baseHz, r);
            resonantK = 1.0f / (18.0f + 30.0f * tone);
            impulse = 2.0f;
            break;
        default: // kNoise
            baseHz = 1800.0f * p * std::exp2(2.0f * tone - 1.0f);
            pitchMul = pitchEnvelopeMul(0.01f + 0.2f * d, r);
            resonantK = 0.35f;
            break;
    }

    drive.set(value(s, param::percDrive));
    saturation.reset();
    noise = Rng { rng.nextSeed() };
    fade.restart();
    active = true;
}

KV_WIDE_DISPATCH
void PercVoice::render(float* left, float* right, int n) noexcept
{
    if (! active || n < 1)
        return;
    switch (model)
    {
        case kTom: renderModel<kTom>(left, right, n); break;
        case kConga: renderModel<kConga>(left, right, n); break;
        case kCowbell: renderModel<kCowbell>(left, right, n); break;
        case kBlip: renderModel<kBlip>(left, right, n); break;
        case kMetal: renderModel<kMetal>(left, right, n); break;
        case kZap: renderModel<kZap>(left, right, n); break;
        case kClave: renderModel<kClave>(left, right, n); break;
        default: renderModel<kNoise>(left, right, n); break;
    }
}

template <int M, typename Step>
int PercVoice::runEnvelopes(ChunkValues& c, int chunk, Step step) noexcept
{
    // What every model reads per sample, and where the voice ends: the sample
    // loop's envelope steps, in its order. step(i) runs a model's recurrence
    // on sample i alongside (a filter whose latency the envelopes' work then
    // hides); the rest of each model's sound is worked out from these after,
    // over the samples found here.
    constexpr bool sweeps = M != kCowbell && M != kClave;
    Rng rng = noise;
    StealFade steal = fade;
    float amp = amplitude, pitch = pitchEnv, side = M == kBlip ? blipNoise : noiseEnv, ramp = attack;
    float held = partialAmp[0];
    int m = chunk;
    for (int i = 0; i < chunk; ++i)
    {
        c.noise[i] = rng.bipolar();
        c.amplitude[i] = amp;
        c.pitch[i] = pitch;
        c.side[i] = side;
        if (ramp < 1.0f)
            ramp = std::min(ramp + attackStep, 1.0f);
        c.attack[i] = ramp;
        step(i);
        if constexpr (sweeps)
            decayEnvelope(pitch, pitchMul);
        if constexpr (M == kTom || M == kConga || M == kCowbell)
            decayEnvelope(side, noiseMul);
        else if constexpr (M == kBlip)
            decayEnvelope(side, kBlipNoiseFall);
        amp *= amplitudeMul;
        if constexpr (M == kMetal)
            held *= partialMul[0];
        if (! steal.tick())
        {
            active = false;
            m = i;
            break;
        }
        c.fades[i] = steal.gain;
        if ((M == kMetal ? held : amp) <= kEndLevel)
        {
            active = false;
            m = i + 1;
            break;
        }
    }
    noise = rng;
    fade = steal;
    amplitude = amp;
    pitchEnv = pitch;
    (M == kBlip ? blipNoise : noiseEnv) = side;
    attack = ramp;
    // The lanes read whole groups of four.
    for (int i = m; i < cutoffLaneLength(m); ++i)
        c.noise[i] = c.amplitude[i] = c.pitch[i] = c.side[i] = c.attack[i] = 0.0f;
    return m;
}

template <int M>
void PercVoice::renderModel(float* left, float* right, int n) noexcept
{
    // In chunks: the envelopes first (they decide where the voice ends), then
    // the model's sound over those samples, in passes: its recurrences (phases,
    // filters) sample by sample, with no state but theirs in the loop, and all
    // else (the sweep's powers, sines, clips, mixing) four samples at a time.
    // Then the drive runs over the chunk (its input never waits on its output)
    // and the chunk is added out. Each sample gets the operations of a
    // sample-by-sample loop, so any chunk or host block gives the same bits.
    const float r = sampleRate;
    const double invRate = 1.0 / static_cast<double>(r);
    for (int done = 0; active && done < n; done += kChunk)
    {
        const int chunk = std::min(kChunk, n - done);
        ChunkValues c;
        float* out = c.out;
        const float* w = c.noise;
        const float* o = c.amplitude;
        const float* p = c.pitch;
        const float* e = c.side;
        const float* a = c.attack;
        alignas(32) float turns[kChunk], other[kChunk];
        alignas(32) double steps[kChunk];
        int m = 0;
        if constexpr (M == kTom || M == kConga)
        {
            // The thud's low-pass.
            Svf low = noiseLow;
            const Svf::Direct coefficients(noiseLowG, 1.4f);
            m = runEnvelopes<M>(c, chunk,
                                [&](int i) { turns[i] = low.processDirect(noiseAmount * e[i] * w[i], coefficients).low; });
            noiseLow = low;
        }
        else if constexpr (M == kCowbell)
        {
            // The two squares and the band-pass they ring: three short
            // recurrences, side by side with the envelopes'.
            float ph0 = squarePhase[0], ph1 = squarePhase[1];
            const float dt0 = squareStep[0], dt1 = squareStep[1];
            Svf res = resonant;
            const Svf::Direct coefficients(resonantG, resonantK);
            m = runEnvelopes<M>(c, chunk,
                                [&](int i)
                                {
                                    ph0 += dt0;
                                    ph0 = ph0 >= 1.0f ? ph0 - 1.0f : ph0;
                                    ph1 += dt1;
                                    ph1 = ph1 >= 1.0f ? ph1 - 1.0f : ph1;
                                    const float x = 0.5f * (blepSquare(ph0, dt0) + blepSquare(ph1, dt1));
                                    other[i] = res.processDirect(x, coefficients).band;
                                });
            squarePhase = { ph0, ph1 };
            resonant = res;
        }
        else if constexpr (M == kClave)
        {
            // A two-sample impulse rings the narrow band-pass; no attack ramp,
            // the strike is the sound. (Svf::processDirect's roundings, which
            // the broad filters of TOM, CONGA and COWBELL take, would ring
            // on here near -120 dB.)
            Svf res = resonant;
            const float g = resonantG, k = resonantK, hiss = 0.05f * noiseAmount;
            float strike = impulse;
            m = runEnvelopes<M>(c, chunk,
                                [&](int i)
                                {
                                    float x = hiss * w[i];
                                    if (strike > 0.0f)
                                    {
                                        x += 1.0f;
                                        strike -= 1.0f;
                                    }
                                    other[i] = res.process(x, g, k).band;
                                });
            impulse = strike;
            resonant = res;
        }
        else
            m = runEnvelopes<M>(c, chunk, [](int) {});
        const int q = cutoffLaneLength(m);

        if constexpr (M == kTom || M == kConga)
        {
            constexpr float depth = M == kConga ? 0.25f : 1.0f;
            const float bendDepth = depth * bend;
            for (int i = 0; i < q; i += 4)
                lanes::store(other + i, baseHz * sweepExp2(bendDepth * lanes::load(p + i) / 12.0f));
            // The carrier; the thud went into turns, and takes other's place.
            double ph = carrier;
            for (int i = 0; i < m; ++i)
            {
                ph = wrap(ph + static_cast<double>(other[i]) * invRate);
                other[i] = turns[i];
                turns[i] = kTwoPi * static_cast<float>(ph);
            }
            carrier = ph;
            padLanes(turns, m);
            padLanes(other, m);
            for (int i = 0; i < q; i += 4)
            {
                const F4 x = softClip(shapeDrive * sinOfTurns(lanes::load(turns + i))) * shapeNorm;
                lanes::store(out + i, lanes::load(a + i) * (x * lanes::load(o + i) + 1.5f * lanes::load(other + i)));
            }
        }
        else if constexpr (M == kCowbell)
        {
            padLanes(other, m);
            const float ring = 2.6f * resonantK, hiss = 0.2f * noiseAmount;
            for (int i = 0; i < q; i += 4)
            {
                const F4 level = 0.6f * lanes::load(e + i) + 0.4f * lanes::load(o + i);
                const F4 sound = ring * lanes::load(other + i) + hiss * lanes::load(w + i);
                lanes::store(out + i, lanes::load(a + i) * level * sound);
            }
        }
        else if constexpr (M == kBlip)
        {
            for (int i = 0; i < q; i += 4)
            {
                const F4 hz = baseHz * sweepExp2(bend * lanes::load(p + i) / 12.0f);
                lanes::store(steps + i, __builtin_convertvector(hz, D4) * invRate);
            }
            double ph = modulator;
            for (int i = 0; i < m; ++i)
            {
                ph = wrap(ph + 2.0 * steps[i]);
                turns[i] = kTwoPi * static_cast<float>(ph);
            }
            modulator = ph;
            padLanes(turns, m);
            // The carrier's steps, bent by the modulator.
            for (int i = 0; i < q; i += 4)
            {
                const F4 fm = fmDepth * lanes::load(o + i) * sinOfTurns(lanes::load(turns + i));
                lanes::store(steps + i, lanes::load4(steps + i) * (1.0 + __builtin_convertvector(fm, D4)));
            }
            ph = carrier;
            for (int i = 0; i < m; ++i)
            {
                ph = wrap(ph + steps[i]);
                turns[i] = kTwoPi * static_cast<float>(ph);
            }
            carrier = ph;
            padLanes(turns, m);
            const float hiss = 0.3f * noiseAmount;
            for (int i = 0; i < q; i += 4)
            {
                const F4 sound = sinOfTurns(lanes::load(turns + i)) + hiss * lanes::load(w + i) * lanes::load(e + i);
                lanes::store(out + i, lanes::load(a + i) * lanes::load(o + i) * sound);
            }
        }
        else if constexpr (M == kMetal)
        {
            F4 phases = lanes::load(partialPhase.data()), amps = lanes::load(partialAmp.data());
            const F4 steps4 = lanes::load(partialStep.data()), falls = lanes::load(partialMul.data());
            for (int i = 0; i < m; ++i)
            {
                // A slight linear fall of all partials together.
                const float factor = 1.0f + bend * 0.01f * p[i] / 12.0f;
                // The phases are positive: their whole parts are their truncations.
                phases += steps4 * factor;
                phases = lanes::select(phases >= 1.0f, phases - lanes::toFloat(lanes::truncate(phases)), phases);
                const F4 terms = amps * sinOfTurns(kTwoPi * phases);
                amps *= falls;
                const float sum = 0.0f + terms[0] + terms[1] + terms[2] + terms[3];
                out[i] = a[i] * (0.55f * sum + o[i] * 0.15f * noiseAmount * w[i]);
            }
            lanes::store(partialPhase.data(), phases);
            lanes::store(partialAmp.data(), amps);
        }
        else if constexpr (M == kZap)
        {
            // A fall from two octaves plus the bend's size above the base.
            const float reach = std::abs(bend) + 24.0f, ceiling = 0.45f * r;
            for (int i = 0; i < q; i += 4)
            {
                const F4 hz = baseHz * sweepExp2(lanes::load(p + i) * reach / 12.0f);
                lanes::store(other + i, lanes::select(hz < ceiling, hz, lanes::splat(ceiling)));
            }
            double ph = carrier;
            for (int i = 0; i < m; ++i)
            {
                ph = wrap(ph + static_cast<double>(other[i]) * invRate);
                turns[i] = kTwoPi * static_cast<float>(ph);
                other[i] = ph < 0.5 ? 0.5f : -0.5f;
            }
            carrier = ph;
            padLanes(turns, m);
            padLanes(other, m);
            const float sineShare = 1.0f - 0.5f * tone;
            for (int i = 0; i < q; i += 4)
            {
                const F4 sound = sinOfTurns(lanes::load(turns + i)) * sineShare + tone * lanes::load(other + i);
                lanes::store(out + i, lanes::load(a + i) * lanes::load(o + i) * sound);
            }
        }
        else if constexpr (M == kClave)
        {
            for (int i = 0; i < m; ++i)
                out[i] = o[i] * 6.0f * other[i];
        }
        else // kNoise
        {
            for (int i = 0; i < q; i += 4)
                lanes::store(other + i, baseHz * sweepExp2(bend * 0.25f * lanes::load(p + i) / 12.0f));
            // The corner stops moving once the sweep has settled; the tangent
            // is only taken when it changes.
            float corner = lastNoiseHz, g = resonantG;
            for (int i = 0; i < m; ++i)
            {
                if (other[i] != corner)
                {
                    corner = other[i];
                    g = prewarp(corner, r);
                }
                turns[i] = g;
            }
            lastNoiseHz = corner;
            resonantG = g;
            Svf res = resonant;
            const float k = resonantK;
            for (int i = 0; i < m; ++i)
                other[i] = res.process(w[i], turns[i], k).band;
            resonant = res;
            padLanes(other, m);
            for (int i = 0; i < q; i += 4)
                lanes::store(out + i, lanes::load(a + i) * lanes::load(o + i) * 2.5f * k * lanes::load(other + i));
        }

        if (drive.on)
            saturation.processRun(out, m, drive.gain, drive.makeUp);
        float* l = left + done;
        float* rr = right + done;
        for (int i = 0; i < m; ++i)
        {
            const float y = out[i] * (c.fades[i] * velocityGain);
            l[i] += y * gainLeft;
            rr[i] += y * gainRight;
        }
    }
}
} // namespace kv::dsp
