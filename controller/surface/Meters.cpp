#include "controller/surface/Meters.h"

namespace kv
{
void Meters::update(const dsp::EngineShared& engine, double now) noexcept
{
    if (now - fastMs < kFastMs)
        return;
    fastMs = now;
    playing = engine.playing.load();
    position = engine.positionBeats.load();
    for (size_t t = 0; t < (size_t) kNumTracks; ++t)
    {
        playheads[t] = playing ? engine.playhead[t].load() : -1;
        hits[t] = engine.hitCount[t].load();
    }
    // The slow copy rides on the fast one, so it lands on a 60 ms tick.
    if (now - slowMs < kSlowMs)
        return;
    slowMs = now;
    for (size_t t = 0; t < (size_t) kNumTracks; ++t)
        peaks[t] = engine.trackPeak[t].load();
}
} // namespace kv
