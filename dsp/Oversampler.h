#pragma once

#include "dsp/HalfBand.h"

#include <algorithm>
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
    }

    int getFactor() const noexcept { return factor; }
    float getOutputRate() const noexcept { return outputRate; }
    float getRate() const noexcept { return outputRate * static_cast<float>(factor); }
    int chunkCapacity() const noexcept { return chunk; } // output samples per chunk

    float* buffer() noexcept { return work.data(); }

    // After factor * n samples were rendered into buffer(): brings them to the
    // output rate and adds them into both channels.
    void finish(float* left, float* right, int n) noexcept
    {
        if (factor == 2)
            halfBand.decimate(work.data(), n);
        for (int i = 0; i < n; ++i)
        {
            left[i] += work[static_cast<size_t>(i)];
            right[i] += work[static_cast<size_t>(i)];
        }
    }

    const HalfBand& decimator() const noexcept { return halfBand; }

private:
    static constexpr int kMinChunk = 64;
    static constexpr int kSlack = 16;

    int factor = 1;
    float outputRate = 48000.0f;
    int chunk = kMinChunk;
    std::vector<float> work = std::vector<float>(kMinChunk * 2 + kSlack, 0.0f);
    HalfBand halfBand;
};
} // namespace kv::dsp
