#pragma once

#include <array>
#include <atomic>

namespace kv
{
// A lock-free ring from one producer thread to one consumer thread, in order.
// One slot always stays free, so at most Capacity - 1 items wait. Each side
// publishes its own index with a release store after touching the slot and
// reads the other's with an acquire load, so an item is whole when seen.
// Neither side ever waits, allocates or calls the system.
template <typename T, int Capacity>
class SpscRing
{
public:
    static constexpr int kCapacity = Capacity;

    // Producer. False (and the item dropped) when the ring is full.
    bool push(const T& item) noexcept
    {
        const int write = writeIndex.load(std::memory_order_relaxed); // only this side writes it
        const int read = readIndex.load(std::memory_order_acquire);
        if (waiting(write, read) >= kCapacity - 1)
            return false;
        slots[static_cast<size_t>(write)] = item;
        writeIndex.store((write + 1) % kCapacity, std::memory_order_release);
        return true;
    }

    // Consumer. False when nothing waits.
    bool pop(T& item) noexcept
    {
        const int write = writeIndex.load(std::memory_order_acquire);
        const int read = readIndex.load(std::memory_order_relaxed); // only this side writes it
        if (waiting(write, read) < 1)
            return false;
        item = slots[static_cast<size_t>(read)];
        readIndex.store((read + 1) % kCapacity, std::memory_order_release);
        return true;
    }

    // Either side; exact only on the consumer's own thread.
    bool empty() const noexcept
    {
        return writeIndex.load(std::memory_order_acquire) == readIndex.load(std::memory_order_acquire);
    }

private:
    static int waiting(int write, int read) noexcept
    {
        const int n = write - read;
        return n < 0 ? n + kCapacity : n;
    }

    std::array<T, kCapacity> slots {};
    std::atomic<int> readIndex { 0 };
    std::atomic<int> writeIndex { 0 };
};
} // namespace kv
