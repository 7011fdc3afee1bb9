#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local int64_t allocations = 0;
thread_local int depth = 0;

[[maybe_unused]] void* allocate(std::size_t size)
{
    if (depth > 0)
        ++allocations;
    if (size == 0)
        size = 1;
    if (void* p = std::malloc(size))
        return p;
    throw std::bad_alloc();
}

[[maybe_unused]] void* allocateAligned(std::size_t size, std::align_val_t align)
{
    if (depth > 0)
        ++allocations;
    const auto alignment = static_cast<std::size_t>(align);
    size = (size + alignment - 1) / alignment * alignment;
    if (void* p = std::aligned_alloc(alignment, size == 0 ? alignment : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

namespace kv::test
{
AllocationCounter::AllocationCounter() noexcept : start(allocations)
{
    ++depth;
}

AllocationCounter::~AllocationCounter()
{
    --depth;
}

int64_t AllocationCounter::count() const noexcept
{
    return allocations - start;
}
} // namespace kv::test

// Sanitizer builds keep their own allocator so that they can track memory.
#if ! defined(__SANITIZE_ADDRESS__)
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate(size); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate(size); } catch (...) { return nullptr; }
}
void* operator new(std::size_t size, std::align_val_t align) { return allocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return allocateAligned(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
#endif
