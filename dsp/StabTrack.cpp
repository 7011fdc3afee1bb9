#include "dsp/StabTrack.h"

#include "dsp/SnapshotValues.h"
#include "dsp/blocks/Coefficients.h"
#include "dsp/blocks/FastMath.h"
#include "dsp/blocks/Oscillators.h"
#include "model/Choices.h"

#include <algorithm>
#include <cmath>

namespace kv::dsp
{
namespace
{
constexpr float kMaxIncrement = 0.45f;
constexpr float kEndLevel = 1e-4f;
constexpr float kStrumSeconds = 0.035f; // per chord position at full strum
constexpr float kDetuneSemitones = 0.3f; // each oscillator, at full detune
constexpr float kEnvelopeOctaves = 6.0f;
constexpr float kCutoffFloorHz = 20.0f;
constexpr float kCutoffCeiling = 0.45f;
constexpr float kDriveOff = 0.005f;

// Voicing thresholds: spread the inner notes up an octave, then also the top,
// then also drop the root.
constexpr float kSpreadFrom = 0.33f;
constexpr float kOpenFrom = 0.66f;
constexpr float kDropFrom = 0.85f;

// Start phase of a voice from its serial: spread over the cycle so the notes of
// a chord do not start in phase (the multipliers are odd, so every serial
// differs in the low 16 bits from its neighbours).
float startPhase(uint64_t serial, uint64_t multiplier) noexcept
{
    return static_cast<float>((serial * multiplier) % 65536u) / 65536.0f;
}

inline float oscillator(float t, float dt, float sawAmount, float pulseAmount, float width) noexcept
{
    const float blep = polyBlep(t, dt);
    float t2 = t + 1.0f - width;
    if (t2 >= 1.0f)
        t2 -= 1.0f;
    return sawAmount * (2.0f * t - 1.0f - blep)
           + pulseAmount * ((t < width ? 1.0f : -1.0f) + blep - polyBlep(t2, dt));
}
} // namespace

int stabChordOffsets(int chord, float voicing, std::array<int, 6>& offsets) noexcept
{
    const auto& row = choice::kChordNotes[std::clamp(chord, 0, 15)];
    int count = 1;
    offsets[0] = 0;
    while (count < 6 && row[count] != choice::kChordEnd)
    {
        offsets[static_cast<size_t>(count)] = row[count];
        ++count;
    }
    if (voicing > kSpreadFrom)
        for (int position = 1; position < count; position += 2)
            offsets[static_cast<size_t>(position)] += 12;
    if (voicing > kOpenFrom && count >= 3)
    {
        offsets[static_cast<size_t>(count - 1)] += 12;
        if (voicing > kDropFrom)
            offsets[0] -= 12;
    }
    return count;
}

struct StabTrack::SegmentSettings
{
    float octave = 0.0f;
    float detune1 = 1.0f;
    float detune2 = 1.0f;
    float sawAmount = 1.0f;
    float pulseAmount = 0.0f;
    float width = 0.5f;
    float osc1Left = 0.5f; // stereo spread of the two oscillators
    float osc2Left = 0.5f;
    float damping = 2.0f;
    float cutoff = 1800.0f;
    float cutoffCeiling = 0.0f;
    float envelopeOctaves = 0.0f;
    float filterDecay = 0.0f;
    float attackStep = 0.0f;
    float decay = 0.0f;
    float release = 0.0f;
    float sustain = 0.0f;
};

void StabTrack::prepare(double rate)
{
    sampleRate = static_cast<float>(rate);
    for (auto& v : voices)
    {
        v.active = false;
        v.held = false;
        v.phase1 = v.phase2 = 0.0f;
        v.left.reset();
        v.right.reset();
    }
    driveLeft.reset();
    driveRight.reset();
}

int StabTrack::chooseVoice() const noexcept
{
    for (int i = 0; i < kVoices; ++i)
        if (! voices[static_cast<size_t>(i)].active)
            return i;
    // All sounding: the oldest released voice, else the oldest of all.
    int best = -1;
    for (int pass = 0; pass < 2 && best < 0; ++pass)
        for (int i = 0; i < kVoices; ++i)
        {
            const Voice& v = voices[static_cast<size_t>(i)];
            if (pass == 0 && v.held)
                continue;
            if (best < 0 || v.serial < voices[static_cast<size_t>(best)].serial)
                best = i;
        }
    return best;
}

void StabTrack::chordOn(int root, float velocity, int chordId, const Snapshot& s) noexcept
{
    std::array<int, 6> offsets {};
    const int count = stabChordOffsets(intValue(s, param::stabChord), value(s, param::stabVoicing), offsets);
    const float strum = value(s, param::stabStrum) * kStrumSeconds * sampleRate;
    for (int l = 0; l < count; ++l)
    {
        Voice& v = voices[static_cast<size_t>(chooseVoice())];
        const uint64_t serial = serialCounter + static_cast<uint64_t>(l) + 1u;
        if (! v.active)
        {
            // A stolen voice keeps its level, phases and filters: no click.
            v.level = 0.0f;
            v.phase1 = startPhase(serial, 31153u);
            v.phase2 = startPhase(serial, 40503u);
            v.left.reset();
            v.right.reset();
        }
        v.active = true;
        v.held = true;
        v.chordId = chordId;
        v.serial = serial;
        v.note = root + offsets[static_cast<size_t>(l)];
        v.velocity = std::clamp(velocity, 0.0f, 1.0f);
        v.strumDelay = static_cast<int>(strum * static_cast<float>(l));
        v.stage = attackStage;
        v.filterEnv = 1.0f;
    }
    serialCounter += static_cast<uint64_t>(count);
}

void StabTrack::chordOff(int chordId) noexcept
{
    for (auto& v : voices)
        if (v.active && v.held && v.chordId == chordId)
        {
            v.held = false;
            v.stage = releaseStage;
        }
}

void StabTrack::allOff() noexcept
{
    for (auto& v : voices)
        if (v.active)
        {
            v.held = false;
            v.stage = releaseStage;
        }
}

void StabTrack::reset() noexcept
{
    allOff();
    for (auto& v : voices)
        v.active = false;
}

bool StabTrack::busy() const noexcept
{
    for (const auto& v : voices)
        if (v.active)
            return true;
    return false;
}

void StabTrack::render(float* left, float* right, int n, const Snapshot& s) noexcept
{
    if (! busy())
        return;

    const float r = sampleRate;
    const float lengthScale = std::exp2((trackValue(s, kTrackStab, param::length) - 0.5f) * 4.0f);
    SegmentSettings st;
    st.octave = 12.0f * static_cast<float>(intValue(s, param::stabOctave));
    const float detune = value(s, param::stabDetune);
    st.detune1 = std::exp2(-kDetuneSemitones * detune / 12.0f);
    st.detune2 = std::exp2(kDetuneSemitones * detune / 12.0f);
    const float w = value(s, param::stabWave);
    st.sawAmount = w < 0.5f ? 1.0f - 2.0f * w : 0.0f;
    st.pulseAmount = 1.0f - st.sawAmount;
    st.width = w < 0.5f ? 0.5f : 0.5f - 0.76f * (w - 0.5f);
    const float W = value(s, param::stabWidth);
    st.osc1Left = 0.5f + 0.5f * W;
    st.osc2Left = 0.5f - 0.5f * W;
    st.damping = 2.0f - 1.9f * value(s, param::stabReso);
    st.cutoff = value(s, param::stabCutoff);
    st.cutoffCeiling = kCutoffCeiling * r;
    st.envelopeOctaves = kEnvelopeOctaves * value(s, param::stabEnv);
    st.filterDecay = decayPerSample(lengthScale * value(s, param::stabFdecay), r);
    st.attackStep = 1.0f / std::max(r * value(s, param::stabAttack), 1.0f);
    st.decay = decayPerSample(lengthScale * value(s, param::stabDecay), r);
    st.release = decayPerSample(lengthScale * value(s, param::stabRelease), r);
    st.sustain = value(s, param::stabSustain);

    for (auto& v : voices)
        if (v.active)
            renderVoice(v, left, right, n, st);

    const float d = value(s, param::stabDrive);
    if (d > kDriveOff)
    {
        const float gain = 1.0f + 2.0f * d + 8.0f * d * d;
        const float makeUp = 1.0f / std::tanh(std::min(gain, 3.0f));
        for (int i = 0; i < n; ++i)
        {
            left[i] = driveLeft.process(gain * left[i]) * makeUp;
            right[i] = driveRight.process(gain * right[i]) * makeUp;
        }
    }
}

void StabTrack::renderVoice(Voice& v, float* left, float* right, int n, const SegmentSettings& st) noexcept
{
    // The strum wait passes with no phase, envelope or filter moving.
    const int wait = std::min(v.strumDelay, n);
    v.strumDelay -= wait;

    const float r = sampleRate;
    const float hz = 440.0f * fastExp2((st.octave + static_cast<float>(v.note) - 69.0f) / 12.0f);
    const float dt1 = std::min(hz * st.detune1 / r, kMaxIncrement);
    const float dt2 = std::min(hz * st.detune2 / r, kMaxIncrement);
    const float gain = 0.45f * (0.4f + 0.6f * v.velocity);
    const float piOverRate = kPi / r;

    float p1 = v.phase1, p2 = v.phase2, E = v.filterEnv, level = v.level;
    int stage = v.stage;
    Svf fl = v.left, fr = v.right;

    // Lane by lane: the envelopes and the cutoff's tangent first (they do not
    // hear the audio, so the values of a lane overlap freely), then the
    // oscillators and filters.
    bool ended = false;
    for (int done = wait; done < n && ! ended;)
    {
        const int lane = std::min(kLane, n - done);
        int end = lane;
        for (int i = 0; i < lane; ++i)
        {
            laneG[static_cast<size_t>(i)] = st.envelopeOctaves * E;
            E *= st.filterDecay;
            if (stage == attackStage)
            {
                level += st.attackStep;
                if (level >= 1.0f)
                {
                    level = 1.0f;
                    stage = decayStage;
                }
            }
            else if (stage == decayStage)
                level = st.sustain + (level - st.sustain) * st.decay;
            else
                level *= st.release;
            laneLevel[static_cast<size_t>(i)] = level * gain;
            if (level < kEndLevel && (stage == releaseStage || (stage == decayStage && st.sustain < kEndLevel)))
            {
                end = i + 1;
                ended = true;
                break;
            }
        }
        cutoffLane(laneG.data(), laneG.data(), end, st.cutoff, kCutoffFloorHz, st.cutoffCeiling, piOverRate);
        // Both channels' filters share one sweep: their coefficients are worked
        // out here, a lane at a time, off the filters' feedback path.
        for (int i = 0; i < end; ++i)
        {
            const float g = laneG[static_cast<size_t>(i)];
            const float a1 = Svf::a1For(g, st.damping);
            laneA1[static_cast<size_t>(i)] = a1;
            laneGA1[static_cast<size_t>(i)] = g * a1;
        }

        float* outL = left + done;
        float* outR = right + done;
        for (int i = 0; i < end; ++i)
        {
            p1 += dt1;
            if (p1 >= 1.0f)
                p1 -= 1.0f;
            p2 += dt2;
            if (p2 >= 1.0f)
                p2 -= 1.0f;
            const float o1 = oscillator(p1, dt1, st.sawAmount, st.pulseAmount, st.width);
            const float o2 = oscillator(p2, dt2, st.sawAmount, st.pulseAmount, st.width);
            const float inL = o1 * st.osc1Left + o2 * st.osc2Left;
            const float inR = o1 * st.osc2Left + o2 * st.osc1Left;
            const float g = laneG[static_cast<size_t>(i)];
            const float a1 = laneA1[static_cast<size_t>(i)];
            const float ga1 = laneGA1[static_cast<size_t>(i)];
            const float lowL = fl.lowpassWith(inL, g, a1, ga1);
            const float lowR = fr.lowpassWith(inR, g, a1, ga1);
            const float l = laneLevel[static_cast<size_t>(i)];
            outL[i] += lowL * l;
            outR[i] += lowR * l;
        }
        done += end;
    }
    if (ended)
        v.active = false;
    v.phase1 = p1;
    v.phase2 = p2;
    v.filterEnv = E;
    v.level = level;
    v.stage = stage;
    v.left = fl;
    v.right = fr;
}
} // namespace kv::dsp
