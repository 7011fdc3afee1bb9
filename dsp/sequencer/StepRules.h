#pragma once

#include "dsp/blocks/Rng.h"

#include <cmath>
#include <cstdint>

// The sequencer's rules for one step, free of engine state: play conditions,
// scale quantisation, integer helpers. Shared by the scheduler and live input.

namespace kv::dsp
{
// Lowest note of each track's synth, added to the key and the step pitch.
inline constexpr int kSynthBase[8] = { 0, 0, 0, 0, 0, 24, 48, 60 };

// Division and remainder rounded towards minus infinity (song positions can be
// negative during a host's pre-roll).
constexpr int64_t floorDiv(int64_t a, int64_t b) noexcept
{
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

constexpr int64_t floorMod(int64_t a, int64_t b) noexcept
{
    return a - floorDiv(a, b) * b;
}

// Whether a step with condition `cond` (0..19) plays in loop `loopsSinceStart`
// (loops counted from the last start, jump or pattern switch). The probability
// conditions take one draw from rng; every other condition leaves it alone.
bool conditionPasses(int cond, int64_t loopsSinceStart, bool fillHeld, Rng& rng) noexcept;

// The nearest note of scale row `scale` of choice::kScaleSteps to the
// semitone offset q, ties going to the lower note; a row outside the table
// leaves q unchanged, as the chromatic row does.
int quantiseToScale(int q, int scale) noexcept;

// Adds one to a running identity with the wrap of a 32-bit counter, free of
// signed overflow.
constexpr int nextId(int id) noexcept
{
    return static_cast<int>(static_cast<uint32_t>(id) + 1u);
}

// Chords played live are named after their MIDI note, kLiveChordIdBase + note.
// The scheduler's running chord ids step over that range, so the off of a
// scheduled chord can never release a held live chord, or the other way round.
inline constexpr uint32_t kLiveChordIdBase = 100000;
inline constexpr uint32_t kLiveChordIdCount = 128;

constexpr int liveChordId(int note) noexcept
{
    return static_cast<int>(kLiveChordIdBase + (static_cast<uint32_t>(note) & (kLiveChordIdCount - 1)));
}

constexpr int nextChordId(int id) noexcept
{
    uint32_t next = static_cast<uint32_t>(id) + 1u;
    if (next >= kLiveChordIdBase && next < kLiveChordIdBase + kLiveChordIdCount)
        next = kLiveChordIdBase + kLiveChordIdCount;
    return static_cast<int>(next);
}
} // namespace kv::dsp

namespace kv::dsp
{
// Sample offset, from the chunk's first sample, of a song position. The slack of
// a millionth of a sample keeps an event that lies exactly on a sample from
// landing one sample early when the beat arithmetic rounds down, so the same
// step lands on the same sample however the chunks fall.
inline double offsetInChunk(double beat, double chunkStart, double samplesPerBeat) noexcept
{
    constexpr double kSlackSamples = 1e-6;
    return std::floor(samplesPerBeat * (beat - chunkStart) + kSlackSamples);
}
} // namespace kv::dsp
