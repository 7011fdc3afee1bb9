/*
 * Gates a stereo signal in time with the beat, or replaces it with a loop of its own recent past,
 * forwards or reversed. Input goes into two rings that share one write index, except while a loop
 * is held, when they stand still so its material survives. A smoothed wet level fades the effect
 * in and out. prepare has to come before process, since it sizes the rings and their wrapping
 * mask.
 */
#include "dsp/effects/Strobe.h"

#include "dsp/blocks/Coefficients.h"
#include "dsp/blocks/Dispatch.h"

#include <algorithm>
#include <cmath>

namespace kv::dsp
{
namespace
{
constexpr float kCaptureSeconds = 4.2f;
constexpr float kFadeSeconds = 0.003f;
constexpr double kRampSeconds = 0.0015;
constexpr float kSilentWet = 1e-4f;
constexpr int kShortestLoop = 32;
} // namespace

void Strobe::prepare(float rate)
{
    sampleRate = rate;
    // A power of two lets & mask wrap any index, even a negative one: at 48 kHz, 4.2 s is about
    // 201600 samples, so size becomes 262144.
    size = 1;
    while (size < static_cast<int>(kCaptureSeconds * rate))
        size <<= 1;
    mask = size - 1;
    captureLeft.assign(static_cast<size_t>(size), 0.0f);
    captureRight.assign(static_cast<size_t>(size), 0.0f);
    reset();
}

void Strobe::reset() noexcept
{
    std::fill(captureLeft.begin(), captureLeft.end(), 0.0f);
    std::fill(captureRight.begin(), captureRight.end(), 0.0f);
    writeIndex = 0;
    wasActive = false;
    loopStart = 0;
    loopLen = 1;
    loopCounter = 0;
    wet = 0.0f;
}

// ph is the position in the cycle, 0 to 1, and ef the ramp's share of it: with ef 0.012, both ph
// 0.006 and ph 0.506 give 0.5.
float Strobe::gateGain(double ph, float ef) noexcept
{
    // Open for the first half with a ramp in; the ramp out starts exactly at the half.
    if (ph < ef)
        return static_cast<float>(ph / ef);
    if (ph < 0.5)
        return 1.0f;
    if (ph < 0.5 + ef)
        return static_cast<float>(1.0 - (ph - 0.5) / ef);
    return 0.0f;
}

void Strobe::capture(float l, float r) noexcept
{
    captureLeft[static_cast<size_t>(writeIndex)] = l;
    captureRight[static_cast<size_t>(writeIndex)] = r;
    writeIndex = (writeIndex + 1) & mask;
}

void Strobe::captureRun(const float* left, const float* right, int n) noexcept
{
    // What capture does sample by sample, as copies up to the ring's end.
    for (int done = 0; done < n;)
    {
        const int run = std::min(n - done, size - writeIndex);
        std::copy_n(left + done, run, captureLeft.begin() + writeIndex);
        std::copy_n(right + done, run, captureRight.begin() + writeIndex);
        writeIndex = (writeIndex + run) & mask;
        done += run;
    }
}

KV_WIDE_DISPATCH
void Strobe::process(float* left, float* right, int n, const Settings& st) noexcept
{
    // The floor of 30 BPM also keeps a tempo of zero from dividing by zero.
    const double samplesPerBeat = 60.0 / std::max(st.tempo, 30.0) * sampleRate;
    // The gate follows the song while it plays and runs on its own clock while
    // stopped, so notes played live are gated rather than frozen.
    const double chunkPosition = st.playing ? st.position : freePosition;
    // Stored during playback too, so the free clock carries on from the song's position when it
    // stops.
    freePosition = chunkPosition + n / samplesPerBeat;

    const int period = static_cast<int>(samplesPerBeat * st.rateBeats);
    // At 48 kHz and 120 BPM, a rate of 0.25 beats gives 6000 samples.
    const int wantedLoop = period < kShortestLoop ? kShortestLoop : std::min(size / 3, period);

    float wetTarget = 0.0f;
    if (st.active)
    {
        // Start and length are fixed on activation, so a later change of tempo or rate leaves the
        // held loop alone.
        if (! wasActive)
        {
            loopLen = wantedLoop;
            loopStart = (writeIndex - loopLen) & mask;
            loopCounter = 0;
        }
        wasActive = true;
        wetTarget = 1.0f;
    }
    else
    {
        wasActive = false;
        // The glide only approaches zero, so a small enough wet ends it; the input then passes
        // unchanged but is still captured for the next loop.
        if (wet < kSilentWet)
        {
            wet = 0.0f;
            captureRun(left, right, n);
            return;
        }
    }

    const float cw = smoothingStep(kFadeSeconds, sampleRate);
    const int edge = std::min(loopLen / 4, static_cast<int>(0.002f * sampleRate) + 1);
    const bool looping = st.mode != Gate && st.active;
    const float ef = static_cast<float>(kRampSeconds * sampleRate / (samplesPerBeat * st.rateBeats));
    const float depth = st.depth;

    for (int i = 0; i < n; ++i)
    {
        wet += (wetTarget - wet) * cw;
        const float x = left[i];
        const float y = right[i];
        // Taken before left and right are overwritten, so the rings hold input, not the effect's
        // output.
        if (! looping)
            capture(x, y);

        if (st.mode == Gate)
        {
            const double t = (chunkPosition + i / samplesPerBeat) / st.rateBeats;
            const double ph = t - std::floor(t);
            const float g = gateGain(ph, ef);
            const float gain = 1.0f - wet * depth * (1.0f - g);
            left[i] = x * gain;
            right[i] = y * gain;
        }
        else
        {
            const bool reverse = st.mode == Reverse;
            // Reverse reads from the newest sample back; the cross-fade uses the same mapping, so
            // its seam works both ways.
            auto at = [&](int c) { return reverse ? loopLen - 1 - c : c; };
            const int c = loopCounter;
            const auto slot = static_cast<size_t>((loopStart + at(c)) & mask);
            float al = captureLeft[slot];
            float ar = captureRight[slot];
            if (edge > 0 && c >= loopLen - edge)
            {
                // Cross-fade the loop's end into its start so the seam does not click.
                const int into = c - (loopLen - edge);
                const float f = static_cast<float>(into) / static_cast<float>(edge);
                const auto start = static_cast<size_t>((loopStart + at(into)) & mask);
                al = al * (1.0f - f) + captureLeft[start] * f;
                ar = ar * (1.0f - f) + captureRight[start] * f;
            }
            // The fade has already played the first edge samples, so the next pass starts after
            // them: with edge 97, at 97 rather than 0.
            loopCounter = c + 1 >= loopLen ? edge : c + 1;
            left[i] = x * (1.0f - wet * depth) + al * wet * depth;
            right[i] = y * (1.0f - wet * depth) + ar * wet * depth;
        }
    }
}
} // namespace kv::dsp
