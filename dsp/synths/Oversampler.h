#pragma once

#include "dsp/synths/HalfBand.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kv::dsp
{
// The work buffer of a voice that renders at its own rate (the output rate, or
// twice it in high quality) and is brought back to the output rate in place by
// its half-band decimator. Shared by the bass and the signal synth.
class Oversampler
{
public:
    // Message thread: sizes the buffer for chunks of up to max(maxBlock, 64)
    // output samples and clears the decimator.
    void prepare(double sampleRate, int maxBlock, bool highQuality)
    {
        factor = highQuality ? 2 : 1;
        outputRate = static_cast<float>(sampleRate);
        chunk = std::max(maxBlock, kMinChunk);
        work.assign(static_cast<size_t>(chunk * 2 + kSlack), 0.0f);
        halfBand.reset();
        endedAt = -1;
        ringing = false;
        clock = 0;
    }

    int getFactor() const noexcept { return factor; }
    float getOutputRate() const noexcept { return outputRate; }
    float getRate() const noexcept { return outputRate * static_cast<float>(factor); }
    int chunkCapacity() const noexcept { return chunk; } // output samples per chunk

    float* buffer() noexcept { return work.data(); }

    // The voice ended after `rendered` samples of this chunk's buffer (at the
    // rate it runs at). From there the decimator rings out on silence until
    // the next event the engine dispatches or the next multiple of kRingGrid
    // output samples, whichever comes first, however the chunks fall.
    void endAfter(int rendered) noexcept { endedAt = rendered; }

    // After factor * n samples were rendered into buffer(): brings them to the
    // output rate and adds them into both channels.
    void finish(float* left, float* right, int n) noexcept
    {
        int rendered = n;
        const bool ended = endedAt >= 0;
        if (ended)
        {
            rendered = std::min(n, (endedAt + factor - 1) / factor);
            endedAt = -1;
        }
        if (factor == 2)
            halfBand.decimate(work.data(), rendered);
        for (int i = 0; i < rendered; ++i)
        {
            left[i] += work[static_cast<size_t>(i)];
            right[i] += work[static_cast<size_t>(i)];
        }
        clock += rendered;
        if (ended)
            ringing = factor == 2 && clock % kRingGrid != 0;
        ringOut(left + rendered, right + rendered, n - rendered);
    }

    // n output samples while the voice is silent: the decimator's ring, if
    // it still rings, added into both channels.
    void ringOut(float* left, float* right, int n) noexcept
    {
        int i = 0;
        for (; i < n && ringing; ++i)
        {
            const float y = halfBand.process(0.0f, 0.0f);
            left[i] += y;
            right[i] += y;
            ringing = (clock + i + 1) % kRingGrid != 0;
        }
        clock += n;
    }

    // The engine dispatched an event: the ring stops.
    void cutRing() noexcept { ringing = false; }
    bool isRinging() const noexcept { return ringing; }

    const HalfBand& decimator() const noexcept { return halfBand; }

private:
    static constexpr int kMinChunk = 64;
    static constexpr int kSlack = 16;

    int factor = 1;
    float outputRate = 48000.0f;
    int chunk = kMinChunk;
    static constexpr int kRingGrid = 64;
    int endedAt = -1; // samples rendered before the voice ended this chunk
    bool ringing = false;
    int64_t clock = 0; // output samples of every chunk since prepare
    std::vector<float> work = std::vector<float>(kMinChunk * 2 + kSlack, 0.0f);
    HalfBand halfBand;
};
} // namespace kv::dsp
