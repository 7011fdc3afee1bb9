#include "editor/wall/WallLayout.h"

#include <algorithm>
#include <cmath>

namespace kv::wall
{
namespace
{
// The wrap-around of the key is meant: it is computed on unsigned bits, where
// overflow is defined, and read back as signed (a modular conversion).
struct KeyMixer
{
    uint64_t h;

    void add(float v) noexcept
    {
        // A sixteenth of a unit, halves away from zero.
        const auto n = static_cast<uint64_t>(std::llround(v * 16.0f));
        h = h * 31u + n;
    }

    void add(const juce::Rectangle<float>& r) noexcept
    {
        add(r.getX());
        add(r.getY());
        add(r.getWidth());
        add(r.getHeight());
    }
};
} // namespace

int64_t Layout::hash() const noexcept
{
    KeyMixer key { static_cast<uint64_t>(static_cast<int64_t>(width)) * 1000003u
                   + static_cast<uint64_t>(static_cast<int64_t>(height)) * 7u
                   + static_cast<uint64_t>(static_cast<int64_t>(style)) };
    for (const auto& g : grooves)
    {
        key.add(g.x1);
        key.add(g.y1);
        key.add(g.x2);
        key.add(g.y2);
    }
    for (const auto& r : recesses)
        key.add(r);
    for (const auto& l : lamps)
    {
        key.add(l.x);
        key.add(l.y);
        key.add(l.intensity);
    }
    for (const auto& r : covered)
        key.add(r);
    return static_cast<int64_t>(key.h);
}

const WallStyle& styleAt(int index) noexcept
{
    return kStyles[static_cast<size_t>(std::clamp(index, 0, kStyleCount - 1))];
}
} // namespace kv::wall
