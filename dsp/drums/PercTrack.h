#pragma once

#include "dsp/drums/PercVoice.h"
#include "dsp/drums/VoicePair.h"

namespace kv::dsp
{
// The PERC track: two alternating PercVoices. The track's generator gives
// each hit its stereo place (when scatter is on) and its noise seed.
class PercTrack
{
public:
    static constexpr uint32_t kSeed = 4004;

    // Message thread (audio held off).
    void prepare(double rate)
    {
        sampleRate = static_cast<float>(rate);
        pair.stop();
    }
    void reset() noexcept { pair.stop(); }

    // Audio thread: steals the other voice with a 3 ms fade and starts the current one.
    void trigger(const Hit& hit, const Snapshot& s) noexcept { pair.take().start(hit, s, sampleRate, seeds); }

    // Adds n samples into both buffers; the tempo is not used.
    void render(float* left, float* right, int n, const Snapshot&, double) noexcept { pair.render(left, right, n); }

    bool isSilent() const noexcept { return pair.isSilent(); }

    const PercVoice& voice(int i) const noexcept { return pair.voices[static_cast<size_t>(i & 1)]; }
    Rng seedGenerator() const noexcept { return seeds; }

private:
    float sampleRate = 48000.0f;
    VoicePair<PercVoice> pair;
    Rng seeds { kSeed };
};
} // namespace kv::dsp
