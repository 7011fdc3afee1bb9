#pragma once

#include "dsp/blocks/Filters.h"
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
        if constexpr (Type == BassFilterType::Round)
        {
            return round.lowpass(softClip(1.2f * x), g, st.roundDamping);
        }
        else
        {
            const float G = g / (1.0f + g);
            const float G2 = G * G;
            const float G4 = G2 * G2;
            // Summed as a tree and divided through reciprocals, which depend on
            // g alone: the sample-to-sample path through the states stays short.
            const float S = (1.0f - G) * ((stage[3] + G * stage[2]) + G2 * (stage[1] + G * stage[0]));
            const float u = st.inputGain * x;
            const float k = st.feedback;

            float feedback = 0.0f;
            if constexpr (Type == BassFilterType::Ladder)
            {
                const float solve = 1.0f / (1.0f + k * G4);
                const float predicted = (S + G4 * u) * solve;
                feedback = k * predicted;
            }
            else
            {
                const float kh = k * (1.0f - st.feedbackHighpass);
                const float solve = 1.0f / (1.0f + kh * G4);
                const float predicted = ((S + G4 * u) + kh * G4 * highpass) * solve;
                feedback = kh * (predicted - highpass);
            }

            float in = softClip(st.clipDrive * (u - feedback)) * st.inverseClipDrive;
            for (float& s : stage)
            {
                const float w = G * (in - s);
                const float out = s + w;
                s = out + w;
                in = out;
            }
            if constexpr (Type == BassFilterType::Acid)
            {
                const float w = st.feedbackHighpass * (in - highpass);
                highpass += 2.0f * w;
            }
            return st.outputGain * in;
        }
    }
};
} // namespace kv::dsp
