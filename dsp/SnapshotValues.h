#pragma once

#include "dsp/EngineShared.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <iterator>

namespace kv::dsp
{
// Makes a parameter snapshot safe to index with: every value finite and inside
// its catalogue range, choices and integers rounded to the nearest whole value.
// A value that is not finite reads as the parameter's default. The ranges are
// copied from the catalogue once at construction, so sanitising touches no
// string and allocates nothing. The ends of a whole-numbered parameter's range
// are whole, so it is clamped first and rounded after.
class SnapshotSanitiser
{
public:
    SnapshotSanitiser(); // any thread but the audio thread: reads the catalogue

    void sanitise(const Snapshot& in, Snapshot& out) const noexcept;

    // Audio thread: as sanitise, for the groups of eight parameters whose
    // bits differ from the last call's input; out must be the snapshot the
    // last call wrote, untouched since. The first call sanitises every group.
    void sanitiseChanges(const Snapshot& in, Snapshot& out) noexcept;

    // The catalogue defaults as a snapshot.
    Snapshot defaults() const noexcept;

private:
    // Whole groups of eight, so the sanitiser runs in lanes; the padding
    // past the last parameter is never read into a snapshot.
    static constexpr size_t kPadded = (static_cast<size_t>(kNumParams) + 7) & ~size_t { 7 };

    std::array<float, kPadded> minimum {};
    std::array<float, kPadded> maximum {};
    std::array<float, kPadded> fallback {};
    std::array<int32_t, kPadded> integral {}; // all bits set for a choice or a whole number
    std::array<int32_t, kPadded> lastInput {}; // the bits sanitiseChanges last read
    bool primed = false;                        // lastInput holds a call's input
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

// A choice as an index into `table`, the table it reads, held inside that
// table: the snapshot keeps the value inside the catalogue's count of the
// choice, and the clamp keeps a table that has fallen behind the choice from
// being read past its end.
template <typename Table>
inline int choiceIndex(const Snapshot& s, int index, const Table& table) noexcept
{
    return std::clamp(intValue(s, index), 0, static_cast<int>(std::size(table)) - 1);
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
