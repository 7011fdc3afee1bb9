#pragma once

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace kv::test
{
// The same opaque colour to within `tolerance` steps per channel: the
// framework's blending of a translucent fill rounds a step or two away from
// Colour::overlaidWith.
inline testing::AssertionResult colourNear(juce::Colour got, juce::Colour want, int tolerance = 1)
{
    if (std::abs(got.getRed() - want.getRed()) <= tolerance && std::abs(got.getGreen() - want.getGreen()) <= tolerance
        && std::abs(got.getBlue() - want.getBlue()) <= tolerance && got.getAlpha() == want.getAlpha())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "got " << got.toDisplayString(true) << ", want " << want.toDisplayString(true);
}
} // namespace kv::test
