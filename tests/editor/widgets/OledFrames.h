#pragma once

#include "controller/surface/Surface.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace kv::test
{
// A display frame as the surface publishes it: 128 columns of bytes, eight
// rows to a byte, page after page.
using Frame = std::array<uint8_t, 1024>;
static_assert(sizeof(Frame) == Surface::kFrameBytes);

// The frame the surface last published for `display`, as the editor reads it.
inline Frame copyMirror(Surface& surface, int display)
{
    Frame frame {};
    const juce::SpinLock::ScopedLockType sl(surface.mirrorLock);
    std::memcpy(frame.data(), surface.mirror[display], frame.size());
    return frame;
}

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
