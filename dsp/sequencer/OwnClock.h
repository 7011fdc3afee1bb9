#pragma once

#include <cstdint>

namespace kv::dsp
{
// The engine's own song position, counted in samples from its last origin
// rather than summed chunk by chunk: the position at a given sample is the same
// double whatever the chunk sizes were, so scheduling does not drift with the
// audio buffer size. A tempo change starts a new origin at the current position.
class OwnClock
{
public:
    double beats() const noexcept { return beatsAfter(0); }

    double beatsAfter(int64_t samples) const noexcept
    {
        return samplesPerBeat > 0.0 ? origin + static_cast<double>(elapsed + samples) / samplesPerBeat : origin;
    }

    void setSamplesPerBeat(double spb) noexcept
    {
        if (spb == samplesPerBeat)
            return;
        origin = beats();
        elapsed = 0;
        samplesPerBeat = spb;
    }

    void advance(int64_t samples) noexcept { elapsed += samples; }

    // The position samples are counted from, and how many have been counted.
    double originBeats() const noexcept { return origin; }
    int64_t samplesCounted() const noexcept { return elapsed; }

    void restart(double atBeats) noexcept
    {
        origin = atBeats;
        elapsed = 0;
    }

private:
    double origin = 0.0;
    int64_t elapsed = 0;
    double samplesPerBeat = 0.0;
};
} // namespace kv::dsp
