#pragma once

#include "dsp/EngineShared.h"
#include "dsp/blocks/Filters.h"
#include "dsp/blocks/Reverb.h"
#include "dsp/blocks/Saturation.h"

#include <algorithm>
#include <array>
#include <vector>

namespace kv::dsp
{
// The kick's dark room: a tempo-synced pre-delay, two allpasses and a four-line
// feedback network with a low-pass in every loop, ducked by the kick's own
// envelope so the room swells between hits.
class Rumble
{
public:
    static constexpr int kIdle = 1 << 20; // silence counter of a layer that has gone quiet

    // Message thread: sizes every line for the rate and clears them.
    void prepare(float sampleRate);
    // Audio thread: zeroes the lines and states, keeps their sizes.
    void reset() noexcept;

    // Adds m samples of room into out, fed by the kick's output and envelope.
    void process(const float* kickOut, const float* kickEnv, float* out, int m, const Snapshot& s,
                 double tempo) noexcept;

    // Samples since the layer last sounded (kIdle once silent for good).
    int silence() const noexcept { return silenceCount; }

    // Silent for a second beyond its pre-delay: a kick still travelling through
    // a long pre-delay keeps the room running until it has come out.
    bool isIdle() const noexcept
    {
        return silenceCount >= std::min(static_cast<int>(sampleRate) + delaySamples, kIdle);
    }

    int roomLength(int j) const noexcept { return static_cast<int>(room[static_cast<size_t>(j)].size()); }
    int allpassLength(int j) const noexcept { return static_cast<int>(allpass[static_cast<size_t>(j)].line.size()); }
    int preDelayMask() const noexcept { return mask; }

private:
    // What the room works out from its decay, tone and drive, kept until
    // they change: a pow per line, a tan and a tanh per call cost more than a
    // sample of the room.
    struct Coefficients
    {
        float decay = -1.0f; // the values they were worked out for; -1: none yet
        float tone = -1.0f;
        float driveAmount = -1.0f;
        std::array<float, 4> feedback {};
        float toneG = 0.0f, toneA1 = 0.0f, toneGA1 = 0.0f, toneB1 = 0.0f, toneGB1 = 0.0f;
        DriveLaw drive;
    };
    void updateCoefficients(float decay, float tone, float drive) noexcept;

    float sampleRate = 48000.0f;
    // Fixed by the rate.
    float dampG = 0.0f, highG = 0.0f, release = 0.0f;
    Coefficients coefficients;
    std::vector<float> preDelay;
    int mask = 0;
    int writeIndex = 0;
    std::array<std::vector<float>, 4> room;
    std::array<int, 4> roomIndex {};
    // The OnePole recurrence of each line's damping, run four lines to a lane.
    alignas(16) std::array<float, 4> damping {};
    std::array<Allpass, 2> allpass;
    Svf toneA, toneB;
    OnePole highPass;
    float follower = 0.0f;
    AdaaTanh saturation;
    int silenceCount = kIdle;
    int delaySamples = 0; // pre-delay of the last chunk processed
};
} // namespace kv::dsp
