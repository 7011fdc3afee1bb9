#include "sets/FactorySets.h"

#include <benchmark/benchmark.h>

// The set library generates all 128 factory sets when it is first used, at
// start-up; this is the time that takes on one core.
static void buildAllFactorySets(benchmark::State& state)
{
    kv::Set set;
    for (auto _ : state)
        for (int style = 0; style < kv::kNumStyles; ++style)
            for (int index = 0; index < kv::kSetsPerStyle; ++index)
            {
                kv::factory::buildSet(set, static_cast<kv::factory::Style>(style), index);
                benchmark::DoNotOptimize(set);
            }
    state.SetItemsProcessed(state.iterations() * kv::kNumStyles * kv::kSetsPerStyle);
}
BENCHMARK(buildAllFactorySets)->Unit(benchmark::kMillisecond);
