#include "dsp/SnapshotValues.h"

#include "dsp/blocks/Dispatch.h"
#include "dsp/blocks/Lanes8.h"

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
    using namespace lanes8;
    constexpr size_t count = static_cast<size_t>(kNumParams);
    for (size_t i = 0; i < count; i += kWidth)
    {
        F8 v;
        if (i + kWidth <= count)
            v = load(in.values.data() + i);
        else
        {
            float rest[kWidth] {};
            std::memcpy(rest, in.values.data() + i, (count - i) * sizeof(float));
            v = load(rest);
        }
        // Not finite (NaN fails every compare) reads as the default.
        v = select(abs(v) <= std::numeric_limits<float>::max(), v, load(fallback.data() + i));
        const F8 lo = load(minimum.data() + i), hi = load(maximum.data() + i);
        v = select(v < lo, lo, v);
        v = select(hi < v, hi, v);
        // Rounded half away from zero, as lround: the range holds the value
        // well inside the integers, where v - trunc(v) is exact.
        const F8 whole = __builtin_convertvector(__builtin_convertvector(v, I8), F8);
        const F8 part = v - whole;
        const F8 up = select(part >= 0.5f, splat(1.0f), splat(0.0f));
        const F8 down = select(part <= -0.5f, splat(1.0f), splat(0.0f));
        v = select(loadMask(integral.data() + i), (whole + up) - down, v);
        if (i + kWidth <= count)
            store(out.values.data() + i, v);
        else
        {
            float rest[kWidth];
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
