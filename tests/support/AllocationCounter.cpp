#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime; g++ ships the runtime without this header.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                                         void (*onFree)(const volatile void*));
#endif

namespace
{
thread_local int64_t allocations = 0;
thread_local int depth = 0;

void noteAllocation() noexcept
{
    if (depth > 0)
        ++allocations;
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

#if defined(__SANITIZE_ADDRESS__)
// Sanitizer builds keep their own allocator so that it can track memory; it
// reports every allocation, malloc included, through its hook.
namespace
{
void countMalloc(const volatile void*, std::size_t)
{
    noteAllocation();
}

void ignoreFree(const volatile void*) {}

[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(countMalloc, ignoreFree);
} // namespace
#else
namespace
{
void* allocate(std::size_t size)
{
    noteAllocation();
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t align)
{
    noteAllocation();
    const auto alignment = static_cast<std::size_t>(align);
    size = (size + alignment - 1) / alignment * alignment;
    if (void* p = std::aligned_alloc(alignment, size == 0 ? alignment : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

// Replacing the global operators routes every C++ allocation of the test
// binary through the counter.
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
