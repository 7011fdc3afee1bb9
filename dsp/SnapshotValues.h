#pragma once

#include "dsp/EngineShared.h"

#include <array>
#include <cmath>

namespace kv::dsp
{
// Makes a parameter snapshot safe to index with: every value finite and inside
// its catalogue range, choices and integers rounded to the nearest whole value.
// A value that is not finite reads as the parameter's default. The ranges are
// copied from the catalogue once at construction, so sanitising touches no
// string and allocates nothing.
class SnapshotSanitiser
{
public:
    SnapshotSanitiser(); // any thread but the audio thread: reads the catalogue

    void sanitise(const Snapshot& in, Snapshot& out) const noexcept;

    // The catalogue defaults as a snapshot.
    Snapshot defaults() const noexcept;

private:
    std::array<float, kNumParams> minimum {};
    std::array<float, kNumParams> maximum {};
    std::array<float, kNumParams> fallback {};
    std::array<bool, kNumParams> integral {};
};

// Readers of a sanitised snapshot.
inline float value(const Snapshot& s, int index) noexcept
{
    return s.values[static_cast<size_t>(index)];
}

inline int intValue(const Snapshot& s, int index) noexcept
{
    return static_cast<int>(std::lround(s.values[static_cast<size_t>(index)]));
}

inline bool boolValue(const Snapshot& s, int index) noexcept
{
    return s.values[static_cast<size_t>(index)] > 0.5f;
}

inline float trackValue(const Snapshot& s, int track, param::TrackKey key) noexcept
{
    return value(s, param::track(track, key));
}
} // namespace kv::dsp
