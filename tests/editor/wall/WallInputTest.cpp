#include "support/GoldenImage.h"
#include "bench/WallLayouts.h"
#include "editor/wall/WallRender.h"

#include <gtest/gtest.h>

#include <limits>

// Layouts and scales the editor never passes still give an opaque picture,
// with no undefined arithmetic on the way (the sanitizer build runs these).

namespace kv::wall
{
namespace
{
bool opaque(const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() != 255)
                return false;
    return true;
}

TEST(WallInput, UnusableScaleGivesOneOpaquePixel)
{
    for (float scale : { 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        const juce::Image image = render(sample::small(), scale);
        ASSERT_EQ(image.getWidth(), 1) << scale;
        ASSERT_EQ(image.getHeight(), 1) << scale;
        EXPECT_TRUE(opaque(image)) << scale;
    }
}

TEST(WallInput, EmptyAndNegativeSizes)
{
    struct Case
    {
        int width, height, style, W, H;
    };
    for (const Case c : { Case { 0, 0, 5, 1, 1 }, Case { -8, 50, 5, 1, 50 }, Case { -100, 50, 5, 1, 50 },
                          Case { 200, -40, 0, 200, 1 }, Case { -100, -100, 1, 1, 1 }, Case { 30, 20, 3, 30, 20 } })
    {
        Layout l = sample::small(c.style);
        l.width = c.width;
        l.height = c.height;
        const juce::Image image = render(l, 1.0f);
        EXPECT_EQ(image.getWidth(), c.W) << c.width << " x " << c.height;
        EXPECT_EQ(image.getHeight(), c.H) << c.width << " x " << c.height;
        EXPECT_TRUE(opaque(image)) << c.width << " x " << c.height;
    }
    Layout empty;
    for (int style = 0; style < kStyleCount; ++style)
    {
        empty.style = style;
        EXPECT_TRUE(opaque(render(empty, 2.0f))) << style;
    }
}

TEST(WallInput, RakingLightWithTheLipOnTheFloor)
{
    // 7 x 7 at scale 0.5 is 4 x 4 pixels; the last row's centre lies at y = 7,
    // on the lip of a recess as tall as the wall.
    Layout l;
    l.width = 7;
    l.height = 7;
    l.style = 5;
    l.recesses = { { 0, 0, 7, 7 } };
    const juce::Image image = render(l, 0.5f);
    ASSERT_EQ(image.getHeight(), 4);
    EXPECT_TRUE(opaque(image));
    // The recess floor is dark but lit: no channel lost to an undefined shade.
    for (int x = 0; x < 4; ++x)
    {
        const juce::Colour c = image.getPixelAt(x, 3);
        EXPECT_GT(c.getRed(), 0) << x;
        EXPECT_GT(c.getGreen(), 0) << x;
        EXPECT_GT(c.getBlue(), 0) << x;
    }
}

TEST(WallInput, StylesOutsideTheTableRenderAsItsEnds)
{
    const auto bytes = [](const juce::Image& image) { return test::pixelBytes(image); };
    EXPECT_EQ(bytes(render(sample::small(-1), 0.25f)), bytes(render(sample::small(0), 0.25f)));
    EXPECT_EQ(bytes(render(sample::small(9), 0.25f)), bytes(render(sample::small(6), 0.25f)));
}

TEST(WallInput, FarOffFeaturesAreCutAway)
{
    Layout l = sample::small(0);
    l.grooves.push_back({ -1e30f, 50, 1e30f, 50 });
    l.recesses.push_back({ 1e20f, 1e20f, 5, 5 });
    l.covered.push_back({ std::numeric_limits<float>::quiet_NaN(), 0, 10, 10 });
    EXPECT_TRUE(opaque(render(l, 0.25f)));
}
} // namespace
} // namespace kv::wall
