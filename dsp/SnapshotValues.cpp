#include "dsp/SnapshotValues.h"

#include "dsp/blocks/Dispatch.h"
#include "dsp/blocks/WideLanes.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kv::dsp
{
SnapshotSanitiser::SnapshotSanitiser()
{
    const auto& list = params();
    for (size_t i = 0; i < static_cast<size_t>(kNumParams) && i < list.size(); ++i)
    {
        minimum[i] = list[i].min;
        maximum[i] = list[i].max;
        fallback[i] = list[i].def;
        integral[i] = list[i].kind == Kind::Choice || list[i].kind == Kind::Int ? -1 : 0;
    }
}

namespace
{
using lanes::F8;
using lanes::I8;

// Group i's eight values; the last group is padded with zeros, so it is read
// like the others.
[[gnu::always_inline]] inline F8 loadGroup(const Snapshot& in, size_t i) noexcept
{
    constexpr size_t count = static_cast<size_t>(kNumParams);
    if (i + lanes::kWidth8 <= count)
        return lanes::load8(in.values.data() + i);
    float rest[lanes::kWidth8] {};
    std::memcpy(rest, in.values.data() + i, (count - i) * sizeof(float));
    return lanes::load8(rest);
}

[[gnu::always_inline]] inline void storeGroup(Snapshot& out, size_t i, F8 v) noexcept
{
    constexpr size_t count = static_cast<size_t>(kNumParams);
    if (i + lanes::kWidth8 <= count)
    {
        lanes::store(out.values.data() + i, v);
        return;
    }
    float rest[lanes::kWidth8];
    lanes::store(rest, v);
    std::memcpy(out.values.data() + i, rest, (count - i) * sizeof(float));
}

// The group of eight parameters from index i, sanitised by the ranges given.
template <typename Floats, typename Ints>
[[gnu::always_inline]] inline F8 sanitiseGroup(F8 v, const Floats& minimum, const Floats& maximum,
                                               const Floats& fallback, const Ints& integral, size_t i) noexcept
{
    using namespace lanes;
    // Not finite (NaN fails every compare) reads as the default.
    v = select(absOf(v) <= std::numeric_limits<float>::max(), v, load8(fallback.data() + i));
    const F8 lo = load8(minimum.data() + i), hi = load8(maximum.data() + i);
    v = select(v < lo, lo, v);
    v = select(hi < v, hi, v);
    // Rounded half away from zero, as lround: the range holds the value
    // well inside the integers, where v - trunc(v) is exact.
    const F8 whole = __builtin_convertvector(__builtin_convertvector(v, I8), F8);
    const F8 part = v - whole;
    const F8 up = select(part >= 0.5f, splat8(1.0f), splat8(0.0f));
    const F8 down = select(part <= -0.5f, splat8(1.0f), splat8(0.0f));
    return select(load8(integral.data() + i), (whole + up) - down, v);
}
} // namespace

KV_WIDE_DISPATCH
void SnapshotSanitiser::sanitise(const Snapshot& in, Snapshot& out) const noexcept
{
    // Eight parameters at a time, without a branch: once per block over every
    // parameter, it is a fixed cost of every set.
    for (size_t i = 0; i < static_cast<size_t>(kNumParams); i += lanes::kWidth8)
        storeGroup(out, i, sanitiseGroup(loadGroup(in, i), minimum, maximum, fallback, integral, i));
}

KV_WIDE_DISPATCH
void SnapshotSanitiser::sanitiseChanges(const Snapshot& in, Snapshot& out) noexcept
{
    // Most blocks change no parameter, and a moved knob changes a group or
    // two: comparing the bits costs a fraction of sanitising them. A group
    // equal to the last input's is left as the last call wrote it.
    using namespace lanes;
    if (primed)
    {
        // One pass without a branch first: in a block that moved nothing it is all there is.
        I8 moved = splat8(0);
        for (size_t i = 0; i < static_cast<size_t>(kNumParams); i += kWidth8)
            moved |= reinterpret_cast<I8>(loadGroup(in, i)) ^ load8(lastInput.data() + i);
        if (! any(moved != 0))
            return;
    }
    for (size_t i = 0; i < static_cast<size_t>(kNumParams); i += kWidth8)
    {
        const F8 v = loadGroup(in, i);
        const I8 bits = reinterpret_cast<I8>(v);
        if (primed && ! any(bits != load8(lastInput.data() + i)))
            continue;
        store(lastInput.data() + i, bits);
        storeGroup(out, i, sanitiseGroup(v, minimum, maximum, fallback, integral, i));
    }
    primed = true;
}

Snapshot SnapshotSanitiser::defaults() const noexcept
{
    Snapshot s;
    std::copy_n(fallback.begin(), kNumParams, s.values.begin());
    return s;
}
} // namespace kv::dsp
