#pragma once

#include <array>
#include <atomic>

namespace kv::dsp
{
// One note recorded into the pattern: a whole step, or (merge) only the gate
// of an existing step.
struct Recording
{
    int pattern = 0;
    int track = 0;
    int step = 0;
    int velocity = 100; // 1..127
    int pitch = 0;      // -48..48
    int gate = 3;       // index into kGateSteps
    bool merge = false;
};

// Single-producer (audio thread), single-consumer (message thread) ring of
// recordings. One slot always stays free, so at most Capacity - 1 wait. Each
// side publishes its own index with a release store after touching the slot.
class RecordFifo
{
public:
    static constexpr int kCapacity = 256;

    // Audio thread. False (and the record dropped) when the ring is full.
    bool push(const Recording& record) noexcept
    {
        const int write = writeIndex.load(std::memory_order_acquire);
        const int read = readIndex.load(std::memory_order_acquire);
        if (waiting(write, read) >= kCapacity - 1)
            return false;
        slots[static_cast<size_t>(write)] = record;
        writeIndex.store((write + 1) % kCapacity, std::memory_order_release);
        return true;
    }

    // Message thread. False when nothing waits.
    bool pop(Recording& record) noexcept
    {
        const int write = writeIndex.load(std::memory_order_acquire);
        const int read = readIndex.load(std::memory_order_acquire);
        if (waiting(write, read) < 1)
            return false;
        record = slots[static_cast<size_t>(read)];
        readIndex.store((read + 1) % kCapacity, std::memory_order_release);
        return true;
    }

private:
    static int waiting(int write, int read) noexcept
    {
        const int n = write - read;
        return n < 0 ? n + kCapacity : n;
    }

    std::array<Recording, kCapacity> slots {};
    std::atomic<int> readIndex { 0 };
    std::atomic<int> writeIndex { 0 };
};
} // namespace kv::dsp
