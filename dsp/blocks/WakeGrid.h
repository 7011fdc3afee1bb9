#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace kv::dsp
{
// The clock of an effect that sleeps through silence. It counts the samples
// of every block the effect is handed, and a sleeping effect wakes at the start
// of the kCell-sample cell of that count which holds its first input, so it
// starts the same (its modulators, its groups) wherever the host's blocks
// begin.
struct WakeGrid
{
    static constexpr int kCell = 64;

    int64_t clock = 0;

    // Counts a block of n samples; returns the count at its start.
    int64_t advance(int n) noexcept
    {
        const int64_t blockStart = clock;
        clock += n;
        return blockStart;
    }

    // The place of sample `count` of the clock within its cell.
    static int inCell(int64_t count) noexcept { return static_cast<int>(count % kCell); }

    // The first of n stereo samples whose level is above `floor`; n when none is.
    static int firstAbove(const float* left, const float* right, int n, float floor) noexcept
    {
        int first = 0;
        while (first < n && std::abs(left[first]) + std::abs(right[first]) <= floor)
            ++first;
        return first;
    }
};

// Silence counted in whole cells of the clock, so that an effect falls asleep
// at the end of a cell: on the same sample however the host splits its
// blocks, with its modulators and states stopped at the same point.
struct CellSilence
{
    int samples = 0;    // of the whole quiet cells since the last sound
    bool heard = false; // the current cell so far had input or output

    void hear(bool sounded) noexcept { heard = heard || sounded; }
    // Woken by input in the current cell.
    void wake() noexcept
    {
        samples = 0;
        heard = true;
    }
    // Grows only while cells run, and they stop once asleep: no overflow.
    void endCell() noexcept
    {
        samples = heard ? 0 : samples + WakeGrid::kCell;
        heard = false;
    }
};

// The sends of the cell a sleeping effect is in. An effect that wakes in the
// middle of a cell runs the cell's earlier samples on them, as it would have
// had its block begun with the cell: a sub-threshold send is still a send.
struct CellSends
{
    alignas(16) std::array<float, WakeGrid::kCell> left {}, right {};

    // n samples of the sends, the first at place `at` of the cell (at + n <= kCell).
    void keep(const float* sendLeft, const float* sendRight, int at, int n) noexcept
    {
        std::copy_n(sendLeft, n, left.begin() + at);
        std::copy_n(sendRight, n, right.begin() + at);
    }

    // Of a block of sends whose first sample is `blockStart` on the clock,
    // keeps those of the cell that holds its sample `upTo` which come before
    // that sample; returns how many of the cell's samples do (kept here by now).
    int keepCellBefore(const float* sendLeft, const float* sendRight, int64_t blockStart, int upTo) noexcept
    {
        const int at = WakeGrid::inCell(blockStart + upTo);
        const int from = std::max(upTo - at, 0);
        keep(sendLeft + from, sendRight + from, WakeGrid::inCell(blockStart + from), upTo - from);
        return at;
    }
};

// A block of an effect that sleeps through silence, run a cell of its clock at
// a time so that its silence is counted on that clock. A sleeping effect wakes
// at the start of the cell that holds its first input (above inputFloor), so
// its modulators start the same wherever blocks begin; the cell's samples
// before that input run on the sends they had, unheard: a block that began
// earlier in the cell has already played them, as silence.
//   isIdle()               whether the effect sleeps, from quiet's count
//   unheard(left, right, n) runs n kept send samples into nothing
//   render(from, n)         runs samples [from, from + n) of the block and
//                           returns its loudest output (|left| + |right|)
//   cellEnded()             after quiet.endCell(), at the end of each cell
template <typename IsIdle, typename Unheard, typename Render, typename CellEnded>
inline void runInCells(int64_t blockStart, const float* sendLeft, const float* sendRight, int n, float inputFloor,
                       float outputFloor, CellSilence& quiet, CellSends& asleep, IsIdle isIdle, Unheard unheard,
                       Render render, CellEnded cellEnded) noexcept
{
    for (int done = 0; done < n;)
    {
        const int at = WakeGrid::inCell(blockStart + done);
        int piece = std::min(n - done, WakeGrid::kCell - at);
        const int first = quiet.heard && ! isIdle()
                              ? 0
                              : WakeGrid::firstAbove(sendLeft + done, sendRight + done, piece, inputFloor);
        const bool sounded = first < piece;
        if (isIdle())
        {
            asleep.keep(sendLeft + done, sendRight + done, at, first);
            if (first == piece)
            {
                done += piece;
                continue;
            }
            if (at + first > 0)
                unheard(asleep.left.data(), asleep.right.data(), at + first);
            quiet.wake();
            done += first;
            piece -= first;
        }
        const float peak = render(done, piece);
        quiet.hear(sounded || peak > outputFloor);
        done += piece;
        if (WakeGrid::inCell(blockStart + done) == 0)
        {
            quiet.endCell();
            cellEnded();
        }
    }
}
} // namespace kv::dsp
