#pragma once

#include "dsp/blocks/Filters.h"
#include "dsp/blocks/Lanes.h"
#include "dsp/blocks/Saturation.h"

#include <algorithm>
#include <array>
#include <type_traits>

namespace kv::dsp
{
// The bass's filter types, in the order of the "bass_filter" choices.
enum class BassFilterType : int
{
    Acid = 0,   // ladder whose feedback is high-passed, so the lows stay full at high resonance
    Ladder = 1, // plain four-pole ladder; self-oscillates at full resonance
    Round = 2   // soft-clipped state-variable low-pass
};

// What the bass filter holds fixed for a chunk, from the knobs.
struct BassFilterSettings
{
    float feedback = 0.0f;      // k: 3.95 reso (ACID), 4.1 reso (LADDER); the 4-pole ladder oscillates from 4
    float inputGain = 1.0f;     // 1 + k/2 makes up the passband the feedback takes away
    float clipDrive = 1.2f;     // level into the stage-input soft clip
    float inverseClipDrive = 1.0f / 1.2f;
    float outputGain = 1.1f;
    float roundDamping = 2.0f;  // ROUND: state-variable damping
    float feedbackHighpass = 0.0f; // ACID: G of the 180 Hz one-pole in the feedback path

    // The filter of `type` at resonance `reso` (0..1); feedbackHighpass as
    // above, for the rate the filter runs at.
    static BassFilterSettings of(BassFilterType type, float reso, float feedbackHighpass) noexcept
    {
        const bool acid = type == BassFilterType::Acid;
        BassFilterSettings st;
        st.feedback = acid ? 3.95f * reso : type == BassFilterType::Ladder ? 4.1f * reso : 0.0f;
        st.inputGain = 1.0f + 0.5f * st.feedback;
        st.clipDrive = acid ? 1.6f : 1.2f;
        st.inverseClipDrive = 1.0f / st.clipDrive;
        st.outputGain = acid ? 1.35f : 1.1f;
        st.roundDamping = 2.0f - 1.94f * reso;
        st.feedbackHighpass = feedbackHighpass;
        return st;
    }
};

// The ladders solve their feedback without a delay: the four trapezoidal
// stages are linear apart from the clip at their input, so the stage-4 output
// y4 a sample would have with the unclipped input is known in closed form from
// the states, and it sets the feedback. The clipped input then runs through
// the stages and advances their states. The output is the solved y4 (and the
// ACID feedback high-pass follows it): where the clip bites (self-oscillation,
// hot input) the states stay bounded by it, while y4 keeps the part of the
// input that reaches it within the sample, G^4 times the stage input, unclipped.
// y4 is the fourth stage's actual output plus G^4 times what the clip took
// from the stage input, (v - z) / clipDrive.
//
// Per sample m, with G = g / (1 + g) and the feedback solved through
// solve = 1 / (1 + k' G^4) (k' = k, or for ACID k (1 - G_hp), whose feedback
// leaves through its high-pass), the clip's input is
//     v(m) = clipDrive (solve u(m) - k' solve (S(m) - hp)),
// S(m) = (1 - G)(s3 + G s2 + G^2 s1 + G^3 s0) from the states the stages
// left after sample m - 1 (for LADDER without the hp term). Those states are
// linear in the states before sample m - 1, its clip output z(m - 1) and (the
// high-pass, through y4) its clip input v(m - 1), so v(m) is written straight
// from them: one weight per state, one for z(m - 1), one for v(m - 1), one
// term for the input. On the path from one clip to the next there is then one
// product and one sum, where the states' own update (four stages, the
// high-pass) runs beside it, a sample behind.

// The weights of one sample (T = float) or four (T = lanes::F4), from g, the
// input x and the G of the sample before.
template <typename T>
struct LadderWeights
{
    T G;         // this sample's stage gain, for the stages a sample later
    T clip;      // of z(m - 1)
    T clipInput; // of v(m - 1) (ACID)
    T stage[4];  // of s0..s3
    T highpass;  // of hp (ACID)
    T input;     // clipDrive solve u
};

template <BassFilterType Type, typename T>
LadderWeights<T> ladderWeights(T g, T x, T before, const BassFilterSettings& st) noexcept
{
    const float k = Type == BassFilterType::Ladder ? st.feedback : st.feedback * (1.0f - st.feedbackHighpass);
    LadderWeights<T> r {};
    const T G = g / (1.0f + g);
    const T q = 1.0f - G;
    const T G2 = G * G;
    const T solve = 1.0f / (1.0f + k * (G2 * G2));
    // S(m) weighs the states after sample m - 1 by w; each stage of that
    // sample (gain P = its G) gives out_j = Q s_j + P in_j and leaves
    // 2 out_j - s_j, so S(m) weighs state j before it by 2 Q t_j - w_j and
    // the stage input by 2 P t_0, with t_j = sum over i >= j of w_i P^(i-j).
    const T P = before;
    const T Q = 1.0f - P;
    const T w3 = q, w2 = q * G, w1 = q * G2, w0 = w1 * G;
    const T t3 = w3;
    const T t2 = w2 + P * t3;
    const T t1 = w1 + P * t2;
    const T t0 = w0 + P * t1;
    const T twoQ = 2.0f * Q;
    T s0 = twoQ * t0 - w0, s1 = twoQ * t1 - w1, s2 = twoQ * t2 - w2, s3 = twoQ * t3 - w3;
    T c = 2.0f * P * t0;
    const T alpha = st.clipDrive * k * solve;
    if constexpr (Type == BassFilterType::Acid)
    {
        // hp after sample m - 1: (1 - 2 G_hp) hp + 2 G_hp y4, and y4
        // = Q s3 + P Q s2 + P^2 Q s1 + P^3 Q s0 + P^4 v / clipDrive.
        const float h2 = 2.0f * st.feedbackHighpass;
        const T P2 = P * P;
        const T hQ = h2 * Q;
        s3 -= hQ;
        s2 -= hQ * P;
        s1 -= hQ * P2;
        s0 -= hQ * (P2 * P);
        r.clipInput = alpha * h2 * (P2 * P2) * st.inverseClipDrive;
        r.highpass = T {} + st.clipDrive * k * (1.0f - h2);
        r.highpass *= solve;
    }
    r.G = G;
    r.stage[0] = -alpha * s0;
    r.stage[1] = -alpha * s1;
    r.stage[2] = -alpha * s2;
    r.stage[3] = -alpha * s3;
    r.clip = -alpha * c * st.inverseClipDrive; // z is the clip's output, the stage input over its drive
    r.input = st.clipDrive * solve * (st.inputGain * x);
    return r;
}

// What the filter works out ahead of the loop that carries its states, for
// each sample of a stretch, four samples at a time, so that loop waits on no
// division and repeats none of these products. The ladders keep the weights
// above; ROUND keeps g, a1 and g a1 of the state-variable filter and its
// clipped input.
struct BassFilterTerms
{
    static constexpr int kLength = 128;
    using Lane = std::array<float, kLength>;
    Lane G {}, clip {}, clipInput {}, highpass {}, input {};
    std::array<Lane, 4> stage {};
    Lane a1 {}, ga1 {}; // ROUND, beside g in G and its input in input

    // The terms of g[0..n) and x[0..n), n rounded up to whole groups of four
    // (within kLength; both are read that far). before: the G of the sample
    // before the first (the filter's lastGain).
    template <BassFilterType Type>
    void fill(const float* g, const float* x, int n, const BassFilterSettings& st, float before) noexcept
    {
        using namespace lanes;
        if constexpr (Type == BassFilterType::Round)
        {
            for (int i = 0; i < n; i += kWidth)
            {
                const F4 gi = load(g + i);
                const F4 a = 1.0f / (1.0f + gi * (gi + st.roundDamping)); // Svf::a1For, operation for operation
                store(G.data() + i, gi);
                store(a1.data() + i, a);
                store(ga1.data() + i, gi * a);
                // softClip, lane by lane with its operations.
                const F4 v = 1.2f * load(x + i);
                const F4 v2 = v * v;
                const F4 inside = v * (v2 + 27.0f) / (9.0f * v2 + 27.0f);
                store(input.data() + i, select(v > 3.0f, splat(1.0f), select(v < -3.0f, splat(-1.0f), inside)));
            }
        }
        else
        {
            F4 last = splat(before);
            for (int i = 0; i < n; i += kWidth)
            {
                const F4 gi = load(g + i);
                const F4 G4 = gi / (1.0f + gi);
                const F4 previous = __builtin_shufflevector(last, G4, 3, 4, 5, 6);
                last = G4;
                const LadderWeights<F4> r = ladderWeights<Type>(gi, load(x + i), previous, st);
                store(G.data() + i, r.G);
                store(clip.data() + i, r.clip);
                for (size_t j = 0; j < 4; ++j)
                    store(stage[j].data() + i, r.stage[j]);
                store(input.data() + i, r.input);
                if constexpr (Type == BassFilterType::Acid)
                {
                    store(clipInput.data() + i, r.clipInput);
                    store(highpass.data() + i, r.highpass);
                }
            }
        }
    }
};

// The states of all three filters; one processes one sample with the integrator
// gain g = tan(pi fc / R) of this sample.
//
// The ladders' states run a sample behind their output: they hold the stage
// states before the last sample, that sample's clip input and output and its
// G, and each sample first sets its clip from them, then runs the stages of
// the sample before. A stretch ends by running its last sample's stages on
// copies, for its output; so the bits do not depend on where stretches begin.
struct BassFilter
{
    std::array<float, 4> stage {}; // ladder stage states, before the last sample
    float highpass = 0.0f;         // ACID feedback high-pass state, before the last sample
    float lastClipInput = 0.0f;    // the last sample's clip input, v
    float lastClip = 0.0f;         // the last sample's clip output, z
    float lastGain = 0.0f;         // the last sample's G
    Svf round;

    void reset() noexcept
    {
        stage.fill(0.0f);
        highpass = lastClipInput = lastClip = lastGain = 0.0f;
        round.reset();
    }

    template <BassFilterType Type>
    float process(float x, float g, const BassFilterSettings& st) noexcept
    {
        if constexpr (Type == BassFilterType::Round)
        {
            const float a1 = 1.0f / (1.0f + g * (g + st.roundDamping));
            return round.lowpassWith(softClip(1.2f * x), g, a1, g * a1);
        }
        else
        {
            const LadderWeights<float> w = ladderWeights<Type>(g, x, lastGain, st);
            float s0 = stage[0], s1 = stage[1], s2 = stage[2], s3 = stage[3], hp = highpass;
            float v = lastClipInput, z = lastClip, P = lastGain;
            step<Type>(w.clip, w.clipInput, w.stage[0], w.stage[1], w.stage[2], w.stage[3], w.highpass, w.input, w.G,
                       v, z, P, s0, s1, s2, s3, hp, st);
            stage = { s0, s1, s2, s3 };
            highpass = hp;
            lastClipInput = v;
            lastClip = z;
            lastGain = P;
            return tail<Type>(s0, s1, s2, s3, hp, v, z, P, st);
        }
    }

    // process() over a stretch of n samples whose terms are filled in, into
    // y[0..n), each output times gain[i]. The ladder's states are plain
    // locals here: kept in the array, the compiler packs the four into one
    // vector and spends more on shuffling them than the stages cost.
    template <BassFilterType Type>
    void processRun(float* y, int n, const BassFilterTerms& t, const BassFilterSettings& st,
                    const float* gain) noexcept
    {
        if constexpr (Type == BassFilterType::Round)
        {
            Svf f = round;
            for (int i = 0; i < n; ++i)
            {
                const auto at = static_cast<size_t>(i);
                y[i] = f.lowpassWith(t.input[at], t.G[at], t.a1[at], t.ga1[at]) * gain[i];
            }
            round = f;
        }
        else
        {
            if (n <= 0)
                return;
            // Sample i gives the output of sample i - 1; the first of these
            // the stretch before gave already.
            std::array<float, BassFilterTerms::kLength + lanes::kWidth> outputs;
            float s0 = stage[0], s1 = stage[1], s2 = stage[2], s3 = stage[3], hp = highpass;
            float v = lastClipInput, z = lastClip, P = lastGain;
            for (int i = 0; i < n; ++i)
            {
                const auto at = static_cast<size_t>(i);
                outputs[at] = step<Type>(t.clip[at], t.clipInput[at], t.stage[0][at], t.stage[1][at], t.stage[2][at],
                                         t.stage[3][at], t.highpass[at], t.input[at], t.G[at], v, z, P, s0, s1, s2, s3,
                                         hp, st);
            }
            stage = { s0, s1, s2, s3 };
            highpass = hp;
            lastClipInput = v;
            lastClip = z;
            lastGain = P;
            outputs[static_cast<size_t>(n)] = tail<Type>(s0, s1, s2, s3, hp, v, z, P, st);
            int i = 0;
            for (; i + lanes::kWidth <= n; i += lanes::kWidth)
                lanes::store(y + i, lanes::load(outputs.data() + i + 1) * lanes::load(gain + i));
            for (; i < n; ++i)
                y[i] = outputs[static_cast<size_t>(i + 1)] * gain[i];
        }
    }

private:
    // One sample m: its clip input v and output z from the weights and the
    // states, then the stages of sample m - 1 (input z(m - 1) over the clip's
    // drive, gain P); returns that sample's output.
    template <BassFilterType Type>
    static float step(float wClip, float wClipInput, float w0, float w1, float w2, float w3, float wHp, float wInput,
                      float G, float& v, float& z, float& P, float& s0, float& s1, float& s2, float& s3, float& hp,
                      const BassFilterSettings& st) noexcept
    {
        float rest = (w0 * s0 + w1 * s1) + (w2 * s2 + w3 * s3);
        if constexpr (Type == BassFilterType::Acid)
            rest += wInput + wHp * hp + wClipInput * v;
        else
            rest += wInput;
        const float before = v, in = z;
        v = wClip * z + rest;
        z = clipOf(v);
        const float out = solved<Type>(before, in, P, s0, s1, s2, s3, hp, st);
        P = G;
        return st.outputGain * out;
    }

    // softClip with the same bits and no branch: at +-3 its curve gives +-1
    // exactly, so clamping there first is the same function.
    static float clipOf(float v) noexcept
    {
        return softClip(v);
    }

    // The output of the last sample, from copies of its states.
    template <BassFilterType Type>
    static float tail(float s0, float s1, float s2, float s3, float hp, float v, float z, float P,
                      const BassFilterSettings& st) noexcept
    {
        return st.outputGain * solved<Type>(v, z, P, s0, s1, s2, s3, hp, st);
    }

    // Runs the stages of one sample (clip input v, output z, gain G) and
    // returns its solved y4: the fourth stage's output plus G^4 times what
    // the clip took from the stage input. The ACID high-pass follows y4.
    template <BassFilterType Type>
    static float solved(float v, float z, float G, float& s0, float& s1, float& s2, float& s3, float& hp,
                        const BassFilterSettings& st) noexcept
    {
        auto integrate = [G](float x, float& s)
        {
            const float w = G * (x - s);
            const float out = s + w;
            s = out + w;
            return out;
        };
        float in = z * st.inverseClipDrive;
        in = integrate(in, s0);
        in = integrate(in, s1);
        in = integrate(in, s2);
        in = integrate(in, s3);
        const float G2 = G * G;
        const float y4 = in + (G2 * G2) * ((v - z) * st.inverseClipDrive);
        if constexpr (Type == BassFilterType::Acid)
        {
            const float w = st.feedbackHighpass * (y4 - hp);
            hp += 2.0f * w;
        }
        return y4;
    }
};
} // namespace kv::dsp
