#pragma once

#include <algorithm>

namespace kv::dsp
{
// The 3 ms fade of a voice that a new hit takes over: drum tracks have two
// voices used alternately, and the older one fades rather than cuts.
struct StealFade
{
    static constexpr float kSeconds = 0.003f;

    float gain = 1.0f;
    float step = 0.0f;
    bool fading = false;

    void restart() noexcept
    {
        gain = 1.0f;
        step = 0.0f;
        fading = false;
    }

    // Fades from the present gain to silence over `seconds` (a steal by
    // default; a choke uses its own, longer time).
    void begin(float sampleRate, float seconds = kSeconds) noexcept
    {
        fading = true;
        step = gain / std::max(seconds * sampleRate, 1.0f);
    }

    // Before each sample; false when the fade has ended (the voice stops and
    // writes nothing for this sample).
    bool tick() noexcept
    {
        if (! fading)
            return true;
        gain -= step;
        if (gain <= 0.0f)
        {
            gain = 0.0f;
            return false;
        }
        return true;
    }
};
} // namespace kv::dsp
