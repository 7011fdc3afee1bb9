#include "dsp/Rumble.h"

#include "dsp/SnapshotValues.h"
#include "dsp/blocks/Coefficients.h"
#include "model/Choices.h"

#include <algorithm>
#include <cmath>

namespace kv::dsp
{
namespace
{
// Mutually prime-ish room line lengths and the two allpasses, in seconds.
constexpr float kRoomSeconds[4] = { 0.0317f, 0.0379f, 0.0443f, 0.0531f };
constexpr float kAllpassSeconds[2] = { 0.0047f, 0.0063f };
constexpr float kAllpassGain = 0.6f;
constexpr float kWetGain = 0.19f;
constexpr float kDampingHz = 900.0f;
constexpr float kHighPassHz = 28.0f;
constexpr float kFollowerRelease = 0.07f; // seconds
constexpr float kPreDelaySeconds = 1.1f;   // room for a quarter note down to about 55 BPM

int smallestPowerOfTwoAtLeast(int n)
{
    int size = 1;
    while (size < n)
        size <<= 1;
    return size;
}
} // namespace

void Rumble::prepare(float rate)
{
    sampleRate = rate;
    const int size = smallestPowerOfTwoAtLeast(static_cast<int>(kPreDelaySeconds * rate) + 4);
    preDelay.assign(static_cast<size_t>(size), 0.0f);
    mask = size - 1;
    for (size_t j = 0; j < 4; ++j)
        room[j].assign(static_cast<size_t>(std::max(static_cast<int>(rate * kRoomSeconds[j]), 8)), 0.0f);
    for (size_t j = 0; j < 2; ++j)
        allpass[j].prepare(static_cast<int>(rate * kAllpassSeconds[j]), 4);
    reset();
}

void Rumble::reset() noexcept
{
    std::fill(preDelay.begin(), preDelay.end(), 0.0f);
    writeIndex = 0;
    for (auto& line : room)
        std::fill(line.begin(), line.end(), 0.0f);
    roomIndex.fill(0);
    for (auto& d : damping)
        d.reset();
    for (auto& a : allpass)
        a.reset();
    toneA.reset();
    toneB.reset();
    highPass.reset();
    follower = 0.0f;
    saturation.reset();
    silenceCount = kIdle;
    delaySamples = 0;
}

void Rumble::process(const float* kickOut, const float* kickEnv, float* out, int m, const Snapshot& s,
                     double tempo) noexcept
{
    const float r = sampleRate;
    const float amount = value(s, param::rumAmount);
    bool kickPresent = false;
    if (amount > 0.0005f)
        for (int i = 0; i < m && ! kickPresent; ++i)
            kickPresent = std::abs(kickOut[i]) > 1e-6f;
    if (! kickPresent && isIdle())
        return;

    const float decay = value(s, param::rumDecay);
    std::array<float, 4> feedback {};
    std::array<int, 4> length {};
    for (size_t j = 0; j < 4; ++j)
    {
        length[j] = static_cast<int>(room[j].size());
        feedback[j] = std::pow(10.0f, -3.0f * static_cast<float>(length[j]) / (decay * r));
    }
    const float dampG = OnePole::gain(std::tan(kPi * std::min(0.49f * r, kDampingHz) / r));
    const float toneG = prewarp(value(s, param::rumTone), r, 5.0f, 0.48f);
    const float highG = OnePole::gain(std::tan(kPi * std::min(0.49f * r, kHighPassHz) / r));
    const float release = std::exp(-1.0f / (r * kFollowerRelease));
    const int delayChoice = intValue(s, param::rumDelay);
    int delay = 0;
    if (delayChoice >= 1)
    {
        const double beats = choice::kRumbleDelayBeats[std::min(delayChoice, 5)];
        delay = std::min(static_cast<int>(beats * 60.0 / std::max(tempo, 30.0) * r), mask - 1);
    }
    delaySamples = delay;
    DriveLaw drive;
    drive.set(value(s, param::rumDrive));
    const float duck = value(s, param::rumDuck);

    float peak = 0.0f;
    for (int i = 0; i < m; ++i)
    {
        float x = amount * kickOut[i];
        preDelay[static_cast<size_t>(writeIndex)] = x;
        if (delay > 0)
            x = preDelay[static_cast<size_t>((writeIndex - delay) & mask)];
        writeIndex = (writeIndex + 1) & mask;

        const float a = allpass[1].process(allpass[0].process(x, kAllpassGain), kAllpassGain);

        float lines[4];
        for (size_t j = 0; j < 4; ++j)
            lines[j] = room[j][static_cast<size_t>(roomIndex[j])];
        float mixed[4] = { lines[0], lines[1], lines[2], lines[3] };
        hadamardMix<4>(mixed);
        for (size_t j = 0; j < 4; ++j)
        {
            room[j][static_cast<size_t>(roomIndex[j])] = 0.5f * a + feedback[j] * damping[j].lowpass(mixed[j], dampG);
            if (++roomIndex[j] >= length[j])
                roomIndex[j] = 0;
        }

        float y = kWetGain * (lines[0] + lines[1] + lines[2] + lines[3]);
        y = toneA.lowpass(y, toneG, 1.3f);
        y = toneB.lowpass(y, toneG, 0.75f);
        if (drive.on)
            y = drive.process(y, saturation);
        y -= highPass.lowpass(y, highG);

        follower = std::max(kickEnv[i], follower * release);
        y *= 1.0f - duck * std::min(1.4f * follower, 1.0f);

        out[i] += y;
        peak = std::max(peak, std::abs(y));
    }

    if (kickPresent || peak > 1e-5f)
        silenceCount = 0;
    else
        silenceCount = std::min(silenceCount + m, kIdle);
}
} // namespace kv::dsp
