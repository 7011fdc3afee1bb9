#include "dsp/Rumble.h"

#include "dsp/SnapshotValues.h"
#include "dsp/blocks/Coefficients.h"
#include "dsp/blocks/Dispatch.h"
#include "dsp/blocks/Lanes.h"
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
    damping.fill(0.0f);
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

KV_WIDE_DISPATCH
void Rumble::process(const float* kickOut, const float* kickEnv, float* out, int m, const Snapshot& s,
                     double tempo) noexcept
{
    const float r = sampleRate;
    const float amount = value(s, param::rumAmount);
    int first = m;
    if (amount > 0.0005f)
    {
        first = 0;
        while (first < m && std::abs(kickOut[first]) <= 1e-6f)
            ++first;
    }
    const bool kickPresent = first < m;
    if (! kickPresent && isIdle())
        return;
    // An idle room wakes on the first sample of the kick, not at the start of
    // the block, so it sounds the same wherever blocks begin.
    if (isIdle())
    {
        kickOut += first;
        kickEnv += first;
        out += first;
        m -= first;
    }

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
    using lanes::F4;
    alignas(16) std::array<float, 4> fb = feedback;
    // Four samples at a time: every allpass and room line is longer than
    // that, so a group reads its slots before it writes them and gives the
    // bits a sample at a time would.
    for (int k0 = 0; k0 < m; k0 += lanes::kWidth)
    {
        const int g = std::min(lanes::kWidth, m - k0);
        alignas(16) float in[4] {};
        for (int j = 0; j < g; ++j)
        {
            float x = amount * kickOut[k0 + j];
            preDelay[static_cast<size_t>(writeIndex)] = x;
            if (delay > 0)
                x = preDelay[static_cast<size_t>((writeIndex - delay) & mask)];
            writeIndex = (writeIndex + 1) & mask;
            in[j] = x;
        }
        const F4 a = allpass[1].process4(allpass[0].process4(lanes::load(in), kAllpassGain, g), kAllpassGain, g);

        // Each line's slots for the group, four samples of one line to a lane.
        std::array<F4, 4> lines {};
        for (size_t j = 0; j < 4; ++j)
        {
            const float* line = room[j].data();
            const int at = roomIndex[j];
            if (g == lanes::kWidth && at + lanes::kWidth <= length[j])
                lines[j] = lanes::load(line + at);
            else
                for (int k = 0; k < g; ++k)
                    lines[j][k] = line[(at + k) % length[j]];
        }
        const F4 wet = kWetGain * (lines[0] + lines[1] + lines[2] + lines[3]);

        // Mix, damp and feed back a sample at a time, four lines to a lane.
        std::array<F4, 4> bySample = lines;
        lanes::transpose(bySample[0], bySample[1], bySample[2], bySample[3]);
        for (int k = 0; k < g; ++k)
        {
            alignas(16) float mixed[4];
            lanes::store(mixed, bySample[static_cast<size_t>(k)]);
            hadamardMix<4>(mixed);
            // The damping one-pole: v = G (x - s); y = s + v; s = y + v.
            const F4 state = lanes::load(damping.data());
            const F4 v = dampG * (lanes::load(mixed) - state);
            const F4 y = state + v;
            lanes::store(damping.data(), y + v);
            bySample[static_cast<size_t>(k)] = 0.5f * a[k] + lanes::load(fb.data()) * y;
        }
        lanes::transpose(bySample[0], bySample[1], bySample[2], bySample[3]);
        for (size_t j = 0; j < 4; ++j)
        {
            float* line = room[j].data();
            int at = roomIndex[j];
            if (g == lanes::kWidth && at + lanes::kWidth <= length[j])
            {
                lanes::store(line + at, bySample[j]);
                at += lanes::kWidth;
            }
            else
            {
                for (int k = 0; k < g; ++k)
                {
                    line[at] = bySample[j][k];
                    if (++at >= length[j])
                        at = 0;
                }
            }
            roomIndex[j] = at >= length[j] ? 0 : at;
        }

        alignas(16) float toned[4] {};
        for (int k = 0; k < g; ++k)
            toned[k] = toneB.lowpass(toneA.lowpass(wet[k], toneG, 1.3f), toneG, 0.75f);
        if (drive.on)
            saturation.processRun(toned, g, drive.gain, drive.makeUp);
        for (int k = 0; k < g; ++k)
        {
            float y = toned[k];
            y -= highPass.lowpass(y, highG);

            follower = std::max(kickEnv[k0 + k], follower * release);
            y *= 1.0f - duck * std::min(1.4f * follower, 1.0f);

            out[k0 + k] += y;
            peak = std::max(peak, std::abs(y));
        }
    }

    if (kickPresent || peak > 1e-5f)
        silenceCount = 0;
    else
        silenceCount = std::min(silenceCount + m, kIdle);
}
} // namespace kv::dsp
