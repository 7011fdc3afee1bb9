#pragma once

#include "model/Vocabulary.h"

#include <array>

namespace kv
{
// Euclidean fill: out[i] for i in 0..steps-1 tells whether position i plays, with
// min(pulses, steps) hits spread as evenly as integer steps allow. Position 0
// plays when there is a hit and rotate is 0; a positive rotate moves every hit
// later. steps below 1 writes nothing.
void euclid(int pulses, int steps, int rotate, bool* out) noexcept;
} // namespace kv

namespace kv::dsp
{
// A track's Euclidean fill and accents, rebuilt only when its key changes.
struct EuclidCache
{
    int pulses = -1;
    int length = -1;
    int rotate = -1;
    int accents = -1;
    std::array<bool, kMaxSteps> hit {};
    std::array<bool, kMaxSteps> accent {};

    // Rebuilds the fill when (pulses, length, rotate, accents) differ from the
    // key held. Inline: every track asks in every chunk, and nearly always the key holds.
    void update(int newPulses, int newLength, int newRotate, int newAccents) noexcept
    {
        if (newPulses != pulses || newLength != length || newRotate != rotate || newAccents != accents)
            rebuild(newPulses, newLength, newRotate, newAccents);
    }

private:
    void rebuild(int newPulses, int newLength, int newRotate, int newAccents) noexcept;
};
} // namespace kv::dsp
