#include "dsp/PercVoice.h"

#include "dsp/SnapshotValues.h"
#include "dsp/blocks/Coefficients.h"
#include "dsp/blocks/Dispatch.h"
#include "dsp/blocks/Envelope.h"
#include "dsp/blocks/FastMath.h"
#include "dsp/blocks/Oscillators.h"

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

// 2^x for a pitch sweep, inline: the series in double to within 1e-14,
// rounded to float, gives the library's exp2f but within a hair of a rounding
// tie. (fastExp2's shorter series lands on the other side of a tie on about
// one sample in ten; a sweep's phase adds every sample's frequency up, so
// that would drift.)
inline float sweepExp2(float x) noexcept
{
    const double xd = std::clamp(static_cast<double>(x), -126.0, 126.0);
    const double whole = std::floor(xd + 0.5);
    const double f = xd - whole; // in [-0.5, 0.5]
    // Taylor series of e^(f ln 2) to the 12th power: error below 6e-16.
    constexpr double l = 0.6931471805599453;
    constexpr double c2 = l * l / 2, c3 = c2 * l / 3, c4 = c3 * l / 4, c5 = c4 * l / 5, c6 = c5 * l / 6,
                     c7 = c6 * l / 7, c8 = c7 * l / 8, c9 = c8 * l / 9, c10 = c9 * l / 10, c11 = c10 * l / 11,
                     c12 = c11 * l / 12;
    const double tail = c8 + f * (c9 + f * (c10 + f * (c11 + f * c12)));
    const double p = 1.0 + f * (l + f * (c2 + f * (c3 + f * (c4 + f * (c5 + f * (c6 + f * (c7 + f * tail)))))));
    const uint64_t bits = static_cast<uint64_t>(static_cast<int>(whole) + 1023) << 52;
    double scale;
    std::memcpy(&scale, &bits, sizeof scale);
    return static_cast<float>(p * scale);
}

// sinf of the phase's angle: the series in double, rounded to float, gives
// the library's result (but within 1e-15 of a rounding tie) with no call.
inline float sinOfPhase(double phase) noexcept
{
    return static_cast<float>(sinNearPhase(static_cast<double>(kTwoPi * static_cast<float>(phase))));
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
    model = std::clamp(intValue(s, param::percModel), 0, 7);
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

template <int M>
void PercVoice::renderModel(float* left, float* right, int n) noexcept
{
    // In chunks: the model writes its samples and fade gains to the stack
    // (where no store can alias the voice's state, so it stays in registers
    // and the filter's coefficients are taken once), then the drive runs over
    // the chunk (its input never waits on its output) and the chunk is added
    // out. Each sample gets the operations of a sample-by-sample loop, so any
    // chunk or host block gives the same bits.
    constexpr int kChunk = 64;
    const float r = sampleRate;
    const double invRate = 1.0 / static_cast<double>(r);
    for (int done = 0; active && done < n; done += kChunk)
    {
        const int chunk = std::min(kChunk, n - done);
        float out[kChunk], fades[kChunk];
        int m = chunk;
        for (int i = 0; i < chunk; ++i)
        {
            const float w = noise.bipolar();
            const float o = amplitude;
            const float p = pitchEnv;
            if (attack < 1.0f)
                attack = std::min(attack + attackStep, 1.0f);
            const float a = attack;
            float y = 0.0f;

            if constexpr (M == kTom || M == kConga)
            {
                constexpr float depth = M == kConga ? 0.25f : 1.0f;
                const float hz = baseHz * sweepExp2(depth * bend * p / 12.0f);
                decayEnvelope(pitchEnv, pitchMul);
                carrier = wrap(carrier + static_cast<double>(hz) * invRate);
                const float x = softClip(shapeDrive * sinOfPhase(carrier)) * shapeNorm;
                const float thud = noiseAmount * noiseEnv * w;
                decayEnvelope(noiseEnv, noiseMul);
                const float l = noiseLow.process(thud, noiseLowG, 1.4f).low;
                y = a * (x * o + 1.5f * l);
            }
            else if constexpr (M == kCowbell)
            {
                float square[2];
                for (size_t k = 0; k < 2; ++k)
                {
                    float ph = squarePhase[k] + squareStep[k];
                    if (ph >= 1.0f)
                        ph -= 1.0f;
                    squarePhase[k] = ph;
                    square[k] = blepSquare(ph, squareStep[k]);
                }
                const float b = resonant.process(0.5f * (square[0] + square[1]), resonantG, resonantK).band;
                y = a * (0.6f * noiseEnv + 0.4f * o) * (2.6f * resonantK * b + 0.2f * noiseAmount * w);
                decayEnvelope(noiseEnv, noiseMul);
            }
            else if constexpr (M == kBlip)
            {
                const double step = static_cast<double>(baseHz * sweepExp2(bend * p / 12.0f)) * invRate;
                decayEnvelope(pitchEnv, pitchMul);
                modulator = wrap(modulator + 2.0 * step);
                carrier = wrap(carrier + step * (1.0 + static_cast<double>(fmDepth * o * sinOfPhase(modulator))));
                y = a * o * (sinOfPhase(carrier) + 0.3f * noiseAmount * w * blipNoise);
                decayEnvelope(blipNoise, kBlipNoiseFall);
            }
            else if constexpr (M == kMetal)
            {
                // A slight linear fall of all partials together.
                const float factor = 1.0f + bend * 0.01f * p / 12.0f;
                decayEnvelope(pitchEnv, pitchMul);
                lanes::F4 turns {};
                for (size_t k = 0; k < 4; ++k)
                {
                    float ph = partialPhase[k] + partialStep[k] * factor;
                    if (ph >= 1.0f)
                        ph -= std::floor(ph);
                    partialPhase[k] = ph;
                    turns[k] = kTwoPi * ph;
                }
                // The four partials' sines at once.
                const lanes::F4 sines = sinNearPhase(turns);
                float sum = 0.0f;
                for (size_t k = 0; k < 4; ++k)
                {
                    sum += partialAmp[k] * sines[k];
                    partialAmp[k] *= partialMul[k];
                }
                y = a * (0.55f * sum + o * 0.15f * noiseAmount * w);
            }
            else if constexpr (M == kZap)
            {
                // A fall from two octaves plus the bend's size above the base.
                const float hz = std::min(0.45f * r, baseHz * sweepExp2(p * (std::abs(bend) + 24.0f) / 12.0f));
                decayEnvelope(pitchEnv, pitchMul);
                carrier = wrap(carrier + static_cast<double>(hz) * invRate);
                const float edge = carrier < 0.5 ? 0.5f : -0.5f;
                y = a * o * (sinOfPhase(carrier) * (1.0f - 0.5f * tone) + tone * edge);
            }
            else if constexpr (M == kClave)
            {
                // A two-sample impulse rings the narrow band-pass; no attack ramp,
                // the strike is the sound.
                float x = 0.05f * noiseAmount * w;
                if (impulse > 0.0f)
                {
                    x += 1.0f;
                    impulse -= 1.0f;
                }
                y = o * 6.0f * resonant.process(x, resonantG, resonantK).band;
            }
            else // kNoise
            {
                const float hz = baseHz * sweepExp2(bend * 0.25f * p / 12.0f);
                decayEnvelope(pitchEnv, pitchMul);
                // The corner stops moving once the sweep has settled; the tangent
                // is only taken when it changes.
                if (hz != lastNoiseHz)
                {
                    lastNoiseHz = hz;
                    resonantG = prewarp(hz, r);
                }
                y = a * o * 2.5f * resonantK * resonant.process(w, resonantG, resonantK).band;
            }

            amplitude *= amplitudeMul;
            if (! fade.tick())
            {
                active = false;
                m = i;
                break;
            }
            out[i] = y;
            fades[i] = fade.gain;

            const float held = M == kMetal ? partialAmp[0] : amplitude;
            if (held <= kEndLevel)
            {
                active = false;
                m = i + 1;
                break;
            }
        }

        if (drive.on)
            saturation.processRun(out, m, drive.gain, drive.makeUp);
        float* l = left + done;
        float* rr = right + done;
        for (int i = 0; i < m; ++i)
        {
            const float y = out[i] * (fades[i] * velocityGain);
            l[i] += y * gainLeft;
            rr[i] += y * gainRight;
        }
    }
}
} // namespace kv::dsp
