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
    const F4 fb { feedback[0], feedback[1], feedback[2], feedback[3] };
    const float toneA1 = Svf::a1For(toneG, 1.3f), toneGA1 = toneG * toneA1;
    const float toneB1 = Svf::a1For(toneG, 0.75f), toneGB1 = toneG * toneB1;
    // The states as locals over the call: stores to out (or the lines) could
    // alias members, which would send every recurrence through memory.
    Svf toneALocal = toneA, toneBLocal = toneB;
    OnePole highLocal = highPass;
    float followerLocal = follower;
    F4 damp = lanes::load(damping.data());
    int w = writeIndex;
    float* const pre = preDelay.data();

    // In chunks of up to 64, each in two passes: the network, then the tone
    // filters, the drive, the high-pass and the duck. Every sample gets the operations of a sample-by-sample loop
    // in the same order, so the bits do not depend on where chunks begin.
    constexpr int kChunk = 64;
    for (int c0 = 0; c0 < m; c0 += kChunk)
    {
        const int chunk = std::min(kChunk, m - c0);
        alignas(16) float wet[kChunk];
        // Every allpass and room line is longer than four samples, so a group
        // reads its slots before it writes them.
        for (int k0 = 0; k0 < chunk; k0 += lanes::kWidth)
        {
            const int g = std::min(lanes::kWidth, chunk - k0);
            alignas(16) float in[4] {};
            for (int j = 0; j < g; ++j)
            {
                float x = amount * kickOut[c0 + k0 + j];
                pre[w] = x;
                if (delay > 0)
                    x = pre[(w - delay) & mask];
                w = (w + 1) & mask;
                in[j] = x;
            }
            const F4 a =
                allpass[1].process4(allpass[0].process4(lanes::load(in), kAllpassGain, g), kAllpassGain, g);

            // Each line's slots for the group, four samples of one line to a lane.
            F4 l[4];
            for (size_t j = 0; j < 4; ++j)
            {
                const float* line = room[j].data();
                const int at = roomIndex[j];
                if (g == lanes::kWidth && at + lanes::kWidth <= length[j])
                {
                    l[j] = lanes::load(line + at);
                }
                else
                {
                    l[j] = F4 {};
                    for (int k = 0; k < g; ++k)
                        l[j][k] = line[(at + k) % length[j]];
                }
            }
            lanes::store(wet + k0, kWetGain * (l[0] + l[1] + l[2] + l[3]));

            // The Hadamard mix across the lines, a sample to a lane: the
            // butterflies of hadamardMix<4>, operation for operation.
            const F4 sum01 = l[0] + l[1], diff01 = l[0] - l[1];
            const F4 sum23 = l[2] + l[3], diff23 = l[2] - l[3];
            F4 h0 = (sum01 + sum23) * 0.5f, h1 = (diff01 + diff23) * 0.5f;
            F4 h2 = (sum01 - sum23) * 0.5f, h3 = (diff01 - diff23) * 0.5f;
            // Damped a sample at a time, four lines to a lane. The one-pole:
            // v = G (x - s); y = s + v; s = y + v.
            lanes::transpose(h0, h1, h2, h3);
            F4* bySample[4] = { &h0, &h1, &h2, &h3 };
            for (int k = 0; k < g; ++k)
            {
                const F4 v = dampG * (*bySample[k] - damp);
                const F4 y = damp + v;
                damp = y + v;
                *bySample[k] = y;
            }
            lanes::transpose(h0, h1, h2, h3);
            const F4 half = 0.5f * a;
            const F4 back[4] = { half + fb[0] * h0, half + fb[1] * h1, half + fb[2] * h2, half + fb[3] * h3 };
            for (size_t j = 0; j < 4; ++j)
            {
                float* line = room[j].data();
                int at = roomIndex[j];
                if (g == lanes::kWidth && at + lanes::kWidth <= length[j])
                {
                    lanes::store(line + at, back[j]);
                    at += lanes::kWidth;
                }
                else
                {
                    for (int k = 0; k < g; ++k)
                    {
                        line[at] = back[j][k];
                        if (++at >= length[j])
                            at = 0;
                    }
                }
                roomIndex[j] = at >= length[j] ? 0 : at;
            }
        }

        // Then the rest four samples at a time, so that the tone filters of
        // one group overlap the high-pass and duck of the one before.
        const float* env = kickEnv + c0;
        float* o = out + c0;
        for (int k0 = 0; k0 < chunk; k0 += lanes::kWidth)
        {
            const int g = std::min(lanes::kWidth, chunk - k0);
            float* toned = wet + k0;
            for (int k = 0; k < g; ++k)
                toned[k] = toneBLocal.lowpassWith(toneALocal.lowpassWith(toned[k], toneG, toneA1, toneGA1), toneG,
                                                  toneB1, toneGB1);
            if (drive.on)
                saturation.processRun(toned, g, drive.gain, drive.makeUp);
            for (int k = 0; k < g; ++k)
            {
                float y = toned[k];
                y -= highLocal.lowpass(y, highG);

                followerLocal = std::max(env[k0 + k], followerLocal * release);
                y *= 1.0f - duck * std::min(1.4f * followerLocal, 1.0f);

                o[k0 + k] += y;
                peak = std::max(peak, std::abs(y));
            }
        }
    }
    toneA = toneALocal;
    toneB = toneBLocal;
    highPass = highLocal;
    follower = followerLocal;
    lanes::store(damping.data(), damp);
    writeIndex = w;

    if (kickPresent || peak > 1e-5f)
        silenceCount = 0;
    else
        silenceCount = std::min(silenceCount + m, kIdle);
}
} // namespace kv::dsp
