#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kv::theme
{
// `colour` at a float alpha, kept within 0..1: the alpha byte nearest to
// 255 * alpha, 0 at or below 0 and 255 at or above 1. Levels that animate
// (flashes, pulses, fades) may step past the ends.
inline juce::Colour atLevel(juce::Colour colour, float alpha)
{
    return colour.withAlpha(juce::jlimit(0.0f, 1.0f, alpha));
}
} // namespace kv::theme
