#include "support/GoldenImage.h"

namespace kv::test
{
namespace
{
juce::Image filled(int width, int height, juce::Colour colour)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    image.clear(image.getBounds(), colour);
    return image;
}
} // namespace

TEST(GoldenImageTest, DigestFollowsEveryPixelAndTheSize)
{
    const juce::Image image = filled(4, 3, juce::Colour(0x80203040u));
    EXPECT_EQ(pixelDigest(image), pixelDigest(image.createCopy()));
    // The same pixels as another format give the same digest.
    EXPECT_EQ(pixelDigest(filled(4, 3, juce::Colours::red)),
              pixelDigest(filled(4, 3, juce::Colours::red).convertedToFormat(juce::Image::RGB)));

    juce::Image changed = image.createCopy();
    changed.setPixelAt(3, 2, juce::Colour(0x80203048u));
    EXPECT_NE(pixelDigest(changed), pixelDigest(image));
    EXPECT_NE(pixelDigest(filled(2, 6, juce::Colours::black)), pixelDigest(filled(6, 2, juce::Colours::black)));
}

TEST(GoldenImageTest, AMissingGoldenFailsAndIsNotWritten)
{
    if (juce::SystemStats::getEnvironmentVariable("KORVANE_UPDATE_GOLDENS", {}) == "1")
        GTEST_SKIP() << "writes goldens when asked to";
    const juce::String name = "support/never-written";
    const juce::Image image = filled(8, 8, juce::Colours::orange);
    EXPECT_FALSE(matchesGolden(image, name));
    EXPECT_FALSE(matchesGoldenDigest(image, name));
    EXPECT_FALSE(juce::File(KORVANE_GOLDEN_DIR).getChildFile(name + ".png").exists());
    EXPECT_FALSE(juce::File(KORVANE_GOLDEN_DIR).getChildFile(name + ".digest").exists());

    // What was drawn is kept for a look, as it came out of the PNG round trip.
    const juce::File got = juce::File(KORVANE_GOLDEN_MISMATCH_DIR).getChildFile(name + ".got.png");
    const juce::Image kept = juce::ImageFileFormat::loadFrom(got);
    ASSERT_TRUE(kept.isValid());
    EXPECT_EQ(pixelDigest(kept), pixelDigest(image));
}
} // namespace kv::test
