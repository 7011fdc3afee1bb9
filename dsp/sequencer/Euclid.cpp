#include "dsp/sequencer/Euclid.h"

#include <algorithm>

namespace kv
{
void euclid(int pulses, int steps, int rotate, bool* out) noexcept
{
    if (steps < 1 || out == nullptr)
        return;
    const int k = std::clamp(pulses, 0, steps);
    const int r = rotate % steps; // keeps the sign of rotate, |r| < steps
    for (int i = 0; i < steps; ++i)
    {
        const int position = (i + steps - r) % steps;
        out[i] = (k * position) % steps < k;
    }
}
} // namespace kv

namespace kv::dsp
{
void EuclidCache::rebuild(int newPulses, int newLength, int newRotate, int newAccents) noexcept
{
    pulses = newPulses;
    length = newLength;
    rotate = newRotate;
    accents = newAccents;

    const int len = std::clamp(newLength, 1, kMaxSteps);
    hit.fill(false);
    accent.fill(false);
    euclid(std::min(len, newPulses), len, newRotate, hit.data());

    if (newAccents < 1)
        return;
    // Accents are a second fill laid over the hits: the m-th hit is accented
    // when position m of an accents-over-hits fill plays.
    const int hits = std::clamp(newPulses, 0, len);
    if (hits < 1)
        return;
    std::array<bool, kMaxSteps> acc {};
    euclid(std::min(hits, newAccents), hits, 0, acc.data());
    int m = 0;
    for (int i = 0; i < len; ++i)
        if (hit[static_cast<size_t>(i)])
            accent[static_cast<size_t>(i)] = acc[static_cast<size_t>(m++)];
}
} // namespace kv::dsp
