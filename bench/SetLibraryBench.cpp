#include "sets/SetLibrary.h"
#include "support/TempHome.h"

#include <benchmark/benchmark.h>

// The first use of the set library, at start-up: generating the 128 factory
// sets and scanning the user folder, here holding 0 or N user set files.
static void constructSetLibrary(benchmark::State& state)
{
    const kv::test::TempHome home;
    const juce::File folder = kv::SetLibrary::userFolder();
    folder.createDirectory();
    const kv::Set set = kv::Set::init();
    for (int i = 0; i < state.range(0); ++i)
    {
        kv::Set user = set;
        user.name = "User Set " + juce::String(i);
        kv::writeSetFile(user, folder.getChildFile(user.name + ".kvset"));
    }

    for (auto _ : state)
    {
        kv::SetLibrary lib;
        benchmark::DoNotOptimize(lib.userSets.data());
    }
}
BENCHMARK(constructSetLibrary)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond);
