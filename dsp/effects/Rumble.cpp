#include "dsp/effects/Rumble.h"

#include "dsp/SnapshotValues.h"
#include "dsp/blocks/Coefficients.h"
#include "dsp/blocks/Dispatch.h"
#include "dsp/blocks/Lanes.h"
#include "model/Choices.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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

// n values of a ring of `size` floats from index `at` (at most one turn), and back.
void readRing(float* to, const float* ring, int size, int at, int n) noexcept
{
    const int first = std::min(n, size - at);
    std::copy_n(ring + at, first, to);
    std::copy_n(ring, n - first, to + first);
}

void writeRing(float* ring, int size, int at, const float* from, int n) noexcept
{
    const int first = std::min(n, size - at);
    std::copy_n(from, first, ring + at);
    std::copy_n(from + first, n - first, ring);
}

// fn(k0, g) for the groups of four in n samples, g samples from k0 each:
// the whole groups with g the constant four, so their loads and stores need
// no test of the length, then what is left.
template <typename Fn>
inline void inGroups(int n, Fn&& fn) noexcept
{
    int k0 = 0;
    for (; k0 + lanes::kWidth <= n; k0 += lanes::kWidth)
        fn(k0, lanes::kWidth);
    if (k0 < n)
        fn(k0, n - k0);
}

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
    dampG = OnePole::gain(std::tan(kPi * std::min(0.49f * rate, kDampingHz) / rate));
    highG = OnePole::gain(std::tan(kPi * std::min(0.49f * rate, kHighPassHz) / rate));
    release = std::exp(-1.0f / (rate * kFollowerRelease));
    coefficients = {};
    reset();
}

void Rumble::updateCoefficients(float decay, float tone, float drive) noexcept
{
    Coefficients& c = coefficients;
    if (decay != c.decay)
    {
        c.decay = decay;
        for (size_t j = 0; j < 4; ++j)
            c.feedback[j] = std::pow(10.0f, -3.0f * static_cast<float>(room[j].size()) / (decay * sampleRate));
    }
    if (tone != c.tone)
    {
        c.tone = tone;
        c.toneG = prewarp(tone, sampleRate, 5.0f, 0.48f);
        c.toneA1 = Svf::a1For(c.toneG, 1.3f);
        c.toneGA1 = c.toneG * c.toneA1;
        c.toneB1 = Svf::a1For(c.toneG, 0.75f);
        c.toneGB1 = c.toneG * c.toneB1;
    }
    if (drive != c.driveAmount)
    {
        c.driveAmount = drive;
        c.drive.set(drive);
    }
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
    // Where the kick first reaches the room (n: nowhere in x[0..n)).
    const auto firstKick = [amount](const float* x, int n)
    {
        int first = n;
        if (amount > 0.0005f)
        {
            first = 0;
            while (first < n && std::abs(x[first]) <= 1e-6f)
                ++first;
        }
        return first;
    };
    // An idle room wakes on the first sample of the kick, not at the start of
    // the block, so it sounds the same wherever blocks begin. A running one
    // asks only at the end whether the kick sounded, and only if its own
    // output was quiet.
    bool kickPresent = false;
    if (isIdle())
    {
        const int first = firstKick(kickOut, m);
        if (first == m)
            return;
        kickPresent = true;
        kickOut += first;
        kickEnv += first;
        out += first;
        m -= first;
    }

    updateCoefficients(value(s, param::rumDecay), value(s, param::rumTone), value(s, param::rumDrive));
    const Coefficients& c = coefficients;
    std::array<int, 4> length {};
    for (size_t j = 0; j < 4; ++j)
        length[j] = static_cast<int>(room[j].size());
    const float toneG = c.toneG, toneA1 = c.toneA1, toneGA1 = c.toneGA1, toneB1 = c.toneB1, toneGB1 = c.toneGB1;
    const int delayChoice = intValue(s, param::rumDelay);
    int delay = 0;
    if (delayChoice >= 1)
    {
        const double beats = choice::kRumbleDelayBeats[choiceIndex(s, param::rumDelay, choice::kRumbleDelayBeats)];
        delay = std::min(static_cast<int>(beats * 60.0 / std::max(tempo, 30.0) * r), mask - 1);
    }
    delaySamples = delay;
    const DriveLaw drive = c.drive;
    const float duck = value(s, param::rumDuck);

    float peak = 0.0f;
    using lanes::F4;
    F4 peaks {}; // the peak four lanes wide, for whole groups
    const F4 fb = lanes::load(c.feedback.data());
    const float dampGain = dampG, highGain = highG, releaseMul = release;
    // The states as locals over the call: stores to out (or the lines) could
    // alias members, which would send every recurrence through memory.
    Svf toneALocal = toneA, toneBLocal = toneB;
    OnePole highLocal = highPass;
    float followerLocal = follower;
    F4 damp = lanes::load(damping.data());
    int w = writeIndex;
    float* const pre = preDelay.data();

    // In chunks of up to 64, each in passes: the network; the tone filters,
    // the drive, the high-pass and the follower; the duck. Every sample gets the
    // operations of a sample-by-sample loop in the same order, so the bits do
    // not depend on where chunks begin. A chunk is never longer than the
    // shortest room line, so it reads every slot of its stretch of a line
    // before it writes any.
    constexpr int kChunk = 64;
    const int chunkLength = std::min(kChunk, length[0]);
    const int preSize = mask + 1;
    for (int c0 = 0; c0 < m; c0 += chunkLength)
    {
        const int chunk = std::min(chunkLength, m - c0);
        alignas(16) float wet[kChunk];
        alignas(16) float in[kChunk];
        // The pre-delay. A delay of at least the chunk reads only what was
        // written before it, so the chunk is read, then written, in runs.
        if (delay == 0 || delay >= chunk)
        {
            alignas(16) float scaled[kChunk];
            for (int k = 0; k < chunk; ++k)
                scaled[k] = amount * kickOut[c0 + k];
            if (delay > 0)
                readRing(in, pre, preSize, (w - delay) & mask, chunk);
            else
                std::copy_n(scaled, chunk, in);
            writeRing(pre, preSize, w, scaled, chunk);
            w = (w + chunk) & mask;
        }
        else
        {
            for (int k = 0; k < chunk; ++k)
            {
                const float x = amount * kickOut[c0 + k];
                pre[w] = x;
                in[k] = pre[(w - delay) & mask];
                w = (w + 1) & mask;
            }
        }

        // Each line's stretch for the chunk: in place, or through a copy
        // where it wraps.
        alignas(16) float wrapped[4][kChunk];
        float* stretch[4];
        for (size_t j = 0; j < 4; ++j)
        {
            float* line = room[j].data();
            const int at = roomIndex[j];
            stretch[j] = line + at;
            if (at + chunk > length[j])
            {
                readRing(wrapped[j], line, length[j], at, chunk);
                stretch[j] = wrapped[j];
            }
        }

        inGroups(chunk, [&](int k0, int g)
        {
            const F4 a = allpass[1].process4(allpass[0].process4(lanes::loadSome(in + k0, g), kAllpassGain, g),
                                             kAllpassGain, g);

            // Four samples of one line to a lane.
            F4 l[4];
            for (size_t j = 0; j < 4; ++j)
                l[j] = lanes::loadSome(stretch[j] + k0, g);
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
                const F4 v = dampGain * (*bySample[k] - damp);
                const F4 y = damp + v;
                damp = y + v;
                *bySample[k] = y;
            }
            lanes::transpose(h0, h1, h2, h3);
            const F4 half = 0.5f * a;
            lanes::storeSome(stretch[0] + k0, half + fb[0] * h0, g);
            lanes::storeSome(stretch[1] + k0, half + fb[1] * h1, g);
            lanes::storeSome(stretch[2] + k0, half + fb[2] * h2, g);
            lanes::storeSome(stretch[3] + k0, half + fb[3] * h3, g);
        });

        for (size_t j = 0; j < 4; ++j)
        {
            const int at = roomIndex[j];
            if (at + chunk > length[j])
                writeRing(room[j].data(), length[j], at, wrapped[j], chunk);
            roomIndex[j] = at + chunk >= length[j] ? at + chunk - length[j] : at + chunk;
        }

        // Then the recurrences four samples at a time, so that the tone
        // filters of one group overlap the high-pass and follower of the one
        // before; the duck, the mix and the peak wait on nothing and run as
        // vectors over the chunk after.
        const float* env = kickEnv + c0;
        alignas(16) float followed[kChunk];
        inGroups(chunk, [&](int k0, int g)
        {
            float* toned = wet + k0;
            for (int k = 0; k < g; ++k)
                toned[k] = toneBLocal.lowpassWith(toneALocal.lowpassWith(toned[k], toneG, toneA1, toneGA1), toneG,
                                                  toneB1, toneGB1);
            if (drive.on)
                saturation.processRun(toned, g, drive.gain, drive.makeUp);
            for (int k = 0; k < g; ++k)
            {
                toned[k] -= highLocal.lowpass(toned[k], highGain);
                followerLocal = std::max(env[k0 + k], followerLocal * releaseMul);
                followed[k0 + k] = followerLocal;
            }
        });
        float* o = out + c0;
        int k = 0;
        for (; k + lanes::kWidth <= chunk; k += lanes::kWidth)
        {
            F4 held = 1.4f * lanes::load(followed + k);
            held = lanes::select(held > 1.0f, lanes::splat(1.0f), held); // std::min(held, 1)
            const F4 y = lanes::load(wet + k) * (1.0f - duck * held);
            lanes::store(o + k, lanes::load(o + k) + y);
            const F4 size = lanes::absOf(y);
            peaks = lanes::select(peaks < size, size, peaks); // std::max(peaks, size)
        }
        for (; k < chunk; ++k)
        {
            const float y = wet[k] * (1.0f - duck * std::min(1.4f * followed[k], 1.0f));
            o[k] += y;
            peak = std::max(peak, std::abs(y));
        }
    }
    for (int j = 0; j < lanes::kWidth; ++j)
        peak = std::max(peak, peaks[j]);
    toneA = toneALocal;
    toneB = toneBLocal;
    highPass = highLocal;
    follower = followerLocal;
    lanes::store(damping.data(), damp);
    writeIndex = w;

    if (kickPresent || peak > 1e-5f || firstKick(kickOut, m) < m)
        silenceCount = 0;
    else
        silenceCount = std::min(silenceCount + m, kIdle);
}
} // namespace kv::dsp
