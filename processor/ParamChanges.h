#pragma once

#include "model/Params.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace kv
{
// Which parameters changed since the audio thread last took them: one bit per
// catalogue index, marked by whichever thread changed the value (after the
// parameter tree stored it) and taken whole by the next audio block, so a
// block in which nothing moved costs one load instead of a read of every
// parameter. Never waits, allocates or calls the system.
class ParamChanges
{
public:
    static constexpr int kWords = (kNumParams + 63) / 64;

    // Everything counts as changed until first taken.
    ParamChanges() noexcept { markAll(); }

    // Any thread, after the new value is stored.
    void mark(int index) noexcept
    {
        if (index < 0 || index >= kNumParams)
            return;
        words[static_cast<size_t>(index) / 64].fetch_or(uint64_t { 1 } << (index % 64), std::memory_order_release);
        pending.store(true, std::memory_order_release);
    }

    void markAll() noexcept
    {
        for (int w = 0; w < kWords; ++w)
            words[static_cast<size_t>(w)].store(wordMask(w), std::memory_order_release);
        pending.store(true, std::memory_order_release);
    }

    // The audio thread: calls `read(index)` once for every parameter marked
    // since the last take, in catalogue order. A mark that lands while this
    // runs is either taken now or left pending for the next take.
    template <typename Read>
    void take(Read&& read) noexcept
    {
        // The flag is cleared before the words are read, so a mark made after
        // its word was read raises the flag again.
        if (! pending.load(std::memory_order_acquire) || ! pending.exchange(false, std::memory_order_acq_rel))
            return;
        for (int w = 0; w < kWords; ++w)
        {
            uint64_t bits = words[static_cast<size_t>(w)].exchange(0, std::memory_order_acq_rel);
            while (bits != 0)
            {
                read(w * 64 + __builtin_ctzll(bits));
                bits &= bits - 1;
            }
        }
    }

private:
    // The bits of word `w` that stand for a parameter.
    static constexpr uint64_t wordMask(int w) noexcept
    {
        const int rest = kNumParams - w * 64;
        return rest >= 64 ? ~uint64_t { 0 } : (uint64_t { 1 } << rest) - 1;
    }

    std::array<std::atomic<uint64_t>, kWords> words {};
    std::atomic<bool> pending { false };
};
} // namespace kv
