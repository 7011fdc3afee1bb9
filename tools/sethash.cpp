#include "tools/FactorySetHash.h"

#include <cstdio>

// Prints the fingerprint of the 128 factory sets. Run it after a deliberate
// change of the generator and copy the value into the factory-set tests.
int main()
{
    std::printf("%s\n", kv::tools::fingerprintText(kv::tools::factorySetsHash()).c_str());
    return 0;
}
