#include "dsp/StabTrack.h"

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

using Lane = lanes::F4; // a voice per lane
using Mask = lanes::I4; // all bits set where true
using lanes::select;

inline Lane splat(float v) noexcept
{
    return lanes::splat<Lane>(v);
}

inline Mask splat(int32_t v) noexcept
{
    return lanes::splat<Mask>(v);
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

namespace
{
// A saw morphing into a pulse of `width`, band-limited at both edges.
inline Lane oscillator(Lane t, Lane dt, const StabTrack::SegmentSettings& st) noexcept
{
    const Lane blep = polyBlep(t, dt);
    Lane t2 = t + 1.0f - st.width;
    t2 = select(t2 >= 1.0f, t2 - 1.0f, t2);
    const Lane square = select(t < st.width, splat(1.0f), splat(-1.0f));
    return st.sawAmount * (2.0f * t - 1.0f - blep) + st.pulseAmount * (square + blep - polyBlep(t2, dt));
}
} // namespace

struct StabTrack::GroupBlock
{
    Lane dt1, dt2, gain;
    Mask start; // first sample of the block the voice sounds on (after its strum wait)
};

// The groups with a voice sounding, in voice order.
struct StabTrack::Groups
{
    std::array<int, kGroups> order {};
    std::array<GroupBlock, kGroups> block {};
    int count = 0;
};

struct StabTrack::GroupAudio
{
    Lane p1, p2, leftIc1, leftIc2, rightIc1, rightIc2;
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
    driveLeft.reset();
    driveRight.reset();
}

bool StabTrack::busy() const noexcept
{
    for (const auto& v : voices)
        if (v.active)
            return true;
    // The drive still owes the step from its last input down to silence: one
    // more sample, wherever the block that follows the last voice begins.
    return driveLeft.xp != 0.0 || driveRight.xp != 0.0;
}

KV_WIDE_DISPATCH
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

    // Per voice for the block: pitch, gain and how long the strum still waits.
    Groups groups;
    for (int g = 0; g < kGroups; ++g)
    {
        GroupBlock gb;
        bool sounds = false;
        for (int j = 0; j < kLanes; ++j)
        {
            Voice& v = voices[static_cast<size_t>(g * kLanes + j)];
            // A silent lane keeps an increment a running one could have, so its
            // (discarded) arithmetic stays finite.
            gb.dt1[j] = gb.dt2[j] = kMaxIncrement;
            gb.gain[j] = 0.0f;
            gb.start[j] = n;
            if (! v.active)
                continue;
            sounds = true;
            // The strum wait passes with no phase, envelope or filter moving.
            const int wait = std::min(v.strumDelay, n);
            v.strumDelay -= wait;
            const float hz = 440.0f * fastExp2((st.octave + static_cast<float>(v.note) - 69.0f) / 12.0f);
            gb.dt1[j] = std::min(hz * st.detune1 / r, kMaxIncrement);
            gb.dt2[j] = std::min(hz * st.detune2 / r, kMaxIncrement);
            gb.gain[j] = 0.45f * (0.4f + 0.6f * v.velocity);
            gb.start[j] = wait;
        }
        if (sounds)
        {
            groups.order[static_cast<size_t>(groups.count)] = g;
            groups.block[static_cast<size_t>(groups.count)] = gb;
            ++groups.count;
        }
    }

    for (int from = 0; from < n; from += kChunk)
    {
        const int to = std::min(from + kChunk, n);
        renderChunk(from, to, groups, st);
        // Voice by voice into the output, as each voice alone would add
        // itself; a lane with nothing to play adds a zero, which changes no
        // sum (the buffers start at +0, and a sum of floats is never -0).
        for (int i = 0; i < to - from; ++i)
        {
            const float* pl = productLeft.data() + i * kVoices;
            const float* pr = productRight.data() + i * kVoices;
            float l = left[from + i];
            float rr = right[from + i];
            for (int k = 0; k < groups.count; ++k)
                for (int j = 0; j < kLanes; ++j)
                {
                    const int v = groups.order[static_cast<size_t>(k)] * kLanes + j;
                    l += pl[v];
                    rr += pr[v];
                }
            left[from + i] = l;
            right[from + i] = rr;
        }
    }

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
    else
    {
        // Unused while off; turned on again, the drive starts from silence.
        driveLeft.reset();
        driveRight.reset();
    }
}

void StabTrack::renderChunk(int from, int to, const Groups& groups, const SegmentSettings& st) noexcept
{
    struct Control
    {
        Lane E, level;
        Mask stage, stopped, throughout;
    };
    std::array<Control, kGroups> control {};
    std::array<GroupAudio, kGroups> audio {};
    for (int k = 0; k < groups.count; ++k)
    {
        const Voice* v = voices.data() + groups.order[static_cast<size_t>(k)] * kLanes;
        Control& c = control[static_cast<size_t>(k)];
        GroupAudio& a = audio[static_cast<size_t>(k)];
        for (int j = 0; j < kLanes; ++j)
        {
            c.E[j] = v[j].filterEnv;
            c.level[j] = v[j].level;
            c.stage[j] = v[j].stage;
            c.stopped[j] = v[j].active ? 0 : -1;
            a.p1[j] = v[j].phase1;
            a.p2[j] = v[j].phase2;
            a.leftIc1[j] = v[j].left.ic1;
            a.leftIc2[j] = v[j].left.ic2;
            a.rightIc1[j] = v[j].right.ic1;
            a.rightIc2[j] = v[j].right.ic2;
        }
        c.throughout = ~c.stopped & (groups.block[static_cast<size_t>(k)].start <= from);
    }

    // The envelopes and the cutoff's tangent first (they do not hear the
    // audio, so the values of a pass overlap freely; the groups take turns
    // within each sample, so their chains overlap too); a lane runs from the
    // end of its strum wait until its level has died away, and stands still
    // outside that stretch.
    const int length = to - from;
    const Mask sustainLow = splat(st.sustain < kEndLevel ? -1 : 0);
    const Mask attackStage4 = splat(static_cast<int32_t>(attackStage));
    const Mask decayStage4 = splat(static_cast<int32_t>(decayStage));
    const Mask releaseStage4 = splat(static_cast<int32_t>(releaseStage));
    for (int i = 0; i < length; ++i)
        for (int k = 0; k < groups.count; ++k)
        {
            Control& c = control[static_cast<size_t>(k)];
            const GroupBlock& gb = groups.block[static_cast<size_t>(k)];
            const Mask run = ~c.stopped & (gb.start <= from + i);
            const size_t at = static_cast<size_t>((k * kChunk + i) * kLanes);
            lanes::store(laneG.data() + at, st.envelopeOctaves * c.E);
            const Lane nextE = c.E * st.filterDecay;

            Lane attack = c.level + st.attackStep;
            const Mask attackDone = attack >= 1.0f;
            attack = select(attackDone, splat(1.0f), attack);
            const Lane decay = st.sustain + (c.level - st.sustain) * st.decay;
            const Lane release = c.level * st.release;
            const Mask inAttack = c.stage == attackStage4;
            const Mask inDecay = c.stage == decayStage4;
            const Lane nextLevel = select(inAttack, attack, select(inDecay, decay, release));
            const Mask nextStage = select(inAttack & attackDone, decayStage4, c.stage);

            c.E = select(run, nextE, c.E);
            c.level = select(run, nextLevel, c.level);
            c.stage = select(run, nextStage, c.stage);
            lanes::store(laneLevel.data() + at, select(run, c.level * gb.gain, splat(0.0f)));
            lanes::store(laneRun.data() + at, run);
            // The sample a voice ends on still sounds; it stops after it.
            c.stopped |= run & (c.level < kEndLevel)
                         & ((c.stage == releaseStage4) | ((c.stage == decayStage4) & sustainLow));
        }

    const float piOverRate = kPi / sampleRate;
    for (int k = 0; k < groups.count; ++k)
    {
        const int group = groups.order[static_cast<size_t>(k)];
        const size_t first = static_cast<size_t>(k * kChunk * kLanes);
        const int count = length * kLanes;
        cutoffLane(laneG.data() + first, laneG.data() + first, count, st.cutoff, kCutoffFloorHz, st.cutoffCeiling,
                   piOverRate);
        // Both channels' filters share one sweep: their coefficients are worked
        // out here, off the filters' feedback path.
        for (int i = 0; i < count; ++i)
        {
            const size_t e = first + static_cast<size_t>(i);
            const float g = laneG[e];
            const float a1 = Svf::a1For(g, st.damping);
            laneA1[e] = a1;
            laneGA1[e] = g * a1;
        }

        Control& c = control[static_cast<size_t>(k)];
        GroupAudio& a = audio[static_cast<size_t>(k)];
        const GroupBlock& gb = groups.block[static_cast<size_t>(k)];
        if (lanes::all(c.throughout & ~c.stopped))
            groupAudio<false>(a, k, group, length, gb, st);
        else
            groupAudio<true>(a, k, group, length, gb, st);

        Voice* v = voices.data() + group * kLanes;
        for (int j = 0; j < kLanes; ++j)
        {
            if (v[j].active && c.stopped[j] != 0)
                v[j].active = false;
            v[j].filterEnv = c.E[j];
            v[j].level = c.level[j];
            v[j].stage = c.stage[j];
            v[j].phase1 = a.p1[j];
            v[j].phase2 = a.p2[j];
            v[j].left.ic1 = a.leftIc1[j];
            v[j].left.ic2 = a.leftIc2[j];
            v[j].right.ic1 = a.rightIc1[j];
            v[j].right.ic2 = a.rightIc2[j];
        }
    }
}

// The oscillators and filters of one group; Masked when some lane stands
// still for part of the pass (its states then keep their values there).
template <bool Masked>
void StabTrack::groupAudio(GroupAudio& a, int slot, int group, int length, const GroupBlock& gb,
                           const SegmentSettings& st) noexcept
{
    GroupAudio s = a;
    for (int i = 0; i < length; ++i)
    {
        const size_t at = static_cast<size_t>((slot * kChunk + i) * kLanes);
        const Lane p1 = advancePhase(s.p1, gb.dt1);
        const Lane p2 = advancePhase(s.p2, gb.dt2);
        const Lane o1 = oscillator(p1, gb.dt1, st);
        const Lane o2 = oscillator(p2, gb.dt2, st);
        const Lane inL = o1 * st.osc1Left + o2 * st.osc2Left;
        const Lane inR = o1 * st.osc2Left + o2 * st.osc1Left;
        const Lane g = lanes::load<Lane>(laneG.data() + at);
        const Lane a1 = lanes::load<Lane>(laneA1.data() + at);
        const Lane ga1 = lanes::load<Lane>(laneGA1.data() + at);
        // Svf::lowpassWith, lane by lane.
        const Lane bandL = a1 * s.leftIc1 + ga1 * (inL - s.leftIc2);
        const Lane lowL = s.leftIc2 + g * bandL;
        const Lane bandR = a1 * s.rightIc1 + ga1 * (inR - s.rightIc2);
        const Lane lowR = s.rightIc2 + g * bandR;
        const Lane l = lanes::load<Lane>(laneLevel.data() + at);
        const size_t out = static_cast<size_t>(i * kVoices + group * kLanes);
        lanes::store(productLeft.data() + out, lowL * l);
        lanes::store(productRight.data() + out, lowR * l);

        GroupAudio next { p1, p2, 2.0f * bandL - s.leftIc1, 2.0f * lowL - s.leftIc2, 2.0f * bandR - s.rightIc1,
                          2.0f * lowR - s.rightIc2 };
        if constexpr (Masked)
        {
            const Mask run = lanes::load<Mask>(laneRun.data() + at);
            next.p1 = select(run, next.p1, s.p1);
            next.p2 = select(run, next.p2, s.p2);
            next.leftIc1 = select(run, next.leftIc1, s.leftIc1);
            next.leftIc2 = select(run, next.leftIc2, s.leftIc2);
            next.rightIc1 = select(run, next.rightIc1, s.rightIc1);
            next.rightIc2 = select(run, next.rightIc2, s.rightIc2);
        }
        s = next;
    }
    a = s;
}
} // namespace kv::dsp
