// Step scheduling: which steps of a pattern play inside a window of song time,
// when, how loud and on which note.

#include "dsp/Engine.h"
#include "dsp/sequencer/StepRules.h"
#include "model/Choices.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace kv::dsp
{
namespace
{
// Rates that swing: the straight ones (1/32, 1/16, 1/8, 1/4), never triplets.
constexpr bool kRateSwings[kNumRates] = { true, false, true, false, true, true };

constexpr float kRatchetRepeatGain = 0.82f; // every repeat after the first
constexpr double kRatchetGateCap = 0.9;     // of a repeat's share of the step
constexpr double kSlideOverlap = 1.04;      // a slid note outlasts its step into the next
constexpr float kAlwaysChance = 0.999f;     // at or above: no draw
constexpr int kStabBase = 48;

// A step's length in beats at each rate, and each nudge (-24..24) as a
// fraction of a step: worked out once here, the same quotients as dividing
// in the scan.
constexpr auto kStepBeats = []
{
    std::array<double, kNumRates> beats {};
    for (int r = 0; r < kNumRates; ++r)
        beats[static_cast<size_t>(r)] = 1.0 / static_cast<int>(kRateStepsPerBeat[r]);
    return beats;
}();
constexpr int kNudgeRange = 24;
constexpr auto kNudgeSteps = []
{
    std::array<double, 2 * kNudgeRange + 1> steps {};
    for (int nudge = -kNudgeRange; nudge <= kNudgeRange; ++nudge)
        steps[static_cast<size_t>(nudge + kNudgeRange)] = nudge / 48.0;
    return steps;
}();

// floorMod(v, len) for a value well inside int.
int wrapInto(int v, int len) noexcept
{
    const int m = v % len;
    return m < 0 ? m + len : m;
}

bool isMonoSynth(int t) noexcept
{
    return t == kTrackBass || t == kTrackSignal;
}
} // namespace

void Engine::schedule(double fromBeat, double toBeat, double chunkStart, double samplesPerBeat, int pattern,
                      const Snapshot& s, const PatternBank& bank) noexcept
{
    pattern = PatternBank::clampPattern(pattern);

    // Gather the steps inside the window, track by track. This runs for every
    // track in every chunk and nearly always finds nothing, so it reads only
    // what places a step in time; what decides how a found step plays is read
    // below, for the few found.
    const int capacity = static_cast<int>(candidates.size());
    const double grooveSwing = value(s, param::grvSwing);
    int count = 0;
    for (int t = 0; t < kNumTracks; ++t)
    {
        const auto ti = static_cast<size_t>(t);
        const BankTrack& track = bank.track(pattern, t);
        const int len = std::clamp(track.length.load(std::memory_order_relaxed), 1, kMaxSteps);
        const int rate = std::clamp(track.rate.load(std::memory_order_relaxed), 0, kNumRates - 1);
        const int stepsPerBeat = static_cast<int>(kRateStepsPerBeat[rate]);
        const double stepBeats = kStepBeats[static_cast<size_t>(rate)];

        // A length or rate change while playing keeps the loop count running
        // from where it was, or the loop conditions would jump to a far-off loop.
        // Either way loopLength and loopRate hold this call's length and rate.
        if (len != loopLength[ti] || stepsPerBeat != loopRate[ti])
        {
            const int oldLength = std::max(loopLength[ti], 1);
            const int oldRate = std::max(loopRate[ti], 1);
            const int64_t oldStep = static_cast<int64_t>(std::floor(fromBeat * oldRate + 1e-9));
            const int64_t loopsPlayed = floorDiv(oldStep, oldLength) - loopOrigin[ti];
            const int64_t newStep = static_cast<int64_t>(std::floor(fromBeat * stepsPerBeat + 1e-9));
            loopOrigin[ti] = floorDiv(newStep, len) - loopsPlayed;
            loopLength[ti] = len;
            loopRate[ti] = stepsPerBeat;
        }

        const int shift = wrapInto(intValue(s, param::track(t, param::shift)), len);
        const bool swings = boolValue(s, param::track(t, param::swing)) && kRateSwings[rate];
        const double swing = swings ? stepBeats * 2.0 * (grooveSwing - 0.5) : 0.0;

        const int pulses = intValue(s, param::track(t, param::pulses));
        const bool euclidean = pulses >= 1;
        EuclidCache& fill = euclidCache[ti];
        if (euclidean)
            fill.update(pulses, len, intValue(s, param::track(t, param::rotate)),
                        intValue(s, param::track(t, param::accents)));

        const int64_t first = static_cast<int64_t>(std::floor(fromBeat * stepsPerBeat)) - 1;
        const int64_t last = static_cast<int64_t>(std::floor(toBeat * stepsPerBeat)) + 1;
        // pos = j mod len, idx = (pos - shift) mod len, walked along with j.
        // The scan starts a step or none after the last one began, so its
        // position is counted on from there; a jump or a new length divides.
        ScanStart& start = scanStart[ti];
        const int64_t ahead = first - start.first;
        int pos;
        if (start.length == len && ahead >= 0 && ahead < len)
        {
            pos = start.pos + static_cast<int>(ahead);
            pos = pos < len ? pos : pos - len;
        }
        else
            pos = static_cast<int>(floorMod(first, len));
        start = { first, pos, len };
        for (int64_t j = first; j <= last; ++j, pos = pos + 1 < len ? pos + 1 : 0)
        {
            const int idx = pos >= shift ? pos - shift : pos - shift + len;
            const uint64_t word = track.steps[static_cast<size_t>(idx)].load(std::memory_order_relaxed);
            const bool on = stepIsOn(word);
            const Step step = Step::fromWord(word);

            int velocity = step.velocity;
            if (euclidean)
            {
                // The fill is laid on the unshifted positions; the word comes from the shifted index.
                const auto at = static_cast<size_t>(pos);
                if (! fill.hit[at])
                    continue;
                velocity = fill.accent[at] ? 127 : (on ? step.velocity : 100);
            }
            else if (! on)
                continue;

            const double time = static_cast<double>(j) * stepBeats + (j % 2 != 0 ? swing : 0.0)
                                + kNudgeSteps[static_cast<size_t>(step.nudge + kNudgeRange)] * stepBeats;
            if (time < fromBeat || time >= toBeat || j == lastStep[ti])
                continue;
            if (count < capacity)
                candidates[static_cast<size_t>(count++)] = { time, j, t, velocity, word };
        }
    }
    if (count == 0)
        return;

    // Steps are decided in time order across all tracks, so the random draws
    // fall to the same steps however the audio is cut into chunks.
    insertionSort(candidates.data(), count,
                  [](const StepCandidate& a, const StepCandidate& b) { return a.time < b.time; });

    bool anySolo = false;
    for (int t = 0; t < kNumTracks; ++t)
        anySolo = anySolo || boolValue(s, param::track(t, param::solo));

    const bool fillHeld = shared.fill.load(std::memory_order_acquire);
    const int root = choiceIndex(s, param::grvRoot, choice::kNoteNames);
    const int scale = std::max(intValue(s, param::grvScale), 0);
    auto noteFor = [&](int base, int pitch) { return root + base + quantiseToScale(pitch, scale); };

    for (int c = 0; c < count; ++c)
    {
        const StepCandidate& candidate = candidates[static_cast<size_t>(c)];
        const int t = candidate.track;
        const auto ti = static_cast<size_t>(t);
        const Step step = Step::fromWord(candidate.word);
        const double stepBeats = 1.0 / loopRate[ti];

        // A step whose condition fails is skipped without a chance draw.
        const int64_t loopsSinceStart = floorDiv(candidate.index, loopLength[ti]) - loopOrigin[ti];
        if (! conditionPasses(step.cond, loopsSinceStart, fillHeld, rng))
            continue;
        // Muted tracks still draw, so muting one track never changes another's luck.
        bool plays = ! boolValue(s, param::track(t, param::mute))
                     && (! anySolo || boolValue(s, param::track(t, param::solo)));
        const float chance = trackValue(s, t, param::chance);
        if (chance < kAlwaysChance)
            plays = rng.uniform() <= chance && plays;
        if (! plays)
            continue;

        const int repeats = step.ratchet;
        const double sub = stepBeats / repeats;
        const double cap = repeats > 1 ? kRatchetGateCap * sub : std::numeric_limits<double>::infinity();
        const double gateBeats = kGateSteps[std::clamp(step.gate, 0, kNumGates - 1)] * stepBeats;
        const float baseVelocity = static_cast<float>(candidate.velocity) / 127.0f;

        for (int k = 0; k < repeats; ++k)
        {
            const double at = candidate.time + k * sub;
            ScheduledHit hit;
            hit.track = t;
            hit.velocity = k >= 1 ? baseVelocity * kRatchetRepeatGain : baseVelocity;
            hit.pitch = static_cast<float>(step.pitch);

            if (t <= kTrackPerc)
            {
                hit.type = EventType::Trigger;
                queueEvent(hit, at, toBeat, chunkStart, samplesPerBeat);
            }
            else if (isMonoSynth(t))
            {
                noteCounter[ti] = nextId(noteCounter[ti]);
                hit.type = EventType::NoteOn;
                hit.note = noteFor(kSynthBase[t], step.pitch);
                hit.noteId = noteCounter[ti];
                hit.legato = step.slide && k == repeats - 1;
                const double length = hit.legato ? kSlideOverlap * stepBeats : std::min(cap, gateBeats);
                queueEvent(hit, at, toBeat, chunkStart, samplesPerBeat);

                ScheduledHit off;
                off.track = t;
                off.type = EventType::NoteOff;
                off.noteId = hit.noteId;
                off.velocity = 1.0f;
                queueEvent(off, at + length, toBeat, chunkStart, samplesPerBeat);
            }
            else
            {
                chordCounter[ti] = nextChordId(chordCounter[ti]);
                hit.type = EventType::ChordOn;
                hit.note = noteFor(kStabBase, step.pitch);
                hit.chordId = chordCounter[ti];
                queueEvent(hit, at, toBeat, chunkStart, samplesPerBeat);

                ScheduledHit off;
                off.track = t;
                off.type = EventType::ChordOff;
                off.chordId = hit.chordId;
                off.velocity = 1.0f;
                queueEvent(off, at + std::min(cap, gateBeats), toBeat, chunkStart, samplesPerBeat);
            }
        }
    }
}

double Engine::eventOffset(double beat, double chunkStart, double samplesPerBeat) const noexcept
{
    // Counted from the own clock's origin, the sample of a song position is
    // one whole number however the chunks before it were cut; from the chunk
    // start, the rounding of that start could move it by a sample.
    if (ownClockDrives)
        return offsetInChunk(beat, ownClock.originBeats(), samplesPerBeat)
               - static_cast<double>(ownClock.samplesCounted());
    return offsetInChunk(beat, chunkStart, samplesPerBeat);
}

void Engine::queueEvent(const ScheduledHit& hit, double beat, double toBeat, double chunkStart,
                        double samplesPerBeat) noexcept
{
    ScheduledHit timed = hit;
    timed.beat = beat;
    // An event a hair before the window's end whose sample is the next
    // chunk's first waits for that chunk, as it would if a chunk began there.
    const double offset = eventOffset(beat, chunkStart, samplesPerBeat);
    if (beat < toBeat && offset < static_cast<double>(chunkSamples))
    {
        ScheduledHit inChunk = timed;
        inChunk.offset = static_cast<int>(std::clamp(offset, -1.0, static_cast<double>(maxBlock) + 1.0));
        blockQueue.push(inChunk); // a full queue drops it
    }
    else
    {
        pendingQueue.push({ beat, timed });
    }
}
} // namespace kv::dsp
