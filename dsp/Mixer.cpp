// The mixer: duck envelope, channel strips, the two sends and their returns.

#include "dsp/Engine.h"
#include "dsp/blocks/Coefficients.h"
#include "dsp/blocks/Dispatch.h"
#include "dsp/blocks/Lanes.h"
#include "dsp/blocks/WideLanes.h"

#include <algorithm>
#include <cmath>

namespace kv::dsp
{
namespace
{
constexpr float kStripSmoothing = 0.005f; // seconds
// The level is squared before this factor, so the fader bends: level 1 gives 1.9953, about +6 dB,
// and level 0.5 gives 0.25 * 1.9953 = 0.499, about -6 dB.
constexpr float kLevelBoost = 1.9953f;    // +6 dB at full level
constexpr float kSilentLevel = 0.0005f;
// Scales the sine and cosine pan law so that the centre is 1 on both sides.
constexpr float kSqrt2 = 1.41421356f;

// One smoothing step of v towards target leaves v as it is.
bool still(float v, float target, float step) noexcept
{
    // The exact comparison is intended: it turns true once the increment is too small to alter the
    // rounded float, which can happen slightly short of the target.
    return v + (target - v) * step == v;
}
} // namespace

// Adds one sample of a track to the mix and to its sends, and returns the louder side's magnitude
// for the meter. The sends are taken after gain, duck and pan, so they follow the fader. The duck
// argument is a multiplier, where 1 leaves the sample alone.
inline float Engine::stripSample(const StripState& st, int i, float inLeft, float inRight, float duck, float* left,
                                 float* right) noexcept
{
    const float l = st.gain * inLeft * duck * st.panLeft;
    const float r = st.gain * inRight * duck * st.panRight;
    left[i] += l;
    right[i] += r;
    echoSendLeft[static_cast<size_t>(i)] += l * st.echoSend;
    echoSendRight[static_cast<size_t>(i)] += r * st.echoSend;
    halleSendLeft[static_cast<size_t>(i)] += l * st.halleSend;
    halleSendRight[static_cast<size_t>(i)] += r * st.halleSend;
    return std::max(std::abs(l), std::abs(r));
}

// Moves each smoother by the same fraction of its remaining distance, so the approach is
// exponential and depends on the number of steps taken, not on the block size.
void Engine::stepStrip(StripState& st, const StripState& target, float step) noexcept
{
    st.gain += (target.gain - st.gain) * step;
    st.panLeft += (target.panLeft - st.panLeft) * step;
    st.panRight += (target.panRight - st.panRight) * step;
    st.echoSend += (target.echoSend - st.echoSend) * step;
    st.halleSend += (target.halleSend - st.halleSend) * step;
}

// True when stepStrip would leave all five values as they are, so a caller may skip the stepping
// without changing the result. A field added to the stepping needs its test here too.
bool Engine::settled(const StripState& st, const StripState& target, float step) noexcept
{
    return still(st.gain, target.gain, step) && still(st.panLeft, target.panLeft, step)
           && still(st.panRight, target.panRight, step) && still(st.echoSend, target.echoSend, step)
           && still(st.halleSend, target.halleSend, step);
}

// Valid only for a strip that has settled, because st is held constant over the whole block.
// Returns the block's peak magnitude over both channels.
KV_WIDE_DISPATCH
float Engine::stripSettled(const StripState& st, const float* inLeft, const float* inRight, const float* env,
                           float duckAmount, float* left, float* right, int n) noexcept
{
    // The arithmetic of the smoothing loop, less the steps that change nothing,
    // eight samples at a time. (The meter is a maximum, the same in any order.)
    using namespace lanes;
    F8 meter8 = splat8(0.0f);
    int i = 0;
    for (; i + kWidth8 <= n; i += kWidth8)
    {
        const F8 d = 1.0f - duckAmount * load8(env + i);
        // The factors stand in the same order as in stripSample. Float products round differently
        // when regrouped, so keep the two in step.
        const F8 l = st.gain * load8(inLeft + i) * d * st.panLeft;
        const F8 r = st.gain * load8(inRight + i) * d * st.panRight;
        store(left + i, load8(left + i) + l);
        store(right + i, load8(right + i) + r);
        store(echoSendLeft.data() + i, load8(echoSendLeft.data() + i) + l * st.echoSend);
        store(echoSendRight.data() + i, load8(echoSendRight.data() + i) + r * st.echoSend);
        store(halleSendLeft.data() + i, load8(halleSendLeft.data() + i) + l * st.halleSend);
        store(halleSendRight.data() + i, load8(halleSendRight.data() + i) + r * st.halleSend);
        meter8 = max(meter8, max(absOf(l), absOf(r)));
    }
    float meter = largest(meter8);
    // The samples left after the groups of eight: for n = 100, twelve groups cover 96 and this
    // loop takes the last 4.
    for (; i < n; ++i)
        meter = std::max(meter, stripSample(st, i, inLeft[i], inRight[i], 1.0f - duckAmount * env[i], left, right));
    return meter;
}

// Fills the first n values of duckEnvelope, which mixTracks reads, so it has to run before the mix
// of the same block.
void Engine::renderDuckEnvelope(int n) noexcept
{
    std::sort(duckTriggers.begin(), duckTriggers.end());
    const auto rate = static_cast<float>(sampleRate);
    // Times become lengths in samples, held to at least one so that a time of zero still gives a
    // usable length.
    const float attack = std::max(value(values, param::duckAttack) * rate, 1.0f);
    const float release = std::max(value(values, param::duckRelease) * rate, 1.0f);
    // A curve of 0 gives exponent 1, and a curve of 1 gives exponent 4.
    const float exponent = 1.0f + 3.0f * value(values, param::duckCurve);
    duck.render(duckTriggers.data(), static_cast<int>(duckTriggers.size()), duckEnvelope.data(), n, attack, release,
                exponent);
    shared.duckLevel.store(duck.gain, std::memory_order_relaxed);
}

// Overwrites left and right with the mix of all tracks and both returns. The strips fill the send
// buses first, then the Echo runs, then the Halle, and the returns are added last, each stage
// needing the one before it.
KV_WIDE_DISPATCH
void Engine::mixTracks(float* left, float* right, int n) noexcept
{
    std::fill_n(left, n, 0.0f);
    std::fill_n(right, n, 0.0f);
    for (auto* bus : { &echoSendLeft, &echoSendRight, &halleSendLeft, &halleSendRight, &echoReturnLeft,
                       &echoReturnRight })
        std::fill_n(bus->begin(), n, 0.0f);

    // One solo anywhere silences every track that is not soloed. Mute still wins on a track that
    // has both.
    bool anySolo = false;
    for (int t = 0; t < kNumTracks; ++t)
        anySolo = anySolo || boolValue(values, param::track(t, param::solo));
    const float cs = smoothingStep(kStripSmoothing, static_cast<float>(sampleRate));
    const bool echoOn = boolValue(values, param::echOn);
    const bool halleOn = boolValue(values, param::halOn);
    const float depth = value(values, param::duckDepth);
    const float* env = duckEnvelope.data();

    for (int t = 0; t < kNumTracks; ++t)
    {
        const auto ti = static_cast<size_t>(t);
        float* inLeft = trackLeft[ti].data();
        float* inRight = trackRight[ti].data();
        channelTone[ti].process(inLeft, inRight, n, trackValue(values, t, param::chtone), 0.0f, false);

        const bool heard = ! boolValue(values, param::track(t, param::mute))
                           && (! anySolo || boolValue(values, param::track(t, param::solo)));
        const float level = trackValue(values, t, param::level);
        // A muted track only gets a target of zero, so it fades out through the smoother instead
        // of being cut off.
        const float gainTarget = heard && level > kSilentLevel ? level * level * kLevelBoost : 0.0f;
        const float pan = trackValue(values, t, param::pan);
        PanLaw& law = panLaws[ti];
        if (! law.known || pan != law.pan)
        {
            // The sine and cosine only when the pan moves.
            const float angle = pan < -1.0f ? 0.0f : (std::min(pan, 1.0f) + 1.0f) * kPi / 4.0f;
            // Pan 0 gives an angle of pi/4 and 1 on both sides; pan -1 gives an angle of 0, so
            // 1.414 on the left and 0 on the right.
            law = { true, pan, std::cos(angle) * kSqrt2, std::sin(angle) * kSqrt2 };
        }
        const float leftTarget = law.left;
        const float rightTarget = law.right;
        // Switching the effect off sends the target to zero, so the send fades while the strip is
        // heard.
        const float echoTarget = echoOn ? trackValue(values, t, param::echo) : 0.0f;
        const float halleTarget = halleOn ? trackValue(values, t, param::halle) : 0.0f;
        // The kick is never ducked; other tracks scale their own amount by the global depth.
        const float duckAmount = t == kTrackKick ? 0.0f : trackValue(values, t, param::duck) * depth;

        StripState st = strips[ti];
        // Targets are zero or more, so a negative gain marks a strip with no usable state yet: it
        // takes its targets at once, without a fade.
        if (st.gain < 0.0f)
            st = { gainTarget, leftTarget, rightTarget, echoTarget, halleTarget };

        auto& peak = shared.trackPeak[ti];
        const float held = peak.load(std::memory_order_relaxed);

        // A silent track with its tone bypassed adds exact zeros: only its
        // smoothers move on, step by step as when it sounds (so they reach the
        // same values whatever the block size), until their steps no longer
        // change them.
        const StripState target { gainTarget, leftTarget, rightTarget, echoTarget, halleTarget };
        if (! trackSounding[ti] && channelTone[ti].wetMix() == 0.0f)
        {
            for (int i = 0; i < n && ! settled(st, target, cs); ++i)
                stepStrip(st, target, cs);
            strips[ti] = st;
            // The meter falls by a factor of 0.85 per call, so its fall in seconds depends on the
            // block size.
            peak.store(held * 0.85f, std::memory_order_relaxed);
            continue;
        }

        float meter = 0.0f;
        if (settled(st, target, cs))
        {
            // Every smoother sits where its next step would leave it: the
            // strip is a fixed gain per channel and send, and the loop carries
            // nothing from one sample to the next.
            meter = stripSettled(st, inLeft, inRight, env, duckAmount, left, right, n);
            strips[ti] = st;
            peak.store(meter > held ? meter : held * 0.85f, std::memory_order_relaxed);
            continue;
        }
        for (int i = 0; i < n; ++i)
        {
            // The step comes before the sample is used, which is why a strip whose next step
            // changes nothing can take the fixed-gain path above.
            stepStrip(st, target, cs);
            meter = std::max(meter, stripSample(st, i, inLeft[i], inRight[i], 1.0f - duckAmount * env[i], left, right));
        }
        strips[ti] = st;
        peak.store(meter > held ? meter : held * 0.85f, std::memory_order_relaxed);
    }

    // The Echo reads the echo sends into its return (and feeds the Halle);
    // then the echo send buses carry the Halle's return.
    echo.process(echoSendLeft.data(), echoSendRight.data(), echoReturnLeft.data(), echoReturnRight.data(),
                 halleSendLeft.data(), halleSendRight.data(), n, values, chunkTempo);
    // The Echo has already read these buses, so they can be cleared and reused for the Halle's
    // output. Doing this before echo.process would lose the sends.
    std::fill_n(echoSendLeft.begin(), n, 0.0f);
    std::fill_n(echoSendRight.begin(), n, 0.0f);
    halle.process(halleSendLeft.data(), halleSendRight.data(), echoSendLeft.data(), echoSendRight.data(), n, values);

    const float space = value(values, param::mstSpace);
    const float echoGain = value(values, param::echReturn) * space;
    const float halleGain = value(values, param::halReturn) * space;
    const float echoDuck = value(values, param::echDuck) * depth;
    const float halleDuck = value(values, param::halDuck) * depth;
    // The returns, eight samples at a time (each lane the scalar's arithmetic).
    int i = 0;
    for (; i + lanes::kWidth8 <= n; i += lanes::kWidth8)
    {
        using namespace lanes;
        const auto ii = static_cast<size_t>(i);
        const F8 e = load8(env + i);
        // With a duck amount of 0.5, an envelope of 1 halves the return and an envelope of 0
        // leaves it at full gain.
        const F8 echoScale = echoGain * (1.0f - echoDuck * e);
        const F8 halleScale = halleGain * (1.0f - halleDuck * e);
        store(left + i,
              load8(left + i) + (load8(echoReturnLeft.data() + ii) * echoScale + load8(echoSendLeft.data() + ii) * halleScale));
        store(right + i, load8(right + i)
                             + (load8(echoReturnRight.data() + ii) * echoScale
                                + load8(echoSendRight.data() + ii) * halleScale));
    }
    // Finishes the last n % 8 samples with the same formula, so a change to one loop belongs in
    // both.
    for (; i < n; ++i)
    {
        const auto ii = static_cast<size_t>(i);
        const float echoScale = echoGain * (1.0f - echoDuck * env[i]);
        const float halleScale = halleGain * (1.0f - halleDuck * env[i]);
        left[i] += echoReturnLeft[ii] * echoScale + echoSendLeft[ii] * halleScale;
        right[i] += echoReturnRight[ii] * echoScale + echoSendRight[ii] * halleScale;
    }
}
} // namespace kv::dsp
