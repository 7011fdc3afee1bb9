#pragma once

#include "dsp/drums/ClapVoice.h"
#include "dsp/drums/VoicePair.h"

namespace kv::dsp
{
// The CLAP track: two alternating ClapVoices. Every hit draws the new voice's
// two noise seeds from the track's own generator.
class ClapTrack
{
public:
    static constexpr uint32_t kSeed = 2002;

    // Message thread (audio held off): stores the rate and sizes both rooms.
    void prepare(double sampleRate);
    void reset() noexcept { pair.stop(); }

    // Audio thread: steals the other voice with a 3 ms fade and starts the current one.
    void trigger(const Hit& hit, const Snapshot& s) noexcept;

    // Adds n samples into both buffers. The tempo is not used; every drum track
    // renders through the same call.
    void render(float* left, float* right, int n, const Snapshot&, double) noexcept { pair.render(left, right, n); }

    bool isSilent() const noexcept { return pair.isSilent(); }

    const ClapVoice& voice(int i) const noexcept { return pair.voices[static_cast<size_t>(i & 1)]; }
    Rng seedGenerator() const noexcept { return seeds; }

private:
    VoicePair<ClapVoice> pair;
    Rng seeds { kSeed };
};
} // namespace kv::dsp
