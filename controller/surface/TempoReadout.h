#pragma once

#include "dsp/EngineShared.h"

#include <cstdint>

namespace kv
{
// The tempo the displays show, and whether the audio callback runs.
//
// The engine publishes its tempo from the audio callback only. With no audio
// device, or between loading a set and the next audio block, what it
// published last is stale: the 128 it starts with, or the previous set's.
// The tempo shown is then the tempo parameter, which the own clock runs at,
// or the host's tempo as last known while the host drives the transport.
// While blocks run it is the engine's tempo in use. Whether a block ran is
// told by the engine's block counter moving between two looks.
//
// One reader per thread (the surface's frame thread, the editor); `nowMs` is
// that reader's millisecond clock.
class TempoReadout
{
public:
    // Audio counts as stopped this long after its last block.
    static constexpr double kStalledMs = 1000.0;

    // The tempo to show, in BPM; `tempoParameter` is the tempo parameter's
    // plain value now.
    float tempo(const dsp::EngineShared& engine, float tempoParameter, double nowMs) noexcept
    {
        look(engine, tempoParameter, nowMs);
        if (engine.hostPlaying.load(std::memory_order_relaxed))
            return engine.tempo.load(std::memory_order_relaxed);
        // The engine's tempo is current while blocks run and the parameter has
        // not moved since the last one (a new set moves it at once).
        const bool running = blocksSeen && nowMs - lastBlockMs < kStalledMs;
        if (running && tempoParameter == parameterAtBlock)
            return engine.tempo.load(std::memory_order_relaxed);
        return tempoParameter;
    }

    // No audio block for a second, counted from this reader's first look.
    bool audioStopped(const dsp::EngineShared& engine, float tempoParameter, double nowMs) noexcept
    {
        look(engine, tempoParameter, nowMs);
        return nowMs - lastBlockMs >= kStalledMs;
    }

private:
    void look(const dsp::EngineShared& engine, float tempoParameter, double nowMs) noexcept
    {
        const uint32_t blocks = engine.blocks.load(std::memory_order_relaxed);
        if (! looked)
        {
            looked = true;
            lastBlocks = blocks;
            lastBlockMs = nowMs;
            return;
        }
        if (blocks != lastBlocks)
        {
            lastBlocks = blocks;
            lastBlockMs = nowMs;
            blocksSeen = true;
            parameterAtBlock = tempoParameter;
        }
    }

    bool looked = false;
    bool blocksSeen = false; // a block ran since the first look
    uint32_t lastBlocks = 0;
    double lastBlockMs = 0.0;
    float parameterAtBlock = 0.0f;
};
} // namespace kv
