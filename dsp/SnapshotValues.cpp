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

KV_WIDE_DISPATCH
void SnapshotSanitiser::sanitise(const Snapshot& in, Snapshot& out) const noexcept
{
    // Eight parameters at a time, without a branch: once per block over every
    // parameter, it is a fixed cost of every set. The snapshot's values are
    // copied into a padded group so the last one is read like the others.
    using namespace lanes;
    constexpr size_t count = static_cast<size_t>(kNumParams);
    for (size_t i = 0; i < count; i += kWidth8)
    {
        F8 v;
        if (i + kWidth8 <= count)
            v = load8(in.values.data() + i);
        else
        {
            float rest[kWidth8] {};
            std::memcpy(rest, in.values.data() + i, (count - i) * sizeof(float));
            v = load8(rest);
        }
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
        v = select(load8(integral.data() + i), (whole + up) - down, v);
        if (i + kWidth8 <= count)
            store(out.values.data() + i, v);
        else
        {
            float rest[kWidth8];
            store(rest, v);
            std::memcpy(out.values.data() + i, rest, (count - i) * sizeof(float));
        }
    }
}

Snapshot SnapshotSanitiser::defaults() const noexcept
{
    Snapshot s;
    std::copy_n(fallback.begin(), kNumParams, s.values.begin());
    return s;
}
} // namespace kv::dsp
