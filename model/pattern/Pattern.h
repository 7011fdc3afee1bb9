#pragma once

#include "model/Vocabulary.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>

// The sequencer's data. Every part of the system stores steps as packed 64-bit
// step words; the unpacked Step exists to read or change one field.

namespace kv
{
// Bit layout of the step word; bits 36..63 are written as zero and ignored.
namespace stepword
{
inline constexpr int kVelocityShift = 1;
inline constexpr int kPitchShift = 8;
inline constexpr int kSlideShift = 16;
inline constexpr int kCondShift = 17;
inline constexpr int kRatchetShift = 22;
inline constexpr int kNudgeShift = 25;
inline constexpr int kGateShift = 32;

inline constexpr int kPitchBias = 128;
inline constexpr int kNudgeBias = 64;

constexpr int field(uint64_t word, int shift, uint64_t mask) noexcept
{
    return static_cast<int>((word >> shift) & mask);
}
} // namespace stepword

// One unpacked step.
struct Step
{
    bool on = false;
    int velocity = 100; // 1..127
    int pitch = 0;      // -48..48 semitones; on the synthesiser tracks relative to the base note
    bool slide = false; // glide into this step
    int cond = 0;       // 0..19, index into kCondNames
    int ratchet = 1;    // 1..8 hits within the step
    int nudge = 0;      // -24..24, in 48ths of a step
    int gate = 3;       // 0..15, index into kGateNames / kGateSteps

    // The step word, every field clamped into its range first.
    uint64_t pack() const noexcept;

    // Overwrites this step from any word; stored values outside a field's range read as its nearest end.
    // Inline, so a reader that needs only some fields (the scheduler, every
    // step of every chunk) decodes only those.
    void unpack(uint64_t word) noexcept
    {
        using namespace stepword;
        on = (word & 1u) != 0;
        velocity = std::max(1, field(word, kVelocityShift, 0x7F));
        pitch = std::clamp(field(word, kPitchShift, 0xFF), 80, 176) - kPitchBias;
        slide = field(word, kSlideShift, 1) != 0;
        cond = std::min(field(word, kCondShift, 0x1F), kNumConditions - 1);
        ratchet = field(word, kRatchetShift, 0x7) + 1;
        nudge = std::clamp(field(word, kNudgeShift, 0x7F), 40, 88) - kNudgeBias;
        gate = field(word, kGateShift, 0xF);
    }

    static Step fromWord(uint64_t word) noexcept
    {
        Step step;
        step.unpack(word);
        return step;
    }
};

// The word of an empty step, 0x3800080C8. Empty steps are always this word, never 0.
uint64_t defaultStepWord() noexcept;

inline bool stepIsOn(uint64_t word) noexcept
{
    return (word & 1u) != 0;
}

struct TrackData
{
    std::array<uint64_t, kMaxSteps> steps; // all 64 kept whatever the length
    int length = 16;                       // 1..64 steps played
    int rate = 2;                          // 0..5, index into kRateNames

    TrackData() noexcept { steps.fill(defaultStepWord()); }

    bool operator==(const TrackData&) const = default;
};

struct PatternData
{
    std::array<TrackData, kNumTracks> tracks;
    juce::String name;

    // True when some track has an on-step among its first `length` steps.
    bool hasNotes() const noexcept;

    bool operator==(const PatternData&) const = default;
};

// The first 16 characters of a pattern name, counting a UTF-8 sequence as one character.
juce::String cutPatternName(const juce::String& name);

inline constexpr int kMaxPatternNameLength = 16;

// One track of the bank: every field a single atomic, read without a lock.
struct BankTrack
{
    std::array<std::atomic<uint64_t>, kMaxSteps> steps;
    std::atomic<int> length { 16 };
    std::atomic<int> rate { 2 };

    BankTrack() noexcept
    {
        for (auto& word : steps)
            word.store(defaultStepWord(), std::memory_order_relaxed);
    }
};

// The live patterns the engine plays. Readers (audio thread, surface thread,
// editor) load each step word, length and rate with one relaxed load and may
// see a track half rewritten; no word is ever torn. Writers are the message
// thread and the thread that delivers controller input. `revision` grows by
// one for every track or name stored, after the store, with release order;
// pollers read it with acquire so the words they then read are the new ones.
class PatternBank
{
public:
    PatternBank() = default;
    PatternBank(const PatternBank&) = delete;
    PatternBank& operator=(const PatternBank&) = delete;

    TrackData copyTrack(int pattern, int track) const noexcept;
    void setTrack(int pattern, int track, const TrackData& data) noexcept;
    PatternData copyPattern(int pattern) const;
    void setPattern(int pattern, const PatternData& data);
    void setName(int pattern, const juce::String& name);
    // The name as stored (cut to its 16 characters), read under the name lock.
    juce::String nameOf(int pattern) const;
    bool hasNotes(int pattern) const noexcept;
    void clearAll();

    // Direct lock-free access for readers; indices are clamped.
    const BankTrack& track(int pattern, int track) const noexcept
    {
        return tracks[static_cast<size_t>(clampPattern(pattern))][static_cast<size_t>(clampTrack(track))];
    }

    int currentRevision() const noexcept { return revision.load(std::memory_order_acquire); }

    static int clampPattern(int pattern) noexcept { return std::clamp(pattern, 0, kNumPatterns - 1); }
    static int clampTrack(int track) noexcept { return std::clamp(track, 0, kNumTracks - 1); }

    std::array<std::array<BankTrack, kNumTracks>, kNumPatterns> tracks;
    juce::SpinLock nameLock;
    std::array<juce::String, kNumPatterns> names;
    std::atomic<int> revision { 0 };

private:
    void bumpRevision() noexcept { revision.fetch_add(1, std::memory_order_release); }
};
} // namespace kv
