#pragma once

#include "model/Params.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>

namespace kv
{
// What a VST3 host may still hand back of the values a set load reported.
//
// A VST3 host takes every value the plug-in reports from its message thread
// as an edit: it queues it and passes it to the plug-in's processing with its
// next block. A host that opens a project sets the program it saved, which
// loads a set and reports its values, and restores the saved state before any
// block has run (Ardour does both when it opens a session). The queued
// program values then arrive after the restore and overwrite it.
//
// So a restore keeps the parameters whose report may still be queued: those
// reported with at most one block begun since, to another value than the
// restore gave them. Once the host's restore call has returned (the wrapper
// drops reports made during it), the processor reports their restored
// values again; the host queues those after the stale ones, and the restored
// values are the ones delivered.
//
// Until then a stale value the host hands back is refused as it arrives: a
// host may hand its queue back at once, before the repeat (a plug-in
// validator sets the program parameter and then restores, in one call, and
// asks for the state right after), and the plug-in would otherwise play, and
// save, the program's values in place of the restored ones.
//
// Message thread only, but for handedBack(), which any thread may ask; the
// block count comes from the audio thread.
class ReportedValues
{
public:
    ReportedValues() noexcept { forgetHandBacks(); }

    // Long enough for the host's restore call to have returned before the
    // values are reported again.
    static constexpr double kRepeatDelayMs = 20.0;

    // Parameter `index` was reported with the normalised value `value` while
    // `blocks` audio blocks had begun.
    void reported(int index, float value, int64_t blocks) noexcept
    {
        const auto i = static_cast<size_t>(index);
        reportedAt[i] = blocks;
        reportedValue[i] = value;
    }

    // A restore at `nowMs` gave parameter i the normalised value `restored[i]`
    // while `blocks` audio blocks had begun.
    void restored(const std::array<float, kNumParams>& restoredValues, int64_t blocks, double nowMs) noexcept
    {
        anyPending = false;
        for (size_t i = 0; i < pending.size(); ++i)
        {
            pending[i] = blocks - reportedAt[i] <= 1 && reportedValue[i] != restoredValues[i];
            anyPending = anyPending || pending[i];
            handBack[i].store(pending[i] ? reportedValue[i] : kNone, std::memory_order_relaxed);
        }
        dueMs = nowMs + kRepeatDelayMs;
    }

    // A set load reports values of its own, which supersede the restore's.
    void cancel() noexcept
    {
        anyPending = false;
        forgetHandBacks();
    }

    // Any thread: whether parameter `index` now holding the normalised value
    // `value` is a stale report handed back after the restore, to be refused.
    bool handedBack(int index, float value) const noexcept
    {
        return handBack[static_cast<size_t>(index)].load(std::memory_order_relaxed) == value;
    }

    // Whether the delay after a restore has passed with values to report again.
    bool due(double nowMs) const noexcept { return anyPending && nowMs >= dueMs; }

    // When due, calls repeat(index, stale) for every parameter to report
    // again, with the value the host may still hand back, and returns true;
    // otherwise does nothing.
    template <typename Repeat>
    bool takeDue(double nowMs, Repeat&& repeat)
    {
        if (! due(nowMs))
            return false;
        anyPending = false;
        // The repeated values now follow the stale ones in the host's queue.
        forgetHandBacks();
        for (size_t i = 0; i < pending.size(); ++i)
            if (pending[i])
                repeat(static_cast<int>(i), reportedValue[i]);
        return true;
    }

private:
    static constexpr int64_t kNever = std::numeric_limits<int64_t>::min() / 2;
    // Equal to no value, itself included.
    static constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

    void forgetHandBacks() noexcept
    {
        for (auto& value : handBack)
            value.store(kNone, std::memory_order_relaxed);
    }

    std::array<int64_t, kNumParams> reportedAt = filled(kNever);
    std::array<float, kNumParams> reportedValue {};
    std::array<bool, kNumParams> pending {};
    std::array<std::atomic<float>, kNumParams> handBack; // the stale value of each pending parameter, else kNone
    bool anyPending = false;
    double dueMs = 0.0;

    static constexpr std::array<int64_t, kNumParams> filled(int64_t value) noexcept
    {
        std::array<int64_t, kNumParams> all {};
        for (auto& v : all)
            v = value;
        return all;
    }
};
} // namespace kv
