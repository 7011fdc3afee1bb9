#include "dsp/drums/ClapVoice.h"

#include "dsp/SnapshotValues.h"
#include "dsp/blocks/Coefficients.h"
#include "dsp/blocks/Dispatch.h"
#include "dsp/blocks/Envelope.h"
#include "dsp/blocks/FastMath.h"
#include "dsp/blocks/NoisePairs.h"
#include "dsp/blocks/SvfChain.h"
#include "model/Choices.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kv::dsp
{
namespace
{
using lanes::D4;
using lanes::F4;

constexpr float kTwoPi = 2.0f * kPi;
constexpr float kEndLevel = 1e-4f;
constexpr float kRoomEndLevel = 1e-5f;
constexpr float kOutputGain = 1.5f;

constexpr int kBursts = 4;
constexpr float kLastBurstWeight = 0.8f; // the fourth burst is a little softer
constexpr float kTailStart = 0.85f;
constexpr float kTailGain = 0.55f;
// A burst is exp(-age / decay); forty decay constants on, the bursts sit
// below a float's resolution of the tail they are added to, so they are no
// longer computed.
constexpr float kBurstSpan = 40.0f;
// 1 + 2.5 exp(-x) rounds to exactly 1 in float once x passes 20.
constexpr float kTransientSpan = 20.0f;

// Room taps (7.1, 11.3 and 17.3 ms), the right channel's extra delay at the
// first tap, and the room's fixed one-pole coefficient.
constexpr float kTapSeconds[3] = { 0.0071f, 0.0113f, 0.0173f };
constexpr int kRightTapOffset = 36;
constexpr float kRoomLowPass = 0.35f;
constexpr float kRoomOnBody = 0.01f;

float pitchRatio(float semitones) noexcept
{
    return std::exp2(semitones / 12.0f);
}
} // namespace

int ClapVoice::roomSizeFor(float rate) noexcept
{
    // Every read reaches at most the longest tap plus one sample back.
    const int longest = static_cast<int>(kTapSeconds[2] * rate) + 2;
    int size = kMinRoomSize;
    while (size < longest)
        size *= 2;
    return size;
}

void ClapVoice::prepare(float rate)
{
    sampleRate = rate;
    room.assign(static_cast<size_t>(roomSizeFor(rate)), 0.0f);
    roomWritten = 0;
    roomMask = static_cast<int>(room.size()) - 1;
    for (int t = 0; t < 3; ++t)
        taps[static_cast<size_t>(t)] = static_cast<int>(kTapSeconds[t] * rate);
    active = false;
}

void ClapVoice::start(const Hit& hit, const Snapshot& s, uint32_t seedLeft, uint32_t seedRight) noexcept
{
    const float r = sampleRate;
    modelIndex = choiceIndex(s, param::clapModel, choice::kClapModels);
    const float p = pitchRatio(value(s, param::clapTune) + hit.pitch);
    const float decay = value(s, param::clapDecay) * hit.lengthScale;
    const float tone = value(s, param::clapTone);
    const float spreadKnob = value(s, param::clapSpread);
    snap = value(s, param::clapSnap);
    body = value(s, param::clapBody);
    velocityGain = kv::dsp::velocityGain(hit.velocity);
    age = 0.0f;
    noise[0] = Rng { seedLeft };
    noise[1] = Rng { seedRight };

    for (auto* f : { &noiseFilter[0], &noiseFilter[1], &outFilter[0], &outFilter[1], &resonator[0], &resonator[1] })
        f->reset();
    phase = {};
    // The ring is written from index 0 on, so only that stretch needs clearing.
    std::fill(room.begin(), room.begin() + roomWritten, 0.0f);
    roomWritten = 0;
    roomIndex = 0;
    roomLow = 0.0f;
    spread = 0.0f;
    drive.set(value(s, param::clapDrive));
    for (auto& st : saturation)
        st.reset();
    fade.restart();

    switch (modelIndex)
    {
        case kClap:
            noiseG = prewarp(1150.0f * p, r);
            noiseK = 1.0f / (0.9f + 2.6f * tone);
            outG = prewarp(380.0f * p, r);
            burstSpacing = (0.0045f + 0.011f * spreadKnob) * r;
            burstDecay = (0.0065f - 0.0035f * snap) * r;
            burstRise = 1.0f + 0.0003f * r;
            burstsAudible = (kBursts - 1) * burstSpacing + kBurstSpan * burstDecay;
            burstFall = 1.0;
            burstFallMul = std::exp(-1.0 / static_cast<double>(burstDecay));
            for (int j = 0; j < kBursts; ++j)
                burstScale[static_cast<size_t>(j)] =
                    std::exp(static_cast<double>(static_cast<float>(j) * burstSpacing) / burstDecay)
                    * (j == kBursts - 1 ? kLastBurstWeight : 1.0f);
            tailStarted = false;
            tail = 0.0f;
            tailMul = decayPerSample(decay, r);
            spread = 0.35f + 0.4f * spreadKnob; // never fully mono: a clap is many hands
            break;
        case kSnare:
            oscHz = { 182.0f * p, 182.0f * p * 1.62f };
            toneEnv = 1.0f;
            toneMul = decayPerSample(0.09f + 0.25f * decay, r);
            pitchEnv = 1.0f;
            pitchMul = std::exp(-1.0f / (r * 0.012f));
            noiseEnv = 1.0f;
            noiseMul = decayPerSample(decay, r);
            noiseG = prewarp((0.7f + 0.9f * tone) * std::sqrt(p) * 4200.0f, r);
            noiseK = 1.2f;
            outG = prewarp(1300.0f + 1800.0f * tone, r);
            transientScale = 1.0f / (0.002f * r);
            transientEnd = kTransientSpan / transientScale;
            spread = spreadKnob;
            break;
        case kRim:
            resG1 = prewarp(480.0f * p, r);
            resG2 = prewarp(1650.0f * p * (1.0f + 0.18f * spreadKnob), r);
            resK = 1.0f / (6.0f + 40.0f * body);
            clickStart = 0.0009f * r;
            clickCounter = clickStart;
            noiseEnv = 1.0f;
            noiseMul = decayPerSample(0.004f + 0.01f * snap, r);
            outG = prewarp(300.0f + 2500.0f * tone, r);
            toneEnv = 1.0f;
            toneMul = decayPerSample(decay * 0.35f, r);
            break;
        default: // kSnap
            noiseG = prewarp(2300.0f * p, r);
            noiseK = 1.0f / (2.0f + 6.0f * tone);
            outG = prewarp(std::min(0.48f * r, 900.0f), r);
            noiseEnv = 1.0f;
            noiseMul = decayPerSample(0.02f + 0.12f * decay, r);
            transientScale = 1.0f / (0.0015f * r);
            transientEnd = kTransientSpan / transientScale;
            onsetSamples = 1.0f + 0.0004f * r;
            spread = 0.5f * spreadKnob;
            break;
    }
    roomOn = (modelIndex == kClap || modelIndex == kSnap) && body > kRoomOnBody && ! room.empty();
    active = true;
}

KV_WIDE_DISPATCH
void ClapVoice::render(float* left, float* right, int n) noexcept
{
    if (! active || n < 1)
        return;
    switch (modelIndex)
    {
        case kClap: renderModel<kClap>(left, right, n); break;
        case kSnare: renderModel<kSnare>(left, right, n); break;
        case kRim: renderModel<kRim>(left, right, n); break;
        default: renderModel<kSnap>(left, right, n); break;
    }
}

// Inline, so that render's wide copy takes it in (a position-independent
// build would otherwise keep an outer function apart, on the baseline unit).
inline void ClapVoice::roomAt(int at, float& low, float& echoLeft, float& echoRight, float& feedback) const noexcept
{
    const float* ring = room.data();
    const int mask = roomMask;
    auto tap = [ring, mask](int index) { return ring[index & mask]; };
    const int t1 = taps[0], t2 = taps[1], t3 = taps[2];
    const float e = 0.6f * tap(at - t1) + 0.5f * tap(at - t2) - 0.45f * tap(at - t3);
    const float v = kRoomLowPass * (e - low);
    const float y = low + v;
    low = y + v;
    feedback = kRoomLowPass * y;
    // The right channel reads the first tap 36 samples further back and the
    // second one sample later, so the room is wide without a second ring.
    echoLeft = e;
    echoRight = 0.55f * tap(at - t1 - kRightTapOffset) + 0.45f * tap(at + 1 - t2);
}

template <int M>
void ClapVoice::renderModel(float* left, float* right, int n) noexcept
{
    // In chunks: the model writes its samples and their fade gains to the
    // stack (where no store can alias the voice's state, so it stays in
    // registers; CLAP, SNARE and SNAP run their noise through their four
    // filters side by side first, then their levels and the room sample by
    // sample), then the drive runs over the chunk (its input never waits on
    // its output) and the chunk is added out. Each sample gets the operations
    // of a sample-by-sample loop, so any chunk or host block gives the same
    // bits.
    constexpr int kChunk = 64;
    const float r = sampleRate;
    const float gain = velocityGain * kOutputGain;
    // The room's shortest tap bounds the chunk, so the room's reads never
    // reach what the chunk writes into the ring after its loop.
    const int longestChunk = M == kRim || ! roomOn ? kChunk : std::clamp(taps[0], 1, kChunk);
    for (int done = 0; active && done < n; done += longestChunk)
    {
        const int chunk = std::min(longestChunk, n - done);
        float outL[kChunk], outR[kChunk], fades[kChunk];
        float echoL[kChunk], echoR[kChunk], roomIn[kChunk];
        // CLAP, SNARE, SNAP: each sample's level (and SNARE's tone), and the
        // filters' inputs and outputs as (left, right) pairs with the room
        // their runs need after them.
        float levels[kChunk], tones[kChunk + 1], pairs[2 * kChunk + 4], outs[2 * kChunk + 2];
        int m = chunk;
        float roomState = roomLow;
        // The filters and their settings as locals: the room's ring stores
        // could otherwise alias them, and every coefficient would be worked
        // out again on each sample.
        Svf noise0 = noiseFilter[0], noise1 = noiseFilter[1], out0 = outFilter[0], out1 = outFilter[1];
        Svf res0 = resonator[0], res1 = resonator[1];
        const float nG = noiseG, nK = noiseK, oG = outG, rG1 = resG1, rG2 = resG2, rK = resK, wide = spread;
        const F4 burstStarts { 0.0f, burstSpacing, 2.0f * burstSpacing, 3.0f * burstSpacing };
        D4 scales;
        std::memcpy(&scales, burstScale.data(), sizeof scales);
        if constexpr (M != kRim)
        {
            // The noise, its right side drawn towards the left by the spread,
            // and the four filters over the whole chunk (where the voice ends
            // in it, their states are not used again). They come first: their
            // long recurrence then overlaps the levels' loop, which does not
            // wait on them.
            bipolarPairs(noise[0], noise[1], pairs, chunk);
            for (int i = 0; i < 2 * chunk; i += 4)
            {
                const F4 v = lanes::load(pairs + i);
                const F4 lefts = lanes::shuffle<0, 0, 2, 2>(v);
                const F4 drawn = lefts + (v - lefts) * wide;
                lanes::store(pairs + i, __builtin_shufflevector(v, drawn, 0, 5, 2, 7));
            }
            // The second pair's input waits on the first pair's band (and
            // SNARE's on its high output too), the weighting below and a
            // shuffle: three steps of the filters' recurrence, four for SNARE.
            DirectSvfChain filters(noise0, noise1, out0, out1, nG, nK, oG, M == kSnare ? 1.2f : 1.4f);
            const float* next = pairs;
            auto source = [&next]
            {
                const F4 pair = lanes::load(next);
                next += 2;
                return pair;
            };
            auto between = [&](lanes::F4 band, lanes::F4 high)
            {
                if constexpr (M == kClap)
                    return nK * band * 2.2f;
                else if constexpr (M == kSnare)
                    return 0.5f * high + 0.9f * band;
                else
                    return nK * band * 3.0f;
            };
            filters.runFrom<M == kSnare ? 4 : 3>(source, outs, chunk, between);
            filters.storeTo(noise0, noise1, out0, out1);
        }
        // SNARE and SNAP: the transients' library exponentials in a loop of
        // their own, which holds no state that a call would make it spill.
        // (The age counts whole samples, exactly, so age + i is what the
        // sample loop's age would be.)
        float transients[kChunk], turns[2 * kChunk + 4];
        if constexpr (M == kSnare || M == kSnap)
            for (int i = 0; i < chunk; ++i)
            {
                const float at = age + static_cast<float>(i);
                transients[i] = at < transientEnd ? std::exp(-at * transientScale) : 0.0f;
            }
        for (int i = 0; i < chunk; ++i)
        {
            const float nL = M == kRim ? noise[0].bipolar() : pairs[2 * i];
            bool alive = false;

            if constexpr (M == kRim)
            {
                // Two samples of a hard click with noise over 0.9 ms, then the
                // resonators ring on their own with a short noise burst.
                float excitation = 0.0f;
                float hiss = nL;
                if (clickCounter > 0.0f)
                {
                    excitation = (clickCounter > clickStart - 1.5f ? 0.9f : 0.0f) + 0.4f * nL;
                    clickCounter -= 1.0f;
                    hiss = noise[0].bipolar();
                }
                const float x = excitation + noiseEnv * hiss * 0.25f * (snap + 0.4f);
                decayEnvelope(noiseEnv, noiseMul);
                const float b1 = res0.process(x, rG1, rK).band;
                const float b2 = res1.process(x, rG2, rK).band;
                const float m = 1.1f * toneEnv * (0.7f * b1 + b2) + 0.3f * snap * x;
                toneEnv *= toneMul;
                outL[i] = out0.process(m, oG, 1.4f).high; // read only below m, past a fade's end
                alive = toneEnv > kEndLevel;
            }
            else
            {
                // The room's sample, in step with the levels (its one-pole's
                // latency then costs nothing of its own).
                if (roomOn)
                    roomAt((roomIndex + i) & roomMask, roomState, echoL[i], echoR[i], roomIn[i]);

                if constexpr (M == kClap)
                {
                    float bursts = 0.0f;
                    if (age < burstsAudible)
                    {
                        // The four bursts side by side; one not yet begun
                        // adds a zero, which leaves the (never negative) sum
                        // as it was.
                        const F4 e = age - burstStarts;
                        const F4 level = __builtin_convertvector(burstFall * scales, F4);
                        const F4 rise = e / burstRise;
                        const F4 onset = lanes::select(rise > 1.0f, lanes::splat(1.0f), rise);
                        const F4 terms = lanes::select(e < 0.0f, lanes::splat(0.0f), level * onset);
                        bursts = bursts + terms[0] + terms[1] + terms[2] + terms[3];
                        burstFall *= burstFallMul;
                    }
                    if (age >= (kBursts - 1) * burstSpacing)
                    {
                        if (tailStarted)
                            tail *= tailMul;
                        else
                        {
                            tail = kTailStart;
                            tailStarted = true;
                        }
                    }
                    levels[i] = bursts + kTailGain * tail;
                    alive = age + 1.0f < (kBursts - 1) * burstSpacing + 10.0f || tail > kEndLevel;
                }
                else if constexpr (M == kSnare)
                {
                    const double factor = 1.0 + 0.35 * static_cast<double>(pitchEnv);
                    decayEnvelope(pitchEnv, pitchMul);
                    for (int k = 0; k < 2; ++k)
                    {
                        double& ph = phase[static_cast<size_t>(k)];
                        ph += static_cast<double>(oscHz[static_cast<size_t>(k)]) * factor / r;
                        ph -= std::floor(ph);
                        turns[2 * i + k] = kTwoPi * static_cast<float>(ph);
                    }
                    // The modes' sines join this after the loop.
                    tones[i] = (0.25f + 0.9f * body) * toneEnv;
                    decayEnvelope(toneEnv, toneMul);

                    levels[i] = (1.0f - 0.45f * body) * (1.0f + 2.5f * snap * transients[i]) * noiseEnv;
                    decayEnvelope(noiseEnv, noiseMul);
                    alive = std::max(toneEnv, noiseEnv) > kEndLevel;
                }
                else // kSnap
                {
                    levels[i] = std::min(age / onsetSamples, 1.0f) * noiseEnv * (1.0f + 1.5f * snap * transients[i]);
                    noiseEnv *= noiseMul;
                    alive = noiseEnv > kEndLevel;
                }
                if (roomOn)
                    alive = std::abs(echoL[i]) > kRoomEndLevel || alive;
            }

            if (! fade.tick())
            {
                active = false;
                m = i;
                break;
            }
            fades[i] = fade.gain;
            age += 1.0f;
            if (! alive)
            {
                active = false;
                m = i + 1;
                break;
            }
        }

        if constexpr (M == kSnare)
        {
            // Both modes' sines, two samples at a time; rounded to float they
            // are the library's sinf.
            std::fill(turns + 2 * m, turns + 2 * m + 4, 0.0f);
            tones[m] = 0.0f;
            for (int i = 0; i < m; i += 2)
            {
                const F4 sines = __builtin_convertvector(
                    sinNearPhase(__builtin_convertvector(lanes::load(turns + 2 * i), D4)), F4);
                tones[i] *= sines[0] + 0.6f * sines[1];
                tones[i + 1] *= sines[2] + 0.6f * sines[3];
            }
        }

        if constexpr (M != kRim)
        {
            // The filtered noise by each model's levels, and the room.
            for (int i = 0; i < m; ++i)
            {
                float l = 0.0f, rr = 0.0f;
                if constexpr (M == kSnare)
                {
                    l = 0.9f * levels[i] * outs[2 * i] + tones[i];
                    rr = 0.9f * levels[i] * outs[2 * i + 1] + tones[i];
                }
                else
                {
                    l = levels[i] * outs[2 * i];
                    rr = levels[i] * outs[2 * i + 1];
                }
                if (roomOn)
                {
                    roomIn[i] += 0.5f * (l + rr);
                    l += body * echoL[i] * 0.9f;
                    rr += body * echoR[i] * 0.9f;
                }
                outL[i] = l;
                outR[i] = rr;
            }
        }

        if (M != kRim && roomOn)
        {
            // m is short of the chunk only where the voice ends: the ring is
            // then cleared as far as it was written, at the next start.
            float* ring = room.data();
            for (int i = 0; i < m; ++i)
                ring[(roomIndex + i) & roomMask] = roomIn[i];
            roomIndex = (roomIndex + m) & roomMask;
            roomWritten = std::min(roomWritten + m, roomMask + 1);
            roomLow = roomState;
        }
        noiseFilter = { noise0, noise1 };
        outFilter = { out0, out1 };
        resonator = { res0, res1 };

        if (drive.on)
        {
            saturation[0].processRun(outL, m, drive.gain, drive.makeUp);
            // RIM is mono: both channels would see the same input and state.
            if constexpr (M != kRim)
                saturation[1].processRun(outR, m, drive.gain, drive.makeUp);
        }
        float* l = left + done;
        float* rr = right + done;
        for (int i = 0; i < m; ++i)
        {
            l[i] += fades[i] * outL[i] * gain;
            rr[i] += fades[i] * (M == kRim ? outL[i] : outR[i]) * gain;
        }
    }
}
} // namespace kv::dsp
