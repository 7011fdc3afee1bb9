#pragma once

#include "dsp/blocks/Filters.h"
#include "dsp/blocks/Lanes.h"
#include "dsp/blocks/Saturation.h"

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
};

// What the filter works out ahead of the loop that carries its states, for
// each sample of a stretch: from the integrator gain g the ladders' G = g /
// (1 + g), 1 - G, G^2 and the solve of the feedback 1 / (1 + k' G^4), ROUND's
// g, a1 and g a1 of the state-variable filter; from the input x too, what the
// states do not touch: the ladders' scaled input u and G^4 u (and, ACID,
// k' G^4), ROUND's clipped input. Taken four samples at a time, so the loop that carries the states waits on no division
// and repeats none of these products. Each is the product the per-sample
// filter would form, in its order, so the bits are the same.
struct BassFilterTerms
{
    static constexpr int kLength = 128;
    std::array<float, kLength> G {}, oneMinusG {}, G2 {}, solve {}, u {}, G4u {}, khG4 {};

    // The terms of one sample (T = float) or four (T = lanes::F4). ROUND
    // keeps g, a1, g a1 in G, oneMinusG, G2 and its clipped input in u.
    template <typename T>
    struct Sample
    {
        T G, oneMinusG, G2, solve, u, G4u, khG4;
    };

    template <BassFilterType Type, typename T>
    static Sample<T> of(T g, T x, const BassFilterSettings& st) noexcept
    {
        Sample<T> r {};
        if constexpr (Type == BassFilterType::Round)
        {
            r.G = g;
            r.oneMinusG = 1.0f / (1.0f + g * (g + st.roundDamping)); // Svf::a1For, operation for operation
            r.G2 = g * r.oneMinusG;
            if constexpr (std::is_same_v<T, float>)
                r.u = softClip(1.2f * x);
            else
            {
                // softClip, lane by lane with its operations.
                const T v = 1.2f * x;
                const T v2 = v * v;
                const T inside = v * (v2 + 27.0f) / (9.0f * v2 + 27.0f);
                r.u = lanes::select(v > 3.0f, T {} + 1.0f, lanes::select(v < -3.0f, T {} - 1.0f, inside));
            }
        }
        else
        {
            // The ACID feedback leaves through its high-pass: k' = k (1 - G_hp).
            const float k = Type == BassFilterType::Ladder ? st.feedback : st.feedback * (1.0f - st.feedbackHighpass);
            r.G = g / (1.0f + g);
            r.oneMinusG = 1.0f - r.G;
            r.G2 = r.G * r.G;
            const T G4 = r.G2 * r.G2;
            r.solve = 1.0f / (1.0f + k * G4);
            r.u = st.inputGain * x;
            r.G4u = G4 * r.u;
            r.khG4 = k * G4;
        }
        return r;
    }

    // The terms of g[0..n) and x[0..n), n rounded up to whole groups of four
    // (within kLength; both are read that far).
    template <BassFilterType Type>
    void fill(const float* g, const float* x, int n, const BassFilterSettings& st) noexcept
    {
        using namespace lanes;
        for (int i = 0; i < n; i += kWidth)
        {
            const Sample<F4> r = of<Type>(load(g + i), load(x + i), st);
            store(G.data() + i, r.G);
            store(oneMinusG.data() + i, r.oneMinusG);
            store(G2.data() + i, r.G2);
            store(u.data() + i, r.u);
            if constexpr (Type != BassFilterType::Round)
            {
                store(solve.data() + i, r.solve);
                store(G4u.data() + i, r.G4u);
                store(khG4.data() + i, r.khG4);
            }
        }
    }
};

// The states of all three filters; one processes one sample with the integrator
// gain g = tan(pi fc / R) of this sample.
//
// The ladders solve their feedback without a delay: the four trapezoidal stages
// are linear apart from the clip at their input, so the stage-4 output this
// sample would have without the clip is known in closed form from the states,
// and that prediction sets the feedback. The clipped input then runs through
// the stages, and what the fourth stage actually produces is the output (and
// what the ACID feedback high-pass follows). The prediction and the actual
// output agree while the clip is idle; when it bites (self-oscillation, hot
// input) the actual output is the one bounded by it.
struct BassFilter
{
    std::array<float, 4> stage {}; // ladder stage states
    float highpass = 0.0f;         // ACID feedback high-pass state
    Svf round;

    void reset() noexcept
    {
        stage.fill(0.0f);
        highpass = 0.0f;
        round.reset();
    }

    template <BassFilterType Type>
    float process(float x, float g, const BassFilterSettings& st) noexcept
    {
        const auto t = BassFilterTerms::of<Type>(g, x, st);
        if constexpr (Type == BassFilterType::Round)
            return round.lowpassWith(t.u, t.G, t.oneMinusG, t.G2);
        else
            return ladder<Type>(t.u, t.G, t.oneMinusG, t.G2, t.G4u, t.khG4, t.solve, stage[0], stage[1], stage[2],
                                stage[3], highpass, st);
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
                y[i] = f.lowpassWith(t.u[at], t.G[at], t.oneMinusG[at], t.G2[at]) * gain[i];
            }
            round = f;
        }
        else
        {
            float s0 = stage[0], s1 = stage[1], s2 = stage[2], s3 = stage[3], hp = highpass;
            for (int i = 0; i < n; ++i)
            {
                const auto at = static_cast<size_t>(i);
                y[i] = ladder<Type>(t.u[at], t.G[at], t.oneMinusG[at], t.G2[at], t.G4u[at], t.khG4[at], t.solve[at],
                                    s0, s1, s2, s3, hp, st)
                       * gain[i];
            }
            stage = { s0, s1, s2, s3 };
            highpass = hp;
        }
    }

private:
    // u: the scaled input; G4u = G^4 u; khG4 = k' G^4 (ACID only).
    template <BassFilterType Type>
    static float ladder(float u, float G, float oneMinusG, float G2, float G4u, float khG4, float solve, float& s0,
                        float& s1, float& s2, float& s3, float& hp, const BassFilterSettings& st) noexcept
    {
        // Summed as a tree and divided through reciprocals, which depend on
        // g alone: the sample-to-sample path through the states stays short.
        const float S = oneMinusG * ((s3 + G * s2) + G2 * (s1 + G * s0));
        const float k = st.feedback;

        float feedback = 0.0f;
        if constexpr (Type == BassFilterType::Ladder)
        {
            const float predicted = (S + G4u) * solve;
            feedback = k * predicted;
        }
        else
        {
            const float kh = k * (1.0f - st.feedbackHighpass);
            const float predicted = ((S + G4u) + khG4 * hp) * solve;
            feedback = kh * (predicted - hp);
        }

        auto integrate = [G](float in, float& s)
        {
            const float w = G * (in - s);
            const float out = s + w;
            s = out + w;
            return out;
        };
        float in = softClip(st.clipDrive * (u - feedback)) * st.inverseClipDrive;
        in = integrate(in, s0);
        in = integrate(in, s1);
        in = integrate(in, s2);
        in = integrate(in, s3);
        if constexpr (Type == BassFilterType::Acid)
        {
            const float w = st.feedbackHighpass * (in - hp);
            hp += 2.0f * w;
        }
        return st.outputGain * in;
    }
};
} // namespace kv::dsp
