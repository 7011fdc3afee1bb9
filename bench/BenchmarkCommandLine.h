#pragma once

// The command line of the Google Benchmark binaries, answered as the
// project's other tools answer theirs: the framework's own options work as
// usual; --help, -h, an unknown option and an option with a bad value print
// the usage and end with exit code 2, timing nothing; a filter that selects
// no benchmark fails the run.
//
//   int main(int argc, char** argv)
//   {
//       kv::bench::parseBenchmarkArguments(argc, argv);
//       ...
//       return kv::bench::runSelectedBenchmarks();
//   }

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kv::bench
{
namespace detail
{
inline std::string& programName()
{
    static std::string name = "korvane_bench";
    return name;
}

inline void printUsage(std::FILE* to)
{
    std::fprintf(to,
                 "usage: %s [--benchmark_filter=REGEX] [--benchmark_... options]\n"
                 "Times the benchmarks the filter selects (all unless told); --help lists Google Benchmark's options.\n",
                 programName().c_str());
}

// The framework calls this for --help and for a report format or colour it
// does not know, and would then end the program with exit code 0.
[[noreturn]] inline void helpAndRefuse()
{
    benchmark::PrintDefaultHelp();
    printUsage(stdout);
    std::exit(2);
}
} // namespace detail

// Takes Google Benchmark's options out of the command line; anything else
// ends the program after the usage.
inline void parseBenchmarkArguments(int& argc, char** argv)
{
    if (argc > 0)
    {
        const std::string path = argv[0];
        detail::programName() = path.substr(path.find_last_of('/') + 1);
    }
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "-h")
            detail::helpAndRefuse();
    benchmark::Initialize(&argc, argv, detail::helpAndRefuse);
    // Names each option it did not take (a bad value leaves its option untaken).
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
    {
        std::fflush(stdout);
        detail::printUsage(stderr);
        std::exit(2);
    }
}

// Runs (or, with --benchmark_list_tests, lists) what the filter selects.
inline int runSelectedBenchmarks()
{
    const size_t selected = benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The framework has said that the filter matched nothing.
    return selected == 0 ? 1 : 0;
}
} // namespace kv::bench
