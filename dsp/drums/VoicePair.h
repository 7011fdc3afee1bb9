#pragma once

#include <array>
#include <cstddef>

namespace kv::dsp
{
// The two voices of a drum track, used alternately: a new hit fades the older
// voice out (3 ms steal) while the other one starts, so a fast roll never cuts
// a tail dead and never stacks more than two voices.
template <typename Voice>
struct VoicePair
{
    std::array<Voice, 2> voices {};
    int current = 0;

    // Audio thread: fades the voice that is not current and hands out the
    // current one to be started; the next hit takes the other.
    Voice& take() noexcept
    {
        Voice& other = voices[static_cast<size_t>(1 - current)];
        if (other.isActive())
            other.beginStealFade();
        Voice& next = voices[static_cast<size_t>(current)];
        current = 1 - current;
        return next;
    }

    // Voice 0 then voice 1, each adding into both buffers.
    void render(float* left, float* right, int n) noexcept
    {
        for (auto& v : voices)
            v.render(left, right, n);
    }

    void stop() noexcept
    {
        for (auto& v : voices)
            v.stop();
    }

    bool isSilent() const noexcept { return ! voices[0].isActive() && ! voices[1].isActive(); }
};
} // namespace kv::dsp
