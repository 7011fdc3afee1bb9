/*
 * Parses the command line first, because its filter decides which benchmarks run.
 */
#include "BenchmarkCommandLine.h"

int main(int argc, char** argv)
{
    kv::bench::parseBenchmarkArguments(argc, argv);
    return kv::bench::runSelectedBenchmarks();
}
