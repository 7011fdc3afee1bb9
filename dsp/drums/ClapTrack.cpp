/*
 * Sizes both voices for the sample rate, then starts one per hit with two new noise seeds.
 */
#include "dsp/drums/ClapTrack.h"

namespace kv::dsp
{
void ClapTrack::prepare(double sampleRate)
{
    for (auto& v : pair.voices)
        v.prepare(static_cast<float>(sampleRate));
}

void ClapTrack::trigger(const Hit& hit, const Snapshot& s) noexcept
{
    ClapVoice& v = pair.take();
    // Separate statements fix left before right; the order of draws inside call arguments would be
    // unspecified.
    const uint32_t seedLeft = seeds.nextSeed();
    const uint32_t seedRight = seeds.nextSeed();
    v.start(hit, s, seedLeft, seedRight);
}
} // namespace kv::dsp
