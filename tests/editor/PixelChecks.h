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

// `image` shows `text` where it draws it on a plain `face`: the same text
// drawn alone on a blank face of that colour matches it pixel for pixel over
// the text's box.
inline testing::AssertionResult showsTextOn(juce::Colour face, const juce::Image& image, juce::Rectangle<float> box,
                                            const juce::String& text, const juce::Font& font, juce::Colour colour,
                                            juce::Justification justification)
{
    juce::Image expected(juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
    {
        juce::Graphics g(expected);
        g.fillAll(face);
        g.setColour(colour);
        g.setFont(font);
        g.drawText(text, box, justification);
    }
    const juce::Rectangle<int> area = box.getSmallestIntegerContainer();
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt(x, y) != expected.getPixelAt(x, y))
                return testing::AssertionFailure() << "\"" << text << "\" differs at " << x << ", " << y;
    return testing::AssertionSuccess();
}
} // namespace kv::test
