#include "sets/SetLibrary.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

// The first use of the set library, at start-up: generating the 128 factory
// sets and scanning the user folder, here holding 0 or N user set files.
static void constructSetLibrary(benchmark::State& state)
{
    const juce::File home = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                .getNonexistentChildFile("korvane-bench-home", "", false);
    home.createDirectory();
    const juce::String previous = juce::SystemStats::getEnvironmentVariable("HOME", {});
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);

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

    setenv("HOME", previous.toRawUTF8(), 1);
    home.deleteRecursively();
}
BENCHMARK(constructSetLibrary)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond);
