#include "tools/FactorySetHash.h"

#include <cinttypes>
#include <cstdio>

// Prints the fingerprint of the 128 factory sets. Run it after a deliberate
// change of the generator and copy the value into the factory-set tests.
int main()
{
    std::printf("0x%016" PRIx64 "\n", kv::tools::factorySetsHash());
    return 0;
}
