/*
 * Sums two alternating kick voices into mono work buffers, runs sound and envelope through the
 * room, and adds both equally to left and right. A hit starts one voice while the other fades.
 * prepare must come before render, as it sizes the buffers.
 */
#include "dsp/drums/KickTrack.h"

#include "dsp/blocks/Dispatch.h"

#include <algorithm>

namespace kv::dsp
{
void KickTrack::prepare(double rate)
{
    sampleRate = static_cast<float>(rate);
    room.prepare(sampleRate);
    kickOut.assign(kWorkSize, 0.0f);
    kickEnv.assign(kWorkSize, 0.0f);
    rumbleOut.assign(kWorkSize, 0.0f);
    for (auto& v : voices)
        v.stop();
}

void KickTrack::reset() noexcept
{
    for (auto& v : voices)
        v.stop();
    room.reset();
}

void KickTrack::trigger(const Hit& hit, const Snapshot& s) noexcept
{
    // current is the voice to start next, so the other one holds the latest hit.
    KickVoice& other = voices[static_cast<size_t>(1 - current)];
    if (other.isActive())
        other.beginStealFade();
    voices[static_cast<size_t>(current)].start(hit, s, sampleRate, seeds.nextSeed());
    current = 1 - current;
}

KV_WIDE_DISPATCH
void KickTrack::render(float* left, float* right, int n, const Snapshot& s, double tempo) noexcept
{
    if (isSilent())
        return;
    for (int done = 0; done < n;)
    {
        // Longer blocks are split to fit the buffers: n = 5000 runs as 4096, then 904.
        const int m = std::min(n - done, kWorkSize);
        // The voices add into their buffers, so old samples must be cleared first.
        std::fill_n(kickOut.begin(), m, 0.0f);
        std::fill_n(kickEnv.begin(), m, 0.0f);
        std::fill_n(rumbleOut.begin(), m, 0.0f);
        for (auto& v : voices)
            v.render(kickOut.data(), kickEnv.data(), m);
        room.process(kickOut.data(), kickEnv.data(), rumbleOut.data(), m, s, tempo);
        for (int i = 0; i < m; ++i)
        {
            const float y = kickOut[static_cast<size_t>(i)] + rumbleOut[static_cast<size_t>(i)];
            left[done + i] += y;
            right[done + i] += y;
        }
        done += m;
    }
}

bool KickTrack::isSilent() const noexcept
{
    // The room can outlast both voices, so it must be idle too.
    return ! voices[0].isActive() && ! voices[1].isActive() && room.isIdle();
}
} // namespace kv::dsp
