#include "bench/tools/ToolArgs.h"
#include "tools/FactorySetHash.h"

#include <cstdio>

// Prints the fingerprint of the 128 factory sets. Run it after a deliberate
// change of the generator and copy the value into the factory-set tests. It
// takes no arguments; its command line is read as the bench tools read theirs.
int main(int argc, char** argv)
{
    kv::bench::ToolArgs args(argc, argv, "korvane_sethash",
                             "Prints the fingerprint of the 128 generated factory sets, the value\n"
                             "FactoryInvariants.FingerprintOfAllSets (tests/sets/FactoryInvariantsTest.cpp) holds.\n");
    args.operands(0, 0, "");
    args.done();
    std::printf("%s\n", kv::tools::fingerprintText(kv::tools::factorySetsHash()).c_str());
    return 0;
}
