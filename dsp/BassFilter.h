#pragma once

#include "dsp/blocks/Filters.h"
#include "dsp/blocks/Lanes.h"
#include "dsp/blocks/Saturation.h"

#include <array>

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

// What the filter works out from the integrator gain g alone, for each
// sample of a stretch: ladders G = g / (1 + g), G^2, G^4 and the solve of the
// feedback 1 / (1 + k' G^4); ROUND g, a1 and g a1 of the state-variable
// filter. Taken four samples at a time ahead of the loop that carries the
// states, which then waits on no division of them.
struct BassFilterTerms
{
    static constexpr int kLength = 128;
    std::array<float, kLength> t0 {}, t1 {}, t2 {}, t3 {};

    // The terms for g of one sample (T = float) or four (T = lanes::F4).
    template <BassFilterType Type, typename T>
    static void of(T g, const BassFilterSettings& st, T& r0, T& r1, T& r2, T& r3) noexcept
    {
        if constexpr (Type == BassFilterType::Round)
        {
            r0 = g;
            r1 = 1.0f / (1.0f + g * (g + st.roundDamping)); // Svf::a1For, operation for operation
            r2 = g * r1;
            r3 = r2;
        }
        else
        {
            // The ACID feedback leaves through its high-pass: k' = k (1 - G_hp).
            const float k = Type == BassFilterType::Ladder ? st.feedback : st.feedback * (1.0f - st.feedbackHighpass);
            r0 = g / (1.0f + g);
            r1 = r0 * r0;
            r2 = r1 * r1;
            r3 = 1.0f / (1.0f + k * r2);
        }
    }

    // The terms of g[0..n), n rounded up to whole groups of four (within kLength).
    template <BassFilterType Type>
    void fill(const float* g, int n, const BassFilterSettings& st) noexcept
    {
        using namespace lanes;
        for (int i = 0; i < n; i += kWidth)
        {
            F4 r0, r1, r2, r3;
            of<Type>(load(g + i), st, r0, r1, r2, r3);
            store(t0.data() + i, r0);
            store(t1.data() + i, r1);
            store(t2.data() + i, r2);
            store(t3.data() + i, r3);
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
        float r0, r1, r2, r3;
        BassFilterTerms::of<Type>(g, st, r0, r1, r2, r3);
        if constexpr (Type == BassFilterType::Round)
            return round.lowpassWith(softClip(1.2f * x), r0, r1, r2);
        else
            return ladder<Type>(x, r0, r1, r2, r3, stage[0], stage[1], stage[2], stage[3], highpass, st);
    }

    // process() over y[0..n) in place, with the terms filled in for the
    // stretch; each output times gain[i]. The ladder's states are plain
    // locals here: kept in the array, the compiler packs the four into one
    // vector and spends more on shuffling them than the stages cost.
    template <BassFilterType Type>
    void processRun(float* y, int n, const BassFilterTerms& terms, const BassFilterSettings& st,
                    const float* gain) noexcept
    {
        if constexpr (Type == BassFilterType::Round)
        {
            Svf f = round;
            for (int i = 0; i < n; ++i)
            {
                const auto at = static_cast<size_t>(i);
                y[i] = f.lowpassWith(softClip(1.2f * y[i]), terms.t0[at], terms.t1[at], terms.t2[at]) * gain[i];
            }
            round = f;
        }
        else
        {
            float s0 = stage[0], s1 = stage[1], s2 = stage[2], s3 = stage[3], hp = highpass;
            for (int i = 0; i < n; ++i)
            {
                const auto at = static_cast<size_t>(i);
                y[i] = ladder<Type>(y[i], terms.t0[at], terms.t1[at], terms.t2[at], terms.t3[at], s0, s1, s2, s3, hp,
                                    st)
                       * gain[i];
            }
            stage = { s0, s1, s2, s3 };
            highpass = hp;
        }
    }

private:
    template <BassFilterType Type>
    static float ladder(float x, float G, float G2, float G4, float solve, float& s0, float& s1, float& s2, float& s3,
                        float& hp, const BassFilterSettings& st) noexcept
    {
        // Summed as a tree and divided through reciprocals, which depend on
        // g alone: the sample-to-sample path through the states stays short.
        const float S = (1.0f - G) * ((s3 + G * s2) + G2 * (s1 + G * s0));
        const float u = st.inputGain * x;
        const float k = st.feedback;

        float feedback = 0.0f;
        if constexpr (Type == BassFilterType::Ladder)
        {
            const float predicted = (S + G4 * u) * solve;
            feedback = k * predicted;
        }
        else
        {
            const float kh = k * (1.0f - st.feedbackHighpass);
            const float predicted = ((S + G4 * u) + kh * G4 * hp) * solve;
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
