// Live MIDI input and recording: the chunk's MIDI notes play the tracks at
// their sample offsets and, while recording, are written into the pattern
// through the recordings ring that the processor drains.

#include "dsp/Engine.h"
#include "dsp/sequencer/StepRules.h"
#include "model/Choices.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv::dsp
{
namespace
{
constexpr int kDrumChannel = 10;       // General MIDI percussion
constexpr int kMaxHeldNotes = 16;      // per mono-synth stack; later notes sound but are not remembered
constexpr float kReturnVelocity = 0.8f; // a released key glides back to the held one at this velocity
constexpr int kMinPitch = -48;
constexpr int kMaxPitch = 48;
constexpr int kNoteOnGate = 3;         // "1/2", the gate of a freshly recorded step

// MIDI note -> drum track on the percussion channel, -1 where the note plays nothing.
struct DrumMap
{
    std::array<int, 128> track {};

    constexpr DrumMap()
    {
        for (int& t : track)
            t = -1;
        auto put = [this](std::initializer_list<int> notes, int t)
        {
            for (int note : notes)
                track[static_cast<size_t>(note)] = t;
        };
        put({ 35, 36 }, kTrackKick);
        put({ 37, 38, 39, 40 }, kTrackClap);
        put({ 42, 44 }, kTrackHat);
        put({ 46, 49, 51, 52, 53, 55, 57, 59 }, kTrackOpen);
        put({ 41, 43, 45, 47, 48, 50, 54, 56, 58, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 75, 76, 77 },
            kTrackPerc);
    }
};
constexpr DrumMap kDrumMap;

int rateOf(const BankTrack& track) noexcept
{
    return std::clamp(track.rate.load(std::memory_order_relaxed), 0, kNumRates - 1);
}

// The gate whose length in steps lies nearest; ties keep the shorter gate.
int nearestGate(double steps) noexcept
{
    int best = 0;
    double bestDistance = std::abs(steps - kGateSteps[0]);
    for (int g = 1; g < kNumGates; ++g)
    {
        const double distance = std::abs(steps - kGateSteps[g]);
        if (distance < bestDistance)
        {
            best = g;
            bestDistance = distance;
        }
    }
    return best;
}
} // namespace

void Engine::readMidi(const juce::MidiBuffer& midi, const ChunkClock& clock, const PatternBank& bank) noexcept
{
    for (const auto event : midi)
    {
        // Bytes from outside: a note or controller needs its two data bytes,
        // and a data byte with the top bit set is no data byte at all.
        if (event.numBytes < 3 || event.data == nullptr)
            continue;
        const int status = event.data[0];
        const int kind = status & 0xF0;
        if (kind != 0x80 && kind != 0x90 && kind != 0xB0)
            continue;
        const int first = event.data[1];
        const int second = event.data[2];
        if (first > 127 || second > 127)
            continue;

        if (kind == 0xB0)
        {
            // All sound off / all notes off: the synths let go; drums and tails ring on.
            if (first == 120 || first == 123)
                releaseSynthNotes();
            continue;
        }

        const int offset = std::clamp(event.samplePosition, 0, clock.n - 1);
        const double time = clock.start + offset / clock.samplesPerBeat;
        const int channel = (status & 0x0F) + 1;
        const int note = first;
        auto& held = heldTrack[static_cast<size_t>(channel - 1)][static_cast<size_t>(note)];

        int track = -1;
        if (channel == kDrumChannel)
            track = kDrumMap.track[static_cast<size_t>(note)];
        else if (shared.midiMode.load(std::memory_order_acquire) == 1 && channel <= kNumTracks)
            track = channel - 1;
        else
            track = std::clamp(shared.selectedTrack.load(std::memory_order_acquire), 0, kNumTracks - 1);

        if (kind == 0x90 && second > 0)
        {
            if (track < 0)
                continue;
            held = static_cast<uint8_t>(track + 1);
            liveNoteOn(track, channel, note, second, offset, time, clock, bank);
        }
        else
        {
            // The note-off goes where its note-on went, so changing the selected
            // track or the channel mode while a key is down leaves no stuck note.
            if (held != 0)
                track = held - 1;
            held = 0;
            if (track < 0)
                continue;
            liveNoteOff(track, note, offset, time, clock, bank);
        }
    }
}

void Engine::pushLive(ScheduledHit hit, int offset) noexcept
{
    hit.offset = offset;
    hit.live = true;
    hit.beat = std::numeric_limits<double>::infinity(); // after scheduled events on the same sample
    blockQueue.push(hit); // a full queue drops it
}

void Engine::liveNoteOn(int track, int channel, int note, int velocity, int offset, double time,
                        const ChunkClock& clock, const PatternBank& bank) noexcept
{
    const auto ti = static_cast<size_t>(track);
    const float v = static_cast<float>(velocity) / 127.0f;

    ScheduledHit hit;
    hit.track = track;
    hit.velocity = v;
    if (track <= kTrackPerc)
    {
        hit.type = EventType::Trigger;
        hit.pitch = channel == kDrumChannel ? 0.0f : static_cast<float>(std::clamp(note - 60, kMinPitch, kMaxPitch));
    }
    else if (track == kTrackStab)
    {
        hit.type = EventType::ChordOn;
        hit.note = note;
        hit.chordId = liveChordId(note);
    }
    else
    {
        int& count = liveStackCount[ti];
        hit.legato = count > 0;
        if (count < kMaxHeldNotes)
            liveStack[ti][static_cast<size_t>(count++)] = note;
        hit.type = EventType::NoteOn;
        hit.note = note;
    }
    pushLive(hit, offset);

    if (! shared.record.load(std::memory_order_acquire))
        return;

    const int pattern = patternInUse;
    const BankTrack& target = bank.track(pattern, track);
    const int length = std::clamp(target.length.load(std::memory_order_relaxed), 1, kMaxSteps);
    const double stepsPerBeat = kRateStepsPerBeat[rateOf(target)];

    Recording r;
    r.pattern = pattern;
    r.track = track;
    r.velocity = std::clamp(static_cast<int>(std::lround(v * 127.0f)), 1, 127);
    if (track >= kTrackBass)
    {
        const int root = choiceIndex(values, param::grvRoot, choice::kNoteNames);
        r.pitch = std::clamp(note - root - kSynthBase[track], kMinPitch, kMaxPitch);
    }
    else if (channel == kDrumChannel)
        r.pitch = 0;
    else
        r.pitch = note < 12 ? kMinPitch : std::min(note, 108) - 60;
    r.gate = kNoteOnGate;
    r.merge = false;

    double start = -1.0;
    if (clock.playing)
    {
        // The nearest step; when it lies after the note, the note has just been
        // heard live, so the scheduler skips that step on this pass.
        const auto a = static_cast<int64_t>(std::round(time * stepsPerBeat));
        const int64_t k = floorMod(a, length);
        const int64_t s = floorMod(intValue(values, param::track(track, param::shift)), length);
        r.step = static_cast<int>(floorMod(k - s, length));
        if (static_cast<double>(a) / stepsPerBeat > time)
            lastStep[ti] = a;
        start = time;
    }
    else
    {
        // Step input: notes fill the track one step after another.
        const int cursor = shared.recordCursor.load(std::memory_order_acquire);
        r.step = static_cast<int>(floorMod(cursor, length));
        shared.recordCursor.store((r.step + 1) % length, std::memory_order_release);
    }

    const auto ni = static_cast<size_t>(note);
    recStart[ni] = start;
    recStep[ni] = r.step;
    recTrack[ni] = track;
    recPattern[ni] = pattern;
    recordFifo.push(r); // dropped when 255 already wait
}

void Engine::liveNoteOff(int track, int note, int offset, double time, const ChunkClock& clock,
                         const PatternBank& bank) noexcept
{
    if (track <= kTrackPerc)
        return; // drum voices run their own envelopes

    const auto ti = static_cast<size_t>(track);
    ScheduledHit hit;
    hit.track = track;
    if (track == kTrackStab)
    {
        hit.type = EventType::ChordOff;
        hit.chordId = liveChordId(note);
        hit.velocity = 1.0f;
    }
    else
    {
        auto& stack = liveStack[ti];
        int& count = liveStackCount[ti];
        const auto end = std::remove(stack.begin(), stack.begin() + count, note);
        count = static_cast<int>(end - stack.begin());
        if (count > 0)
        {
            hit.type = EventType::NoteOn;
            hit.note = stack[static_cast<size_t>(count - 1)];
            hit.velocity = kReturnVelocity;
            hit.legato = true;
        }
        else
        {
            hit.type = EventType::NoteOff;
            hit.velocity = 1.0f;
        }
    }
    pushLive(hit, offset);

    const auto ni = static_cast<size_t>(note);
    if (! shared.record.load(std::memory_order_acquire) || recTrack[ni] != track || ! clock.playing
        || recStart[ni] < 0.0)
        return;

    const int pattern = PatternBank::clampPattern(recPattern[ni]);
    const double stepsPerBeat = kRateStepsPerBeat[rateOf(bank.track(pattern, track))];

    Recording r;
    r.pattern = pattern;
    r.track = track;
    r.step = recStep[ni];
    r.velocity = 100;
    r.pitch = 0;
    r.gate = nearestGate((time - recStart[ni]) * stepsPerBeat);
    r.merge = true;
    recordFifo.push(r);
}
} // namespace kv::dsp
