#include "dsp/synths/BassTrack.h"

#include "dsp/SnapshotValues.h"
#include "dsp/blocks/Coefficients.h"
#include "dsp/blocks/Dispatch.h"
#include "dsp/blocks/FastMath.h"
#include "dsp/blocks/Oscillators.h"
#include "model/Choices.h"

#include <algorithm>
#include <cmath>

namespace kv::dsp
{
namespace
{
constexpr float kAccentFrom = 0.7f;      // velocities above this accent the note
constexpr float kAccentCeiling = 1.6f;   // consecutive accents build up to this
constexpr float kMaxIncrement = 0.45f;   // phase per sample: keeps the PolyBLEP sane near Nyquist
constexpr float kReleaseSeconds = 0.008f;
constexpr float kAccentSeconds = 0.35f;
constexpr float kAttackSeconds = 0.0015f;
constexpr float kEndLevel = 1e-4f;
constexpr float kFeedbackHighpassHz = 180.0f;
constexpr float kDcBlockerHz = 22.0f;
constexpr float kCutoffFloorHz = 18.0f;
constexpr float kCutoffCeiling = 0.42f; // of the rate the voice runs at
constexpr float kKeyTrackCentre = 48.0f; // MIDI note where key tracking leaves the cutoff alone
constexpr float kEnvelopeOctaves = 5.5f;
constexpr float kAccentOctaves = 2.6f;
constexpr float kDetuneCents = 22.0f;
constexpr float kOff = 0.001f; // detune and sub at or below this are off

float onePoleGain(float hz, float rate) noexcept
{
    return OnePole::gain(std::tan(kPi * std::min(0.49f * rate, hz) / rate));
}

// A phase that advances by dt and wraps at 1.
inline float advance(double& phase, float dt) noexcept
{
    phase += dt;
    if (phase >= 1.0)
        phase -= 1.0;
    return static_cast<float>(phase);
}
} // namespace

struct BassTrack::ChunkSettings
{
    float glide = 0.0f;
    float filterDecay = 0.0f;
    float amplitudeDecay = 0.0f;
    float release = 0.0f;
    float accentDecay = 0.0f;
    float attackStep = 0.0f;
    float driveGain = 1.0f;
    float driveMakeUp = 1.0f;
    float sawAmount = 1.0f;
    float pulseAmount = 0.0f;
    float pulseWidth = 0.5f;
    float detune = 0.0f;
    float detuneRatio = 1.0f;
    float sub = 0.0f;
    float octave = 0.0f;
    float cutoff = 380.0f;
    float keyTrack = 0.0f;
    float envelopeOctaves = 0.0f;
    float accentOctaves = 0.0f; // already scaled by this note's accent
    float dcGain = 0.0f;
    float outputGain = 1.0f;
    BassFilterSettings filter;
};

void BassTrack::prepare(double sampleRate, int maxBlock, bool highQuality)
{
    over.prepare(sampleRate, maxBlock, highQuality);
    rate = over.getRate();
    for (KeptCoefficient* r : { &glideCoefficient, &filterDecayCoefficient, &amplitudeDecayCoefficient, &driveMakeUp,
                           &detuneRatio, &lengthScaleOf })
        *r = KeptCoefficient {};
    releaseDecay = decayPerSample(kReleaseSeconds, rate);
    accentDecay = decayPerSample(kAccentSeconds, rate);
    feedbackHighpassGain = onePoleGain(kFeedbackHighpassHz, rate);
    dcGain = onePoleGain(kDcBlockerHz, rate);
    active = false;
    gate = false;
    mainPhase = detunePhase = subPhase = 0.0;
    filterEnv = amplitude = accentEnv = attackRamp = 0.0f;
    filter.reset();
    dcBlocker.reset();
    drive.reset();
}

void BassTrack::noteOn(int note, float newVelocity, bool legato) noexcept
{
    target = static_cast<float>(note);
    velocity = std::clamp(newVelocity, 0.0f, 1.0f);
    accent = std::clamp((velocity - kAccentFrom) / (1.0f - kAccentFrom), 0.0f, 1.0f);
    velocityLevel = std::pow(velocity, 1.3f);
    if (legato && active && gate)
        return; // a tie: the pitch glides on, no envelope restarts

    if (! active)
        mainPhase = detunePhase = subPhase = 0.0;
    current = target;
    active = true;
    gate = true;
    filterEnv = 1.0f;
    attackRamp = 0.0f; // the attack rises from the level the amplitude has
    if (accent > 0.0f)
        accentEnv = std::min(accentEnv + accent, kAccentCeiling);
}

void BassTrack::reset() noexcept
{
    gate = false;
    active = false;
    amplitude = 0.0f;
    over.cutRing(); // a silenced voice leaves no decimator ring behind
}

KV_WIDE_DISPATCH
void BassTrack::render(float* left, float* right, int n, const Snapshot& s) noexcept
{
    if (! active)
    {
        over.ringOut(left, right, n);
        return;
    }
    const float scale = lengthScaleOf(trackValue(s, kTrackBass, param::length),
                                    [](float v) { return std::exp2((v - 0.5f) * 4.0f); });
    int done = 0;
    while (done < n && active)
    {
        const int m = std::min(n - done, over.chunkCapacity());
        renderInternal(m, s, scale);
        over.finish(left + done, right + done, m);
        done += m;
    }
    over.ringOut(left + done, right + done, n - done);
}

// Inline, so that render's wide copy takes it in: in a position-independent
// build (the plug-in) an outer function could be replaced at load time, and
// the compiler then keeps it apart, running on the baseline unit.
inline void BassTrack::renderInternal(int n, const Snapshot& s, float lengthScale) noexcept
{
    const float R = rate;
    ChunkSettings st;
    st.glide = glideCoefficient(value(s, param::bassGlide), [R](float t) { return timeConstantPerSample(t, R); });
    st.filterDecay = filterDecayCoefficient(value(s, param::bassDecay)
                                                * (1.0f - 0.55f * accent * value(s, param::bassAccent)),
                                            [R](float t) { return decayPerSample(t, R); });
    st.amplitudeDecay = amplitudeDecayCoefficient(lengthScale * value(s, param::bassAmp),
                                                  [R](float t) { return decayPerSample(t, R); });
    st.release = releaseDecay;
    st.accentDecay = accentDecay;
    st.attackStep = 1.0f / (R * kAttackSeconds);

    const float d = value(s, param::bassDrive);
    const bool driveOn = d > 0.005f;
    st.driveGain = 1.0f + 3.0f * d + 9.0f * d * d; // steeper than the drum voices' law
    st.driveMakeUp = driveMakeUp(st.driveGain, [](float gain) { return 1.0f / std::tanh(std::min(gain, 3.0f)); });

    const float w = value(s, param::bassWave);
    st.sawAmount = w < 0.5f ? 1.0f - 2.0f * w : 0.0f;
    st.pulseAmount = w < 0.5f ? 2.0f * w : 1.0f;
    st.pulseWidth = value(s, param::bassPulse);
    st.detune = value(s, param::bassDetune);
    st.detuneRatio = detuneRatio(st.detune, [](float amount) { return std::exp2(amount * kDetuneCents / 1200.0f); });
    st.sub = value(s, param::bassSub);
    st.octave = 12.0f * static_cast<float>(intValue(s, param::bassOctave));

    // Level of each filter type, so the three sit near one another.
    static constexpr float typeGain[] = { 0.55f, 1.25f, 1.1f };
    static_assert(std::size(typeGain) == std::size(choice::kBassFilters), "a gain for every filter type");
    const int type = choiceIndex(s, param::bassFilter, typeGain);
    st.filter = BassFilterSettings::of(static_cast<BassFilterType>(type), value(s, param::bassReso),
                                       feedbackHighpassGain);
    st.dcGain = dcGain;

    st.cutoff = value(s, param::bassCutoff);
    st.keyTrack = value(s, param::bassKtrk);
    st.envelopeOctaves = kEnvelopeOctaves * value(s, param::bassEnv);
    st.accentOctaves = kAccentOctaves * value(s, param::bassAccent) * accent;
    st.outputGain = typeGain[type]
                    * (0.35f + 0.65f * velocityLevel + 0.25f * accent * value(s, param::bassAccent))
                    / (1.0f + 0.9f * d);

    // One loop per combination of the modes fixed for the chunk, so the
    // per-sample code carries no branch on them.
    const bool detuneOn = st.detune > kOff;
    const bool subOn = st.sub > kOff;
    const int variant = (detuneOn ? 1 : 0) | (subOn ? 2 : 0) | (driveOn ? 4 : 0);
    float* out = over.buffer();
    const int count = n * over.getFactor();
    auto run = [&]<BassFilterType T>()
    {
        switch (variant)
        {
            case 0: renderOversampled<T, false, false, false>(out, count, st); break;
            case 1: renderOversampled<T, true, false, false>(out, count, st); break;
            case 2: renderOversampled<T, false, true, false>(out, count, st); break;
            case 3: renderOversampled<T, true, true, false>(out, count, st); break;
            case 4: renderOversampled<T, false, false, true>(out, count, st); break;
            case 5: renderOversampled<T, true, false, true>(out, count, st); break;
            case 6: renderOversampled<T, false, true, true>(out, count, st); break;
            default: renderOversampled<T, true, true, true>(out, count, st); break;
        }
    };
    if (type == 0)
        run.operator()<BassFilterType::Acid>();
    else if (type == 1)
        run.operator()<BassFilterType::Ladder>();
    else
        run.operator()<BassFilterType::Round>();
}

template <BassFilterType Type, bool Detune, bool Sub, bool Drive>
void BassTrack::renderOversampled(float* out, int count, const ChunkSettings& chunk) noexcept
{
    // A copy the compiler knows no store to out can change, so the loops keep
    // the settings in registers.
    const ChunkSettings st = chunk;
    const float R = rate;
    const float cutoffCeiling = kCutoffCeiling * R;
    const float piOverRate = kPi / R;

    // Hot state in locals for the loops.
    float pitch = current;
    const float goal = target;
    double phase = mainPhase, phase2 = detunePhase, phase3 = subPhase;
    float envF = filterEnv, envA = accentEnv, amp = amplitude, ramp = attackRamp;
    const bool held = gate;
    OnePole dc = dcBlocker;
    AdaaTanh sat = drive;

    // The pitch only changes while gliding: its exponential is taken again
    // only when the note number moves.
    float noteNow = -1.0e9f;
    float dt = 0.0f, dt2 = 0.0f, keyTrackOctaves = 0.0f;

    // Each lane runs in passes: the control values first (pitch, phases,
    // envelopes, none of which hears the audio); then, four samples at a time,
    // the oscillators, the cutoff's pre-warp and the filter's terms; then the
    // filter; then drive, gain and DC blocker. The filter's feedback makes its
    // loop a chain from sample to sample; kept apart, that loop waits for
    // nothing else and makes no library call (which would send its states
    // through memory). The passes in lanes work sample by sample with the
    // arithmetic of the scalar code, so the bits do not depend on the groups.
    bool ended = false;
    int done = 0;
    while (done < count && ! ended)
    {
        const int lane = std::min(kLane, count - done);
        int end = lane;
        for (int i = 0; i < lane; ++i)
        {
            const auto li = static_cast<size_t>(i);
            pitch = goal + (pitch - goal) * st.glide;
            const float m = pitch + st.octave;
            if (m != noteNow)
            {
                noteNow = m;
                const float hz = 440.0f * fastExp2((m - 69.0f) / 12.0f);
                dt = std::min(hz / R, kMaxIncrement);
                dt2 = std::min(hz * st.detuneRatio / R, kMaxIncrement);
                keyTrackOctaves = st.keyTrack * (m - kKeyTrackCentre) / 12.0f;
            }
            laneDt[li] = dt;
            lanePhase[li] = advance(phase, dt);
            if constexpr (Detune)
            {
                laneDt2[li] = dt2;
                lanePhase2[li] = advance(phase2, dt2);
            }
            if constexpr (Sub)
                lanePhase3[li] = advance(phase3, 0.5f * dt);
            laneCutoff[li] = keyTrackOctaves + envF * (st.envelopeOctaves + st.accentOctaves * envA);
            envF *= st.filterDecay;
            envA *= st.accentDecay;

            if (held)
            {
                if (ramp < 1.0f)
                {
                    ramp = std::min(ramp + st.attackStep, 1.0f);
                    amp = std::max(amp, ramp);
                }
                else
                    amp *= st.amplitudeDecay;
            }
            else
                amp *= st.release;
            laneAmp[li] = amp;

            if (! held && amp < kEndLevel)
            {
                end = i + 1;
                ended = true;
                break;
            }
        }

        // The oscillators into y, four samples at a time; the last group may
        // run past end into the slack of the work buffer.
        using namespace lanes;
        float* y = out + done;
        const int groups = cutoffLaneLength(end);
        for (int i = 0; i < groups; i += kWidth)
        {
            const F4 d1 = load(laneDt.data() + i);
            const F4 t = load(lanePhase.data() + i);
            const F4 blep = polyBlep(t, d1);
            const F4 saw = 2.0f * t - 1.0f - blep;
            const F4 t2 = advancePhase(t, splat(1.0f - st.pulseWidth));
            const F4 pulse = select(t < st.pulseWidth, splat(1.0f), splat(-1.0f)) + blep - polyBlep(t2, d1);
            F4 x = st.sawAmount * saw + st.pulseAmount * pulse;
            if constexpr (Detune)
            {
                const F4 t3 = load(lanePhase2.data() + i);
                const F4 saw2 = 2.0f * t3 - 1.0f - polyBlep(t3, load(laneDt2.data() + i));
                x = 0.62f * x + st.detune * 0.5f * saw2;
            }
            if constexpr (Sub)
                x += st.sub * 0.7f * blepSquare(load(lanePhase3.data() + i), 0.5f * d1);
            store(y + i, x);
        }
        cutoffLane(laneCutoff.data(), laneCutoff.data(), end, st.cutoff, kCutoffFloorHz, cutoffCeiling, piOverRate);
        laneTerms.fill<Type>(laneCutoff.data(), y, groups, st.filter, filter.lastGain);

        // In place: run on a local copy of the filter, GCC kept the ladder's
        // states in memory through the loop.
        filter.processRun<Type>(y, end, laneTerms, st.filter, laneAmp.data());

        if constexpr (Drive)
            sat.processRun(y, end, st.driveGain, st.driveMakeUp);
        for (int i = 0; i < end; ++i)
            y[i] = dc.highpass(y[i] * st.outputGain, st.dcGain);
        done += end;
    }
    if (ended)
    {
        active = false;
        std::fill(out + done, out + count, 0.0f);
        over.endAfter(done);
    }

    current = pitch;
    mainPhase = phase;
    detunePhase = phase2;
    subPhase = phase3;
    filterEnv = envF;
    accentEnv = envA;
    amplitude = amp;
    attackRamp = ramp;
    dcBlocker = dc;
    drive = sat;
}
} // namespace kv::dsp
