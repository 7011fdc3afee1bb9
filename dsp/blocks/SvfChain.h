#pragma once

#include "dsp/blocks/Filters.h"
#include "dsp/blocks/Lanes.h"

#include <algorithm>

namespace kv::dsp
{
// The four filters' states, gains and dampings in lanes (first left, first
// right, second left, second right), shared by the two ways of running them.
struct SvfLanes
{
    lanes::F4 g {}, k {}, a1 {}, ga1 {}, ic1 {}, ic2 {};

    SvfLanes(const Svf& firstL, const Svf& firstR, const Svf& secondL, const Svf& secondR, float firstG,
             float firstK, float secondG, float secondK) noexcept
    {
        const float a1First = Svf::a1For(firstG, firstK), a1Second = Svf::a1For(secondG, secondK);
        g = lanes::F4 { firstG, firstG, secondG, secondG };
        k = lanes::F4 { firstK, firstK, secondK, secondK };
        a1 = lanes::F4 { a1First, a1First, a1Second, a1Second };
        ga1 = g * a1;
        ic1 = lanes::F4 { firstL.ic1, firstR.ic1, secondL.ic1, secondR.ic1 };
        ic2 = lanes::F4 { firstL.ic2, firstR.ic2, secondL.ic2, secondR.ic2 };
    }

    void storeTo(Svf& firstL, Svf& firstR, Svf& secondL, Svf& secondR) const noexcept
    {
        firstL = { ic1[0], ic2[0] };
        firstR = { ic1[1], ic2[1] };
        secondL = { ic1[2], ic2[2] };
        secondR = { ic1[3], ic2[3] };
    }
};

// Two stereo state-variable filters in series (a first pair, left and right,
// whose band and high outputs feed a second pair), with coefficients fixed
// for a stretch: the four filters run side by side in four lanes, first left,
// first right, second left, second right. They run as a wavefront: at step s
// the first pair takes sample s and the second pair what the first gave at
// step s - 1, so one step costs one filter's arithmetic. Each lane does
// Svf::process's operations with its own coefficients, and the states between
// runs are those of one sample at a time, so the bits do not depend on how
// the samples are cut into runs.
struct SvfChain : SvfLanes
{
    using SvfLanes::SvfLanes;

    // pairs holds the first pair's inputs of n samples as (left, right) and
    // four floats of room after them (cleared here); outs gets the second
    // pair's high outputs the same way, with two floats of room. between(band,
    // high) gives the second pair's inputs from the first pair's outputs, in
    // lanes 0 and 1, with the arithmetic of one sample at a time.
    template <typename Between>
    void run(float* pairs, float* outs, int n, Between between) noexcept
    {
        using lanes::F4;
        using lanes::I4;
        if (n < 1)
            return;
        std::fill(pairs + 2 * n, pairs + 2 * n + 4, 0.0f);
        F4 next {};
        // keep: the lanes with no sample at this step (the second pair at the
        // first, the first pair after the last), whose states stay.
        auto step = [&](int s, I4 keep)
        {
            const F4 in = __builtin_shufflevector(lanes::load(pairs + 2 * s), next, 0, 1, 4, 5);
            const F4 band = a1 * ic1 + ga1 * (in - ic2);
            const F4 low = ic2 + g * band;
            const F4 high = in - k * band - low;
            ic1 = lanes::select(keep, ic1, 2.0f * band - ic1);
            ic2 = lanes::select(keep, ic2, 2.0f * low - ic2);
            next = between(band, high);
            if (s > 0)
                lanes::store(outs + 2 * (s - 1), lanes::shuffle<2, 3, 0, 1>(high));
        };
        step(0, I4 { 0, 0, -1, -1 });
        for (int s = 1; s < n; ++s)
            step(s, I4 { 0, 0, 0, 0 });
        step(n, I4 { -1, -1, 0, 0 });
    }

    // run() with the first pair's inputs made in the same loop: source()
    // gives the next sample's (left, right) in lanes 0 and 1 (the others are
    // not read), called once per sample in order. A source that makes its
    // inputs here (oscillators, noise) has its work done while the filters
    // wait on their own recurrence, where a pass of its own before run()
    // would add its time to theirs. The second pair runs two steps behind
    // the first, not one: a step then waits only on the last through the
    // filters' seven dependent operations, not also on the between() of the
    // step before. The same operations and the same bits as run().
    template <typename Source, typename Between>
    void runFrom(Source source, float* outs, int n, Between between) noexcept
    {
        using lanes::F4;
        using lanes::I4;
        if (n < 1)
            return;
        F4 next {}, later {};
        auto step = [&](int s, F4 first, I4 keep)
        {
            const F4 in = __builtin_shufflevector(first, later, 0, 1, 4, 5);
            const F4 band = a1 * ic1 + ga1 * (in - ic2);
            const F4 low = ic2 + g * band;
            const F4 high = in - k * band - low;
            ic1 = lanes::select(keep, ic1, 2.0f * band - ic1);
            ic2 = lanes::select(keep, ic2, 2.0f * low - ic2);
            later = next;
            next = between(band, high);
            if (s > 1)
                lanes::store(outs + 2 * (s - 2), lanes::shuffle<2, 3, 0, 1>(high));
        };
        step(0, source(), I4 { 0, 0, -1, -1 });
        if (n > 1)
            step(1, source(), I4 { 0, 0, -1, -1 });
        else
            step(1, F4 {}, I4 { -1, -1, -1, -1 });
        for (int s = 2; s < n; ++s)
            step(s, source(), I4 { 0, 0, 0, 0 });
        for (int s = std::max(n, 2); s < n + 2; ++s)
            step(s, F4 {}, I4 { -1, -1, 0, 0 });
    }
};
// SvfChain's four filters with the states' updates written straight in terms
// of the states: with v = x - ic2, Svf::process's 2 band - ic1 is
// (2 a1 - 1) ic1 + 2 g a1 v and its 2 low - ic2 is (ic2 + 2 g a1 ic1) +
// 2 g g a1 v, with the same coefficients (2 a1 - 1 is exact for a1 >= 1/4,
// the doublings always are). A state then waits on three dependent
// operations a sample, not seven, for roundings of its own: the outputs stay
// within a few parts in 10^7 of the signal of Svf::process's. The outputs
// (band, low, high) are Svf::process's arithmetic on the states. As in
// SvfChain, the states between runs are those of one sample at a time, so
// the bits do not depend on how the samples are cut into runs.
struct DirectSvfChain : SvfLanes
{
    lanes::F4 keep1 {}, twoGa1 {}, twoGga1 {};

    DirectSvfChain(const Svf& firstL, const Svf& firstR, const Svf& secondL, const Svf& secondR, float firstG,
                   float firstK, float secondG, float secondK) noexcept
        : SvfLanes(firstL, firstR, secondL, secondR, firstG, firstK, secondG, secondK)
    {
        keep1 = 2.0f * a1 - 1.0f;
        twoGa1 = 2.0f * ga1;
        twoGga1 = 2.0f * (g * ga1);
    }

    // SvfChain::runFrom's contract: source() gives the next sample's (left,
    // right) in lanes 0 and 1, once per sample in order; outs gets the
    // second pair's high outputs as (left, right) pairs, with two floats of
    // room after them. The second pair runs Behind steps behind the first:
    // from a state to the second pair's next input take the outputs' and
    // between()'s operations, more than one step of the short recurrence,
    // so Behind is about their count over three.
    template <int Behind, typename Source, typename Between>
    void runFrom(Source source, float* outs, int n, Between between) noexcept
    {
        static_assert(Behind >= 1);
        using lanes::F4;
        using lanes::I4;
        if (n < 1)
            return;
        F4 queue[Behind] = {}; // queue[j]: between() of j + 1 steps before
        auto step = [&](int s, F4 first, I4 keep)
        {
            const F4 in = __builtin_shufflevector(first, queue[Behind - 1], 0, 1, 4, 5);
            const F4 v = in - ic2;
            const F4 band = a1 * ic1 + ga1 * v;
            const F4 low = ic2 + g * band;
            const F4 high = in - k * band - low;
            const F4 next1 = keep1 * ic1 + twoGa1 * v;
            const F4 next2 = (ic2 + twoGa1 * ic1) + twoGga1 * v;
            ic1 = lanes::select(keep, ic1, next1);
            ic2 = lanes::select(keep, ic2, next2);
            for (int j = Behind - 1; j > 0; --j)
                queue[j] = queue[j - 1];
            queue[0] = between(band, high);
            if (s >= Behind)
                lanes::store(outs + 2 * (s - Behind), lanes::shuffle<2, 3, 0, 1>(high));
        };
        // keep: the lanes with no sample at this step, whose states stay.
        const I4 firstOnly { 0, 0, -1, -1 }, both { 0, 0, 0, 0 }, secondOnly { -1, -1, 0, 0 };
        const I4 neither { -1, -1, -1, -1 };
        int s = 0;
        for (; s < std::min(n, Behind); ++s)
            step(s, source(), firstOnly);
        for (; s < Behind; ++s)
            step(s, F4 {}, neither);
        for (; s < n; ++s)
            step(s, source(), both);
        for (; s < n + Behind; ++s)
            step(s, F4 {}, secondOnly);
    }
};
} // namespace kv::dsp
