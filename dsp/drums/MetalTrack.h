#pragma once

#include "dsp/drums/MetalVoice.h"
#include "dsp/drums/VoicePair.h"

namespace kv::dsp
{
// The HAT or the OPEN track: two alternating MetalVoices. Both tracks start
// their own generator from the same seed.
class MetalTrack
{
public:
    static constexpr uint32_t kSeed = 3003;
    // A closed hat cuts a ringing open hat this fast.
    static constexpr float kChokeSeconds = 0.005f;

    explicit MetalTrack(bool isOpen) noexcept : open(isOpen) {}

    // Message thread (audio held off).
    void prepare(double rate)
    {
        sampleRate = static_cast<float>(rate);
        pair.stop();
    }
    void reset() noexcept { pair.stop(); }

    // Audio thread: steals the other voice with a 3 ms fade and starts the current one.
    void trigger(const Hit& hit, const Snapshot& s) noexcept
    {
        pair.take().start(hit, s, sampleRate, seeds, open);
    }

    // Audio thread: every sounding voice fades to silence in 5 ms.
    void choke() noexcept
    {
        for (auto& v : pair.voices)
            if (v.isActive())
                v.beginFade(kChokeSeconds);
    }

    // Adds n samples into both buffers; the tempo is not used.
    void render(float* left, float* right, int n, const Snapshot&, double) noexcept { pair.render(left, right, n); }

    bool isSilent() const noexcept { return pair.isSilent(); }
    bool isOpen() const noexcept { return open; }

    const MetalVoice& voice(int i) const noexcept { return pair.voices[static_cast<size_t>(i & 1)]; }
    Rng seedGenerator() const noexcept { return seeds; }

private:
    bool open = false;
    float sampleRate = 48000.0f;
    VoicePair<MetalVoice> pair;
    Rng seeds { kSeed };
};
} // namespace kv::dsp
