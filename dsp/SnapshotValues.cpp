#include "dsp/SnapshotValues.h"

#include <algorithm>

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
        integral[i] = list[i].kind == Kind::Choice || list[i].kind == Kind::Int;
    }
}

void SnapshotSanitiser::sanitise(const Snapshot& in, Snapshot& out) const noexcept
{
    for (size_t i = 0; i < static_cast<size_t>(kNumParams); ++i)
    {
        float v = in.values[i];
        if (! std::isfinite(v))
            v = fallback[i];
        if (integral[i])
            v = static_cast<float>(std::lround(v));
        out.values[i] = std::clamp(v, minimum[i], maximum[i]);
    }
}

Snapshot SnapshotSanitiser::defaults() const noexcept
{
    Snapshot s;
    s.values = fallback;
    return s;
}
} // namespace kv::dsp
