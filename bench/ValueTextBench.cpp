#include "model/Params.h"
#include "model/ValueText.h"

#include <benchmark/benchmark.h>

// The controller redraws the compact texts of fifteen pots up to 30 times a
// second on its frame thread; this is the cost of one text of each entry.
static void formatEveryParameter(benchmark::State& state)
{
    const auto& list = kv::params();
    for (auto _ : state)
        for (const auto& info : list)
            benchmark::DoNotOptimize(kv::formatValue(info, info.def, true));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(list.size()));
}
BENCHMARK(formatEveryParameter);
