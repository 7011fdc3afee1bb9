#pragma once

#include "bench/BusyPattern.h"
#include "dsp/Engine.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

// What the engine benchmarks share: the real-time counter and the engine
// playing the busy pattern block after block.

namespace kv::bench
{
constexpr double kBenchRate = 48000.0;

// Counter `realtime`: seconds of audio rendered per second of CPU.
inline void reportRealtime(benchmark::State& state, int64_t samples)
{
    state.counters["realtime"] = benchmark::Counter(static_cast<double>(samples) / kBenchRate, benchmark::Counter::kIsRate);
}

// The engine over the busy pattern with the kick's room on, in blocks of
// `block`; `adjust(snapshot, bank)` changes either before the engine starts.
template <typename Adjust>
void runBusyEngine(benchmark::State& state, int block, bool highQuality, Adjust&& adjust)
{
    auto engine = std::make_unique<dsp::Engine>();
    auto bank = std::make_unique<PatternBank>();
    Snapshot snapshot = dsp::SnapshotSanitiser().defaults();
    busy::fillPattern(*bank, snapshot);
    snapshot.values[param::rumAmount] = 0.6f;
    adjust(snapshot, *bank);
    engine->prepare(kBenchRate, block, highQuality);
    engine->shared.followHost.store(false);
    engine->shared.playRequest.store(true);
    const dsp::HostInfo host;
    const juce::MidiBuffer midi;
    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));

    int64_t samples = 0;
    for (auto _ : state)
    {
        engine->process(left.data(), right.data(), block, midi, snapshot, host, *bank);
        benchmark::DoNotOptimize(left.data());
        samples += block;
    }
    reportRealtime(state, samples);
}
} // namespace kv::bench
