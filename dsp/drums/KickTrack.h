#pragma once

#include "dsp/drums/KickVoice.h"
#include "dsp/effects/Rumble.h"

#include <array>
#include <vector>

namespace kv::dsp
{
// The KICK track: two alternating voices into the Rumble. The shape every drum
// track follows: prepare, reset, trigger, render (adding into the track's two
// buffers) and isSilent for the engine's idle rule.
class KickTrack
{
public:
    static constexpr int kWorkSize = 4096;

    void prepare(double sampleRate);
    void reset() noexcept;

    // Steals the other voice with a 3 ms fade and starts the current one.
    void trigger(const Hit& hit, const Snapshot& s) noexcept;

    // Adds n samples of kick and room into both buffers.
    void render(float* left, float* right, int n, const Snapshot& s, double tempo) noexcept;

    bool isSilent() const noexcept;

    const KickVoice& voice(int i) const noexcept { return voices[static_cast<size_t>(i & 1)]; }
    const Rumble& rumble() const noexcept { return room; }

private:
    float sampleRate = 48000.0f;
    std::array<KickVoice, 2> voices {};
    int current = 0;
    Rumble room;
    std::vector<float> kickOut, kickEnv, rumbleOut;
    Rng seeds { 1001 };
};
} // namespace kv::dsp
