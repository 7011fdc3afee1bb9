// Engine::process at 48 kHz over the busy pattern, every track sounding,
// reported as a real-time factor; range(0) the block, range(1) high quality.

#include "bench/BusyEngine.h"

namespace
{
void engineProcess(benchmark::State& state)
{
    kv::bench::runBusyEngine(state, static_cast<int>(state.range(0)), state.range(1) != 0, [](kv::Snapshot&, kv::PatternBank&) {});
}
} // namespace

BENCHMARK(engineProcess)->ArgNames({ "block", "hq" })->ArgsProduct({ { 64, 512 }, { 0, 1 } })->Unit(benchmark::kMicrosecond);
