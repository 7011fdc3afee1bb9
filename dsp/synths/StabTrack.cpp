#include "dsp/synths/StabTrack.h"

#include "dsp/SnapshotValues.h"
#include "dsp/blocks/Coefficients.h"
#include "dsp/blocks/Dispatch.h"
#include "dsp/blocks/FastMath.h"
#include "dsp/blocks/WideLanes.h"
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

using Lane = lanes::F8; // a voice per lane
using Mask = lanes::I8; // all bits set where true
using lanes::select;
using lanes::signMask;

inline Lane splat(float v) noexcept
{
    return lanes::splat8(v);
}

inline Mask splat(int32_t v) noexcept
{
    return lanes::splat8(v);
}
} // namespace

int stabChordOffsets(int chord, float voicing, std::array<int, 6>& offsets) noexcept
{
    constexpr int kLastChord = static_cast<int>(std::size(choice::kChordNotes)) - 1;
    const auto& row = choice::kChordNotes[std::clamp(chord, 0, kLastChord)];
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

// The knobs of one segment: the scalars the voices start from, and the
// per-sample constants already spread over the lanes.
struct StabTrack::SegmentSettings
{
    float octave = 0.0f;
    float detune1 = 1.0f;
    float detune2 = 1.0f;
    float attackStep = 0.0f;
    float decay = 0.0f;
    float release = 0.0f;
    float sustain = 0.0f;
    bool sustainLow = false; // a voice ends in its decay

    // The oscillator: a saw of amount `saw` morphing into a pulse of amount
    // `pulse` and `width`: slope1 = 2 saw, blep1 = (pulse - saw) / 4, blep2 =
    // -pulse / 4.
    Lane width, saw, pulse, slope1, blep1, blep2;
    Lane osc1Left, osc2Left; // stereo spread of the two oscillators
    Lane damping, envelopeOctaves, filterDecay, attack, endLevel;
    Lane baseGain;    // the cutoff, times pi over the rate
    Lane ceilingGain; // its ceiling, likewise
};

namespace
{
// polyBlep(t, dt) times four (blocks/Oscillators.h), from 1/dt and without a
// comparison: each edge's term is clipped at zero by its sign (x + |x| is 2x
// or 0, exactly). The falling edge's (u + 1)^2 takes u from t - 1, which is
// exact near the wrap, so both terms keep polyBlep's precision; the two
// differ by a few units in the last place.
inline Lane polyBlepTimesFour(Lane t, Lane invDt) noexcept
{
    const Lane falling = (t - 1.0f) * invDt + 1.0f; // in (0, 1] within dt of the wrap, at most 0 elsewhere
    const Lane rising = t * invDt - 1.0f;           // in [-1, 0) within dt of the start, at least 0 elsewhere
    const Lane x = falling + lanes::absOf(falling);
    const Lane y = rising - lanes::absOf(rising);
    return x * x - y * y;
}

// tan(min(baseGain 2^octaves, ceilingGain)) for octaves >= 0: the pre-warped
// gain of the swept cutoff (times pi over the rate), with cutoffLane's
// exponential and tangent (blocks/FastMath.h), and its clamp as a pick by
// sign. With octaves >= 0 the nearest whole power is the truncation of
// octaves + 1/2. The series are summed by Estrin's scheme (powers side by
// side), not Horner's: each sample's gain waits on half the operations, so
// the samples of a pass overlap more; the gain moves by a unit in the last
// place or so.
inline Lane sweptCutoffGain(Lane octaves, Lane baseGain, Lane ceilingGain) noexcept
{
    constexpr float l = 0.6931471805599453f;
    constexpr float c2 = l * l / 2, c3 = c2 * l / 3, c4 = c3 * l / 4, c5 = c4 * l / 5, c6 = c5 * l / 6,
                    c7 = c6 * l / 7;
    const Mask whole = __builtin_convertvector(octaves + 0.5f, Mask);
    const Lane f = octaves - __builtin_convertvector(whole, Lane);
    const Lane f2 = f * f, f4 = f2 * f2;
    const Lane p = ((1.0f + f * l) + f2 * (c2 + f * c3)) + f4 * ((c4 + f * c5) + f2 * (c6 + f * c7));
    const Lane swept = baseGain * (p * reinterpret_cast<Lane>((whole + 127) << 23));
    const Lane a = select(lanes::lessThan(swept, ceilingGain), swept, ceilingGain);
    const Lane a2 = a * a, a4 = a2 * a2;
    const Lane num = a * ((135135.0f - 17325.0f * a2) + a4 * (378.0f - a2));
    const Lane den = (135135.0f - 62370.0f * a2) + a4 * (3150.0f - 28.0f * a2);
    return num / den;
}

// One oscillator from its phase t (and 1/dt for the band-limiting): the
// saw's 2t - 1 - B(t)/4 and the pulse's square + B(t)/4 - B(t2)/4, B four
// times the residual, with the square's edge where t passes the width, as a
// sign test.
inline Lane oscillator(Lane t, Lane invDt, const StabTrack::SegmentSettings& st) noexcept
{
    const Lane t2 = lanes::wrapOnce(t + 1.0f - st.width);
    const Mask high = ~signMask(t - st.width); // t >= width: the square's low half
    const Lane square = reinterpret_cast<Lane>(reinterpret_cast<Mask>(st.pulse) ^ (high & splat(int32_t(0x80000000))));
    return st.slope1 * t + st.blep1 * polyBlepTimesFour(t, invDt) + st.blep2 * polyBlepTimesFour(t2, invDt) + square
           - st.saw;
}

// The state-variable low-pass's step with its coefficients for gain g and
// damping k (a1 = 1 / (1 + g (g + k)), as Svf): from the band state b and the
// low state l and the input x, b' = keep b + cross (x - l) and l' = l +
// cross b + feed (x - l), with keep = 2 a1 - 1, cross = 2 g a1, feed = g cross.
// That is Svf's step with the products regrouped: each state waits on three
// operations of the other instead of seven, and the low output is (l + l') / 2.
struct FilterStep
{
    Lane keep, cross, feed;
};

inline FilterStep filterStep(Lane g, Lane k) noexcept
{
    const Lane a1 = 1.0f / (1.0f + g * (g + k));
    const Lane cross = (g + g) * a1;
    return { a1 + a1 - 1.0f, cross, cross * g };
}
} // namespace

struct StabTrack::GroupBlock
{
    Lane dt1, dt2, invDt1, invDt2;
    Lane gain;  // the voice's output gain, halved for (l + l')
    Mask start; // first sample of the block the voice sounds on (after its strum wait)
};

struct StabTrack::GroupState
{
    // Envelopes. A lane past its attack moves as level' = target + (level -
    // target) rate: to the sustain in its decay, to zero (exactly level times
    // rate) in its release.
    Lane E, level, target, rate;
    Mask attack, stage, canEnd, stopped;
    // Oscillator phases, and the band and low states of both channels' filters.
    Lane p1, p2, leftBand, leftLow, rightBand, rightLow;
};

// The groups with a voice sounding, in voice order.
struct StabTrack::Groups
{
    std::array<int, kGroups> order {};
    std::array<GroupBlock, kGroups> block {};
    std::array<GroupState, kGroups> state {};
    int count = 0;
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
    st.attackStep = 1.0f / std::max(r * value(s, param::stabAttack), 1.0f);
    st.decay = decayPerSample(lengthScale * value(s, param::stabDecay), r);
    st.release = decayPerSample(lengthScale * value(s, param::stabRelease), r);
    st.sustain = value(s, param::stabSustain);
    st.sustainLow = st.sustain < kEndLevel;

    const float w = value(s, param::stabWave);
    const float saw = w < 0.5f ? 1.0f - 2.0f * w : 0.0f;
    const float pulse = 1.0f - saw;
    const float width = w < 0.5f ? 0.5f : 0.5f - 0.76f * (w - 0.5f);
    st.width = splat(width);
    st.saw = splat(saw);
    st.pulse = splat(pulse);
    st.slope1 = splat(2.0f * saw);
    st.blep1 = splat(0.25f * (pulse - saw));
    st.blep2 = splat(-0.25f * pulse);
    const float W = value(s, param::stabWidth);
    st.osc1Left = splat(0.5f + 0.5f * W);
    st.osc2Left = splat(0.5f - 0.5f * W);
    st.damping = splat(2.0f - 1.9f * value(s, param::stabReso));
    st.envelopeOctaves = splat(kEnvelopeOctaves * value(s, param::stabEnv));
    st.filterDecay = splat(decayPerSample(lengthScale * value(s, param::stabFdecay), r));
    st.attack = splat(st.attackStep);
    st.endLevel = splat(kEndLevel);
    const float piOverRate = kPi / r;
    st.baseGain = splat(std::max(value(s, param::stabCutoff), kCutoffFloorHz) * piOverRate); // 2^octaves >= 1
    st.ceilingGain = splat(kCutoffCeiling * r * piOverRate);

    // Per voice for the block: pitch, gain and how long the strum still waits;
    // and the voice's state, taken into its lane.
    Groups groups;
    for (int g = 0; g < kGroups; ++g)
    {
        GroupBlock gb;
        GroupState gs;
        bool sounds = false;
        for (int j = 0; j < kLanes; ++j)
        {
            Voice& v = voices[static_cast<size_t>(g * kLanes + j)];
            // A silent lane runs from finite values and adds nothing; what it
            // leaves behind is not kept.
            gb.dt1[j] = gb.dt2[j] = kMaxIncrement;
            gb.invDt1[j] = gb.invDt2[j] = 1.0f / kMaxIncrement;
            gb.gain[j] = 0.0f;
            gb.start[j] = n;
            gs.E[j] = gs.level[j] = gs.target[j] = gs.rate[j] = 0.0f;
            gs.attack[j] = gs.canEnd[j] = 0;
            gs.stage[j] = v.stage;
            gs.stopped[j] = -1;
            gs.p1[j] = v.phase1;
            gs.p2[j] = v.phase2;
            gs.leftBand[j] = v.left.ic1;
            gs.leftLow[j] = v.left.ic2;
            gs.rightBand[j] = v.right.ic1;
            gs.rightLow[j] = v.right.ic2;
            if (! v.active)
                continue;
            sounds = true;
            // The strum wait passes with no phase, envelope or filter moving.
            const int wait = std::min(v.strumDelay, n);
            v.strumDelay -= wait;
            const float hz = 440.0f * fastExp2((st.octave + static_cast<float>(v.note) - 69.0f) / 12.0f);
            const float dt1 = std::min(hz * st.detune1 / r, kMaxIncrement);
            const float dt2 = std::min(hz * st.detune2 / r, kMaxIncrement);
            gb.dt1[j] = dt1;
            gb.dt2[j] = dt2;
            gb.invDt1[j] = 1.0f / dt1;
            gb.invDt2[j] = 1.0f / dt2;
            gb.gain[j] = 0.5f * 0.45f * (0.4f + 0.6f * v.velocity);
            gb.start[j] = wait;
            const bool releasing = v.stage == releaseStage;
            gs.E[j] = v.filterEnv;
            gs.level[j] = v.level;
            gs.target[j] = releasing ? 0.0f : st.sustain;
            gs.rate[j] = releasing ? st.release : st.decay;
            gs.attack[j] = v.stage == attackStage ? -1 : 0;
            gs.canEnd[j] = releasing || (v.stage == decayStage && st.sustainLow) ? -1 : 0;
            gs.stopped[j] = 0;
        }
        if (sounds)
        {
            const size_t k = static_cast<size_t>(groups.count++);
            groups.order[k] = g;
            groups.block[k] = gb;
            groups.state[k] = gs;
        }
    }

    for (int from = 0; from < n; from += kChunk)
        renderChunk(from, std::min(from + kChunk, n), groups, st, left, right);

    for (int k = 0; k < groups.count; ++k)
    {
        const GroupState& gs = groups.state[static_cast<size_t>(k)];
        Voice* v = voices.data() + groups.order[static_cast<size_t>(k)] * kLanes;
        for (int j = 0; j < kLanes; ++j)
        {
            if (! v[j].active)
                continue;
            if (gs.stopped[j] != 0)
                v[j].active = false;
            v[j].filterEnv = gs.E[j];
            v[j].level = gs.level[j];
            v[j].stage = gs.stage[j];
            v[j].phase1 = gs.p1[j];
            v[j].phase2 = gs.p2[j];
            v[j].left.ic1 = gs.leftBand[j];
            v[j].left.ic2 = gs.leftLow[j];
            v[j].right.ic1 = gs.rightBand[j];
            v[j].right.ic2 = gs.rightLow[j];
        }
    }

    const float d = value(s, param::stabDrive);
    if (d > kDriveOff)
    {
        const float gain = 1.0f + 2.0f * d + 8.0f * d * d;
        const float makeUp = 1.0f / std::tanh(std::min(gain, 3.0f));
        driveLeft.processRun(left, n, gain, makeUp);
        driveRight.processRun(right, n, gain, makeUp);
    }
    else
    {
        // Unused while off; turned on again, the drive starts from silence.
        driveLeft.reset();
        driveRight.reset();
    }
}

// Inline (like the templates below), so that the dispatched render takes it
// into each of its copies: an ordinary member function may be replaced at
// link time, so it could not be inlined and would run in the baseline copy.
inline void StabTrack::renderChunk(int from, int to, Groups& groups, const SegmentSettings& st, float* left,
                                   float* right) noexcept
{
    const int length = to - from;
    for (int k = 0; k < groups.count; ++k)
    {
        GroupState& g = groups.state[static_cast<size_t>(k)];
        const GroupBlock& gb = groups.block[static_cast<size_t>(k)];
        // A lane still waiting for its strum stands still; one past its end
        // runs on unheard (its state is not kept).
        const bool waits = lanes::any(~g.stopped & signMask(splat(from) - gb.start));
        if (waits || lanes::any(g.attack & ~g.stopped))
            groupControl<true>(g, gb, k, from, length, st);
        else
            groupControl<false>(g, gb, k, from, length, st);
        if (waits)
            k == 0 ? groupAudio<true, false>(g, gb, k, length, st) : groupAudio<true, true>(g, gb, k, length, st);
        else
            k == 0 ? groupAudio<false, false>(g, gb, k, length, st) : groupAudio<false, true>(g, gb, k, length, st);
    }
    if (groups.count == 0)
        return;

    // Every lane into the output, four samples at a time: each sample's eight
    // lanes folded to four, then turned so that one sum of four rows gives
    // four samples.
    for (int i = 0; i < length; i += 4)
    {
        const int m = std::min(4, length - i);
        for (int channel = 0; channel < 2; ++channel)
        {
            const float* p = (channel == 0 ? productLeft : productRight).data() + i * kLanes;
            float* out = (channel == 0 ? left : right) + from + i;
            lanes::F4 r0 = lanes::load(p) + lanes::load(p + 4);
            lanes::F4 r1 = lanes::load(p + 8) + lanes::load(p + 12);
            lanes::F4 r2 = lanes::load(p + 16) + lanes::load(p + 20);
            lanes::F4 r3 = lanes::load(p + 24) + lanes::load(p + 28);
            lanes::transpose(r0, r1, r2, r3);
            lanes::storeSome(out, lanes::loadSome(out, m) + ((r0 + r1) + (r2 + r3)), m);
        }
    }
}

// The envelopes and the filter coefficients of one group over a pass (they
// do not hear the audio, so the values of a pass overlap freely). General
// when some lane is in its attack or waits for its strum for part of the
// pass; a lane runs from the end of its strum wait and stands still before.
template <bool General>
void StabTrack::groupControl(GroupState& g, const GroupBlock& gb, int slot, int from, int length,
                             const SegmentSettings& st) noexcept
{
    const Mask sustainLow = splat(st.sustainLow ? -1 : 0);
    const Lane sustain = splat(st.sustain), decay = splat(st.decay);
    Lane E = g.E, level = g.level, target = g.target, rate = g.rate;
    Mask attack = g.attack, stage = g.stage, canEnd = g.canEnd, stopped = g.stopped;
    Mask until = gb.start - (from + 1); // below zero once the strum wait is over
    for (int i = 0; i < length; ++i)
    {
        const size_t at = static_cast<size_t>((slot * kChunk + i) * kLanes);
        const Lane gain = sweptCutoffGain(st.envelopeOctaves * E, st.baseGain, st.ceilingGain);
        const FilterStep f = filterStep(gain, st.damping);
        lanes::store(laneKeep.data() + at, f.keep);
        lanes::store(laneCross.data() + at, f.cross);
        lanes::store(laneFeed.data() + at, f.feed);

        const Lane nextE = E * st.filterDecay;
        const Lane settled = target + (level - target) * rate;
        Mask run = ~stopped;
        if constexpr (General)
        {
            run &= signMask(until);
            until -= 1;
            const Lane rising = level + st.attack;
            const Mask done = attack & run & ~signMask(rising - 1.0f);
            const Lane next = select(attack, select(done, splat(1.0f), rising), settled);
            E = select(run, nextE, E);
            level = select(run, next, level);
            attack &= ~done;
            stage -= done; // into the decay
            target = select(done, sustain, target);
            rate = select(done, decay, rate);
            canEnd |= done & sustainLow;
            lanes::store(laneRun.data() + at, run);
        }
        else
        {
            E = nextE;
            level = settled;
        }
        lanes::store(laneGain.data() + at, reinterpret_cast<Lane>(reinterpret_cast<Mask>(level * gb.gain) & run));
        // The sample a voice ends on still sounds; it stops after it.
        stopped |= run & canEnd & lanes::lessThan(level, st.endLevel);
    }
    g.E = E;
    g.level = level;
    g.target = target;
    g.rate = rate;
    g.attack = attack;
    g.stage = stage;
    g.canEnd = canEnd;
    g.stopped = stopped;
}

// The oscillators and filters of one group; Masked when some lane waits for
// its strum for part of the pass (its states then keep their values there).
// The first group's products start the sums, the second's add to them.
template <bool Masked, bool Accumulate>
void StabTrack::groupAudio(GroupState& g, const GroupBlock& gb, int slot, int length,
                           const SegmentSettings& st) noexcept
{
    Lane p1 = g.p1, p2 = g.p2, lb = g.leftBand, ll = g.leftLow, rb = g.rightBand, rl = g.rightLow;
    for (int i = 0; i < length; ++i)
    {
        const size_t at = static_cast<size_t>((slot * kChunk + i) * kLanes);
        const Lane t1 = lanes::wrapOnce(p1 + gb.dt1);
        const Lane t2 = lanes::wrapOnce(p2 + gb.dt2);
        const Lane o1 = oscillator(t1, gb.invDt1, st);
        const Lane o2 = oscillator(t2, gb.invDt2, st);
        const Lane inL = o1 * st.osc1Left + o2 * st.osc2Left;
        const Lane inR = o1 * st.osc2Left + o2 * st.osc1Left;
        const Lane keep = lanes::load8(laneKeep.data() + at);
        const Lane cross = lanes::load8(laneCross.data() + at);
        const Lane feed = lanes::load8(laneFeed.data() + at);
        const Lane gain = lanes::load8(laneGain.data() + at);
        const Lane xL = inL - ll;
        const Lane xR = inR - rl;
        Lane nextLb = keep * lb + cross * xL;
        Lane nextLl = ll + (cross * lb + feed * xL);
        Lane nextRb = keep * rb + cross * xR;
        Lane nextRl = rl + (cross * rb + feed * xR);
        Lane outL = (ll + nextLl) * gain;
        Lane outR = (rl + nextRl) * gain;
        float* productL = productLeft.data() + i * kLanes;
        float* productR = productRight.data() + i * kLanes;
        if constexpr (Accumulate)
        {
            outL += lanes::load8(productL);
            outR += lanes::load8(productR);
        }
        lanes::store(productL, outL);
        lanes::store(productR, outR);

        if constexpr (Masked)
        {
            const Mask run = lanes::load8(laneRun.data() + at);
            p1 = select(run, t1, p1);
            p2 = select(run, t2, p2);
            lb = select(run, nextLb, lb);
            ll = select(run, nextLl, ll);
            rb = select(run, nextRb, rb);
            rl = select(run, nextRl, rl);
        }
        else
        {
            p1 = t1;
            p2 = t2;
            lb = nextLb;
            ll = nextLl;
            rb = nextRb;
            rl = nextRl;
        }
    }
    g.p1 = p1;
    g.p2 = p2;
    g.leftBand = lb;
    g.leftLow = ll;
    g.rightBand = rb;
    g.rightLow = rl;
}
} // namespace kv::dsp
