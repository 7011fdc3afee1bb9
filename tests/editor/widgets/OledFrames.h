#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>

namespace kv::test
{
// A display frame as the surface publishes it: 128 columns of bytes, eight
// rows to a byte, page after page.
using Frame = std::array<uint8_t, 1024>;

// The sizes the editor gives the displays: 128 cells at the view's scale plus the bezel.
inline juce::Rectangle<int> boundsFor(int display)
{
    if (display == 15)
        return { 0, 0, 172, 92 };
    if (display == 13 || display == 14)
        return { 0, 0, 140, 44 };
    return { 0, 0, 172, 52 };
}

inline bool bitSet(const Frame& frame, int x, int y)
{
    return (frame[(size_t) (x + (y / 8) * 128)] & (1u << (y % 8))) != 0;
}
} // namespace kv::test
