// Engine::process at 48 kHz over the busy pattern, reported as a real-time
// factor: seconds of audio rendered per second of CPU.

#include "bench/BusyPattern.h"
#include "dsp/Engine.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
void engineProcess(benchmark::State& state)
{
    constexpr double kRate = 48000.0;
    const int block = static_cast<int>(state.range(0));
    auto engine = std::make_unique<kv::dsp::Engine>();
    auto bank = std::make_unique<kv::PatternBank>();
    kv::Snapshot snapshot = kv::dsp::SnapshotSanitiser().defaults();
    kv::busy::fillPattern(*bank, snapshot);
    snapshot.values[kv::param::rumAmount] = 0.6f; // the kick's room runs too
    engine->prepare(kRate, block, true);
    engine->shared.followHost.store(false);
    engine->shared.playRequest.store(true);
    const kv::dsp::HostInfo host;
    const juce::MidiBuffer midi;
    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));

    int64_t samples = 0;
    for (auto _ : state)
    {
        engine->process(left.data(), right.data(), block, midi, snapshot, host, *bank);
        benchmark::DoNotOptimize(left.data());
        samples += block;
    }
    state.counters["realtime"] = benchmark::Counter(static_cast<double>(samples) / kRate, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK(engineProcess)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);
