#pragma once

#include "dsp/EngineShared.h"
#include "dsp/blocks/Filters.h"
#include "dsp/blocks/Saturation.h"
#include "dsp/blocks/WakeGrid.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kv::dsp
{
// Tempo-synced stereo tape delay: the time is a note division that glides when
// it changes, wobbled by wow and flutter; the repeats pass a low-cut, a tone
// low-pass and optional drive, and every sample written to tape is softly
// limited so any feedback stays bounded. Three routings: STEREO, PING-PONG
// (input on the left, repeats alternating sides) and DUB (darker, driven,
// wobblier, the right side 9 ms late).
class Echo
{
public:
    static constexpr int kIdle = 1 << 20; // silence counter of an echo that has gone quiet

    enum Mode
    {
        Stereo = 0,
        PingPong = 1,
        Dub = 2
    };

    // Message thread: lines of the smallest power of two not below 4.2 s, cleared.
    void prepare(float sampleRate);
    // Audio thread: clears the tape and every state but the wow and flutter phases.
    void reset() noexcept;

    // Audio thread: reads n samples of the sends; adds the repeats into the
    // returns and, scaled by the Halle feed, into the Halle's sends. Skipped
    // (no state change) without input once idle. tempo in BPM.
    void process(const float* sendLeft, const float* sendRight, float* returnLeft, float* returnRight,
                 float* halleLeft, float* halleRight, int n, const Snapshot& s, double tempo) noexcept;

    int silence() const noexcept { return quiet.samples; }
    // Silent for a second beyond the longest trip along the tape: a repeat of
    // a long delay is still on its way while the output is quiet. Silence is
    // counted in whole cells of the echo's own clock, so the echo falls idle
    // on the same sample whatever the block size.
    bool isIdle() const noexcept { return quiet.samples >= static_cast<int>(sampleRate) + reach; }

    int lineSize() const noexcept { return size; }
    // The longest delay the time may ask for, in samples: the line less the room
    // that wow, flutter and the DUB offset may add on top.
    int longestDelay() const noexcept { return longest; }
    // The gliding delay in samples (-1 before the first processed block).
    double delay() const noexcept { return smoothedDelay; }

private:
    struct Settings;

    // n samples from the given sends into the given returns; returns the
    // loudest output sample (|left| + |right|).
    float render(const Settings& set, const float* sendLeft, const float* sendRight, float* returnLeft,
                 float* returnRight, float* halleLeft, float* halleRight, int n) noexcept;
    template <bool Drive>
    float renderWith(const Settings& set, const float* sendLeft, const float* sendRight, float* returnLeft,
                     float* returnRight, float* halleLeft, float* halleRight, int n) noexcept;

    float sampleRate = 48000.0f;
    std::vector<float> left, right;
    int size = 0;
    int mask = 0;
    int longest = 16;
    int writeIndex = 0;
    // In double: at delays of seconds a float glide stalls samples short of its
    // target, and a float read position is only good to 1/64 of a sample.
    double smoothedDelay = -1.0;
    float wowPhase = 0.0f;     // radians
    float flutterPhase = 0.0f; // radians
    std::array<OnePole, 2> tone {};
    std::array<OnePole, 2> lowCut {};
    std::array<AdaaTanh, 2> saturation {};
    CellSilence quiet { kIdle, false }; // counted at the end of each cell
    int reach = 0;                      // samples from writing to the latest read of the last cell
    int cellReach = 0;                  // the same so far in the current cell
    WakeGrid grid;                      // where an idle echo wakes and its cells end
    CellSends asleep;                   // the sends of the current cell while idle
};
} // namespace kv::dsp
