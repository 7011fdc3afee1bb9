#pragma once

#include "model/Params.h"
#include "model/Vocabulary.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>

namespace kv
{
// The parameter values of one audio block, plain units, catalogue order.
struct Snapshot
{
    std::array<float, kNumParams> values {};
};
} // namespace kv

namespace kv::dsp
{
// The host's transport as the audio callback reads it.
struct HostInfo
{
    double bpm = 120.0;  // 120 when the host gives none
    double ppq = 0.0;    // position in quarter notes
    bool playing = false;
    bool hasTempo = false;
};

// The block of atomics through which the processor, the controller surface and
// the editor talk to the engine. Requests are written by those threads and
// read by the engine with acquire loads (once-only requests with an exchange);
// the published values are the engine's, stored relaxed, read anywhere.
struct EngineShared
{
    // Requests
    std::atomic<bool> playRequest { false };   // the engine's own transport should run
    std::atomic<bool> followHost { true };     // the host's transport may drive the engine
    std::atomic<int> selectedTrack { 0 };      // 0..7, the track live MIDI plays
    std::atomic<int> currentPattern { 0 };     // 0..15, the selected pattern
    std::atomic<int> queuedPattern { -1 };     // pattern to take at the next boundary, -1 none
    std::atomic<bool> fill { false };          // FILL held
    std::atomic<bool> strobeHold { false };    // strobe held
    std::atomic<bool> record { false };        // recording or step input on
    std::atomic<bool> panicRequest { false };  // silence every voice and effect, taken once
    std::atomic<int> midiMode { 0 };           // 1: MIDI channels 1..8 address tracks 1..8
    std::atomic<int> recordCursor { 0 };       // step-input position while stopped
    std::atomic<bool> rewindRequest { false }; // restart the own clock at 0, taken once

    // Published by the engine
    std::atomic<bool> playing { false };
    std::atomic<double> positionBeats { 0.0 };
    std::atomic<float> tempo { 128.0f };
    std::array<std::atomic<int>, kNumTracks> playhead {};   // -1 after prepare: stopped
    std::array<std::atomic<float>, kNumTracks> trackPeak {};
    std::array<std::atomic<int>, kNumTracks> hitCount {};   // events started per track, only grows
    std::atomic<float> peakLeft { 0.0f };
    std::atomic<float> peakRight { 0.0f };
    std::atomic<float> limiterReduction { 0.0f }; // 1 - limiter gain
    std::atomic<float> duckLevel { 0.0f };
    std::atomic<float> strobeLevel { 0.0f };
    std::atomic<int> playingPattern { 0 };
    std::atomic<bool> hostPlaying { false };
    // Audio blocks processed (wrapping): the displays tell from it whether
    // the audio callback runs, and so whether the tempo above is current.
    std::atomic<uint32_t> blocks { 0 };
};

// Chooses pattern `pattern` (0..15) from any of the controls (controller
// pot, pattern slots, display 13, the arrow keys). While the engine plays it
// takes the pattern at its next boundary, and choosing the pattern playing
// calls a queued change off; stopped, it switches at once. Any thread but
// the audio thread.
inline void choosePattern(EngineShared& shared, int pattern) noexcept
{
    if (shared.playing.load())
    {
        const int current = std::clamp(shared.currentPattern.load(), 0, kNumPatterns - 1);
        shared.queuedPattern = pattern == current ? -1 : pattern;
        return;
    }
    shared.queuedPattern = -1;
    shared.currentPattern = pattern;
}
} // namespace kv::dsp
