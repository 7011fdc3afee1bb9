#include "bench/WallLayouts.h"
#include "editor/wall/WallRender.h"

#include <benchmark/benchmark.h>

// A wall renders once per layout and scale, inside the paint that first needs
// it, so its time is a pause the player sees. The editor's wall at scales 1,
// 1.5 and 2 on 1, 2, 4 and 8 threads; the goal is scale 2 in under 300 ms on
// 8 threads of an 8-thread machine (about three times that on two cores).
static void renderEditorWall(benchmark::State& state)
{
    const kv::wall::Layout layout = kv::wall::sample::editor();
    const float scale = static_cast<float>(state.range(0)) / 2.0f;
    kv::wall::RenderOptions options;
    options.hardwareThreads = static_cast<unsigned>(state.range(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(kv::wall::render(layout, scale, options));
    state.SetLabel("scale " + std::to_string(scale).substr(0, 3) + ", " + std::to_string(state.range(1)) + " threads");
}
BENCHMARK(renderEditorWall)
    ->ArgsProduct({ { 2, 3, 4 }, { 1, 2, 4, 8 } })
    ->ArgNames({ "scale_x2", "threads" })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
