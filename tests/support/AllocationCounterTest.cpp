#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The zero-allocation tests of the real-time paths trust this counter, so it
// must see an allocation when one happens, in every build.
TEST(AllocationCounter, SeesAllocationsOfThisThreadOnly)
{
    kv::test::AllocationCounter counter;
    EXPECT_EQ(counter.count(), 0);
    auto p = std::make_unique<std::vector<int>>(100);
    EXPECT_GE(counter.count(), 2);
    const auto before = counter.count();
    std::thread([] { std::vector<int> other(10); }).join();
    EXPECT_LE(counter.count() - before, 2); // the thread object itself, not the other thread's vector
}
