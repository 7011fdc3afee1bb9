#include "dsp/synths/SignalTrack.h"

#include "dsp/SnapshotValues.h"
#include "dsp/blocks/Coefficients.h"
#include "dsp/blocks/Dispatch.h"
#include "dsp/blocks/FastMath.h"
#include "dsp/blocks/WideLanes.h"
#include "model/Choices.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kv::dsp
{
namespace
{
constexpr float kMaxIncrement = 0.45f;
constexpr float kEndLevel = 1e-4f;
constexpr float kOff = 0.001f;          // fold and noise at or below this are off
constexpr float kIndexFloor = 0.12f;    // share of the FM index the envelope never takes away
constexpr float kFeedbackScale = 0.25f; // of the feedback depth, applied to the last modulator output
constexpr float kNoiseLevel = 0.6f;
constexpr float kBandGain = 1.3f;       // band-pass make-up
constexpr double kTwoPi = 6.283185307179586;
constexpr int kPass = 16; // oversampled samples per pass (a multiple of eight lanes)
constexpr int kNumRatios = static_cast<int>(std::size(choice::kRatioValues));

inline float advance(double& phase, float dt) noexcept
{
    phase += dt;
    if (phase >= 1.0)
        phase -= 1.0;
    return static_cast<float>(kTwoPi * phase);
}
} // namespace

struct SignalTrack::ChunkSettings
{
    float ratio = 1.0f;
    float index = 0.0f;    // radians
    float feedback = 0.0f; // radians per unit of the last modulator output
    float foldDrive = 1.0f;
    float foldMix = 0.0f;
    float dry = 1.0f;      // the tone's share next to the noise
    float noise = 0.0f;
    float octave = 0.0f;
    float pitchEnvelope = 0.0f; // semitones at the envelope's start
    float outputGain = 1.0f;
    float g = 0.0f;
    float damping = 2.0f;
    float attackStep = 0.0f;
    float decay = 0.0f;
    float release = 0.0f;
    float sustain = 0.0f;
    float modDecay = 0.0f;
    float glide = 0.0f;
    float pitchDecay = 0.0f;
};

void SignalTrack::prepare(double sampleRate, int maxBlock, bool highQuality)
{
    over.prepare(sampleRate, maxBlock, highQuality);
    rate = over.getRate();
    active = false;
    gate = false;
    carrierPhase = modulatorPhase = 0.0;
    previousModulator = 0.0f;
    modEnv = pitchEnv = envelope = 0.0f;
    envelopeStage = attackStage;
    filter.reset();
}

void SignalTrack::noteOn(int note, float newVelocity, bool legato) noexcept
{
    target = static_cast<float>(note);
    velocity = std::clamp(newVelocity, 0.0f, 1.0f);
    if (legato && active && gate)
        return; // a tie: the pitch glides on, no envelope restarts

    if (! active)
    {
        carrierPhase = modulatorPhase = 0.0;
        previousModulator = 0.0f;
    }
    current = target;
    active = true;
    gate = true;
    envelopeStage = attackStage; // rises from the level it has
    modEnv = 1.0f;
    pitchEnv = 1.0f;
}

void SignalTrack::reset() noexcept
{
    active = false;
    gate = false;
    envelope = 0.0f;
    over.cutRing(); // a silenced voice leaves no decimator ring behind
}

KV_WIDE_DISPATCH
void SignalTrack::render(float* left, float* right, int n, const Snapshot& s) noexcept
{
    if (! active)
    {
        over.ringOut(left, right, n);
        return;
    }
    const float lengthScale = std::exp2((trackValue(s, kTrackSignal, param::length) - 0.5f) * 4.0f);
    int done = 0;
    while (done < n && active)
    {
        const int m = std::min(n - done, over.chunkCapacity());
        renderChunk(m, s, lengthScale);
        over.finish(left + done, right + done, m);
        done += m;
    }
    over.ringOut(left + done, right + done, n - done);
}

void SignalTrack::renderChunk(int n, const Snapshot& s, float lengthScale) noexcept
{
    const float R = rate;
    const float v = velocity;
    ChunkSettings st;
    st.ratio = choice::kRatioValues[std::clamp(intValue(s, param::sigRatio), 0, kNumRatios - 1)];
    const float index = value(s, param::sigIndex);
    st.index = 9.0f * index * index;
    st.feedback = kFeedbackScale * 0.9f * 2.0f * kPi * value(s, param::sigFeedback);
    const float fold = value(s, param::sigFold);
    st.foldDrive = (1.0f + 5.0f * fold) * 0.5f * kPi;
    st.foldMix = std::min(2.0f * fold, 1.0f);
    const float noiseAmount = value(s, param::sigNoise);
    st.dry = 1.0f - 0.5f * noiseAmount;
    st.noise = noiseAmount * kNoiseLevel;
    st.octave = 12.0f * static_cast<float>(intValue(s, param::sigOctave));
    st.pitchEnvelope = value(s, param::sigPenv);

    st.outputGain = 0.95f * (0.35f + 0.65f * v);
    // The cutoff does not move within a note, so its tangent is taken once here.
    const float cutoff = std::clamp(value(s, param::sigCutoff) * (0.7f + 0.6f * v), 20.0f, 0.45f * R);
    st.g = std::tan(kPi * cutoff / R);
    st.damping = 2.0f - 1.94f * value(s, param::sigReso);

    const float decaySeconds = value(s, param::sigDecay);
    st.attackStep = 1.0f / std::max(R * value(s, param::sigAttack), 1.0f);
    st.decay = decayPerSample(lengthScale * decaySeconds, R);
    st.release = decayPerSample(0.02f + 0.1f * decaySeconds * lengthScale, R); // follows the decay
    st.sustain = value(s, param::sigSustain);
    st.modDecay = decayPerSample(lengthScale * value(s, param::sigModdecay), R);
    st.glide = timeConstantPerSample(value(s, param::sigGlide), R);
    st.pitchDecay = timeConstantPerSample(value(s, param::sigPdecay), R);

    // One loop per combination of the modes fixed for the chunk.
    const int mode = choiceIndex(s, param::sigMode, choice::kSigModes);
    const int variant = mode * 4 + (fold > kOff ? 1 : 0) + (noiseAmount > kOff ? 2 : 0);
    float* out = over.buffer();
    const int count = n * over.getFactor();
    switch (variant)
    {
        case 0: renderOversampled<0, false, false>(out, count, st); break;
        case 1: renderOversampled<0, true, false>(out, count, st); break;
        case 2: renderOversampled<0, false, true>(out, count, st); break;
        case 3: renderOversampled<0, true, true>(out, count, st); break;
        case 4: renderOversampled<1, false, false>(out, count, st); break;
        case 5: renderOversampled<1, true, false>(out, count, st); break;
        case 6: renderOversampled<1, false, true>(out, count, st); break;
        case 7: renderOversampled<1, true, true>(out, count, st); break;
        case 8: renderOversampled<2, false, false>(out, count, st); break;
        case 9: renderOversampled<2, true, false>(out, count, st); break;
        case 10: renderOversampled<2, false, true>(out, count, st); break;
        default: renderOversampled<2, true, true>(out, count, st); break;
    }
}

template <int Mode, bool Fold, bool Noise>
void SignalTrack::renderOversampled(float* out, int count, const ChunkSettings& st) noexcept
{
    const float R = rate;
    const bool held = gate; // read once per chunk
    float pitch = current;
    const float goal = target;
    double phaseC = carrierPhase, phaseM = modulatorPhase;
    float mPrev = previousModulator;
    float M = modEnv, P = pitchEnv, level = envelope;
    int stageNow = envelopeStage;
    Svf svf = filter;
    Rng rng = noise;

    // The frequency is taken again only when its exponent moves (a glide or a
    // pitch envelope); a steady note costs no exponential.
    float exponentNow = -1.0e9f;
    float dtC = 0.0f, dtM = 0.0f;

    // The chunk goes in passes of kPass samples, in three parts: the envelopes
    // and the modulator, which hears its own last output (its sine's latency
    // sets the pace); the carrier and the fold, which hear nothing of their
    // past, eight samples at a time; and the filter, whose recurrence runs in
    // the first part's loop one pass behind, so the two chains overlap. Each
    // value is the one-loop form's, operation for operation.
    struct Pass
    {
        // The first three with room for a group of lanes past the pass.
        alignas(32) std::array<float, kPass + lanes::kWidth8> carrierArg, depth, modulator;
        alignas(32) std::array<float, kPass> level, tone;
    };
    std::array<Pass, 2> passes;

    // One sample's envelopes and modulator; true when the voice ends on it.
    const auto control = [&](Pass& p, int at) noexcept {
        const size_t i = static_cast<size_t>(at);
        pitch = goal + (pitch - goal) * st.glide;
        const float exponent = (pitch + st.octave + st.pitchEnvelope * P - 69.0f) / 12.0f;
        P *= st.pitchDecay;
        if (exponent != exponentNow)
        {
            exponentNow = exponent;
            const float hz = 440.0f * std::exp2(exponent);
            dtC = std::min(hz / R, kMaxIncrement);
            dtM = std::min(hz * st.ratio / R, kMaxIncrement);
        }

        // The feedback adds at most 0.9 pi / 2 to a phase below 2 pi: within [-pi/2, 5pi/2].
        const float m = floatSinNearPhase(advance(phaseM, dtM) + st.feedback * mPrev);
        mPrev = m;
        p.modulator[i] = m;
        p.depth[i] = st.index * (kIndexFloor + (1.0f - kIndexFloor) * M);
        M *= st.modDecay;
        p.carrierArg[i] = advance(phaseC, dtC);

        if (stageNow == attackStage)
        {
            level += st.attackStep;
            if (level >= 1.0f)
            {
                level = 1.0f;
                stageNow = decayStage;
            }
        }
        else if (stageNow == decayStage)
            level = st.sustain + (level - st.sustain) * st.decay;
        else
            level *= st.release;
        if (! held && stageNow != releaseStage)
            stageNow = releaseStage; // the release begins on the next sample
        p.level[i] = level;

        return level < kEndLevel && (stageNow == releaseStage || (stageNow == decayStage && st.sustain < kEndLevel));
    };

    const auto filterInto = [&](const Pass& p, float* o, int at) noexcept {
        const size_t i = static_cast<size_t>(at);
        float c = p.tone[i];
        if constexpr (Noise)
            c = c * st.dry + st.noise * rng.bipolar();
        const Svf::Out f = svf.process(c, st.g, st.damping);
        float y;
        if constexpr (Mode == 0)
            y = f.low;
        else if constexpr (Mode == 1)
            y = st.damping * f.band * kBandGain;
        else
            y = f.high;
        o[i] = st.outputGain * y * p.level[i];
    };

    int done = 0;        // samples whose envelopes and modulator ran
    int waiting = 0;     // of them, the last pass's, still to be filtered
    bool ended = false;
    for (int k = 0; k == 0 || waiting > 0; ++k)
    {
        Pass& now = passes[static_cast<size_t>(k & 1)];
        const Pass& before = passes[static_cast<size_t>((k + 1) & 1)];
        float* beforeOut = out + done - waiting;
        const int length = ended ? 0 : std::min(kPass, count - done);
        int rendered = 0;
        for (int i = 0; i < std::max(length, waiting); ++i)
        {
            if (rendered < length && ! ended)
                ended = control(now, rendered++);
            if (i < waiting)
                filterInto(before, beforeOut, i);
        }

        // The lanes past `rendered` run on zeros and go unused.
        const int lanesEnd = (rendered + lanes::kWidth8 - 1) & ~(lanes::kWidth8 - 1);
        if (lanesEnd > rendered)
            for (float* tail : { now.carrierArg.data(), now.depth.data(), now.modulator.data() })
                lanes::store(tail + rendered, lanes::F8 {});
        for (int i = 0; i < lanesEnd; i += lanes::kWidth8)
        {
            using lanes::F8;
            F8 c = floatSin(lanes::load8(now.carrierArg.data() + i)
                            + lanes::load8(now.depth.data() + i) * lanes::load8(now.modulator.data() + i));
            if constexpr (Fold)
                c += (floatSin(st.foldDrive * c) - c) * st.foldMix;
            lanes::store(now.tone.data() + i, c);
        }
        done += rendered;
        waiting = rendered;
    }
    if (ended)
    {
        active = false;
        over.endAfter(done);
    }
    std::fill(out + done, out + count, 0.0f);

    current = pitch;
    carrierPhase = phaseC;
    modulatorPhase = phaseM;
    previousModulator = mPrev;
    modEnv = M;
    pitchEnv = P;
    envelope = level;
    envelopeStage = stageNow;
    filter = svf;
    noise = rng;
}
} // namespace kv::dsp
