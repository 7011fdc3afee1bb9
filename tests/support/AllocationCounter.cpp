#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

#if defined(__has_feature)
#define KORVANE_HAS_FEATURE(x) __has_feature(x)
#else
#define KORVANE_HAS_FEATURE(x) 0
#endif

#if defined(__SANITIZE_ADDRESS__) || KORVANE_HAS_FEATURE(address_sanitizer) || defined(__SANITIZE_THREAD__) \
    || KORVANE_HAS_FEATURE(thread_sanitizer)
#define KORVANE_ALLOCATOR_HOOK 1
#endif

#if KORVANE_ALLOCATOR_HOOK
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

#if KORVANE_ALLOCATOR_HOOK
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
#elif KORVANE_HAS_FEATURE(realtime_sanitizer)
// The real-time sanitizer owns malloc (and reports any allocation on the audio
// path on its own); C++ allocations are counted here.
namespace
{
void* allocate(std::size_t size)
{
    noteAllocation();
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#else
// Plain builds replace the C allocator's entry points, which every C++
// allocation goes through as well (and so do the framework's heap blocks,
// which call malloc directly). Each forwards to the C library's own allocator.
extern "C"
{
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size)
{
    noteAllocation();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc(count, size);
}

void* realloc(void* p, std::size_t size)
{
    noteAllocation();
    return __libc_realloc(p, size);
}

void free(void* p)
{
    __libc_free(p);
}

void* memalign(std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return 22; // EINVAL
    noteAllocation();
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr)
        return 12; // ENOMEM
    *out = p;
    return 0;
}
}
#endif
