#pragma once

#include <cstdint>

namespace kv::test
{
// Counts heap allocations made by the current thread while a scope is alive.
// The test binary replaces the global operator new to feed it, so any
// allocation inside a real-time path shows up as a non-zero count.
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    int64_t count() const noexcept;

private:
    int64_t start;
};
} // namespace kv::test
