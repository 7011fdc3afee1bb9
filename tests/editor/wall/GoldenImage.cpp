/*
 * Compares a picture of the wall with a stored golden, either pixel by pixel against a PNG or
 * through a 64-bit digest of its size and colours. With KORVANE_UPDATE_GOLDENS set to 1, both
 * comparisons write the golden instead and succeed if the write does. On a mismatch both save the
 * picture they were given as a PNG in a separate folder and name that file in the failure message.
 */
#include "GoldenImage.h"

#include <cstdlib>

namespace kv::test
{
namespace
{
// Only the exact value "1" switches updating on; unset, empty or "true" all leave the comparison
// running.
bool updating()
{
    const char* flag = std::getenv("KORVANE_UPDATE_GOLDENS");
    return flag != nullptr && juce::String(flag) == "1";
}

juce::File goldenFile(const juce::String& name)
{
    return juce::File(KORVANE_WALL_GOLDENS).getChildFile(name);
}

juce::File gotFile(const juce::String& name)
{
    const juce::File folder(KORVANE_WALL_GOT);
    // Has no effect on a folder that already exists, so every failing comparison can go through
    // here.
    folder.createDirectory();
    return folder.getChildFile(name);
}

bool writePng(const juce::Image& image, const juce::File& file)
{
    // The wall is opaque: kept without its alpha channel, which reads back as 255.
    file.deleteFile();
    // A FileOutputStream opened on an existing file writes at its end, so without the deletion the
    // new PNG would follow the old bytes.
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream(image.convertedToFormat(juce::Image::RGB), out);
}

// Padded to 16 digits so that digests have one length: 0x1f becomes 000000000000001f. The cast
// keeps the bits, also when the top one is set.
juce::String hex(uint64_t v)
{
    return juce::String::toHexString(static_cast<juce::int64>(v)).paddedLeft('0', 16);
}
} // namespace

uint64_t pixelDigest(const juce::Image& image)
{
    uint64_t h = 0xcbf29ce484222325ull;
    // The order matters: FNV-1a first mixes the byte in and then multiplies. Changing it would
    // invalidate every stored digest.
    const auto add = [&](uint8_t b) {
        h ^= b;
        h *= 0x100000001b3ull;
    };
    // The size goes in first, four bytes each with the lowest first, so a 2 x 8 and a 4 x 4
    // picture of one colour get different digests.
    for (int v : { image.getWidth(), image.getHeight() })
        for (int shift = 0; shift < 32; shift += 8)
            add(static_cast<uint8_t>(v >> shift));
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            // Reads colours rather than memory, so row padding and the order of channels in memory
            // do not enter the digest.
            const juce::Colour c = image.getPixelAt(x, y);
            for (uint8_t b : { c.getAlpha(), c.getRed(), c.getGreen(), c.getBlue() })
                add(b);
        }
    return h;
}

testing::AssertionResult matchesGoldenPng(const juce::Image& image, const juce::String& name)
{
    const juce::File golden = goldenFile(name + ".png");
    if (updating())
    {
        if (!writePng(image, golden))
            return testing::AssertionFailure() << "cannot write " << golden.getFullPathName();
        return testing::AssertionSuccess() << "wrote " << golden.getFullPathName();
    }

    const juce::Image expected = juce::ImageFileFormat::loadFrom(golden);
    juce::String problem;
    if (!expected.isValid())
        problem << "no golden " << golden.getFullPathName();
    else if (expected.getWidth() != image.getWidth() || expected.getHeight() != image.getHeight())
        problem << "size " << image.getWidth() << " x " << image.getHeight() << ", golden " << expected.getWidth()
                << " x " << expected.getHeight();
    else
    {
        // The count goes up only for pixels that differ, because && stops before the increment
        // otherwise. It is still 0 at the first of them, so only that position is kept.
        int differing = 0, firstX = -1, firstY = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt(x, y).getARGB() != expected.getPixelAt(x, y).getARGB() && differing++ == 0)
                {
                    firstX = x;
                    firstY = y;
                }
        if (differing == 0)
            return testing::AssertionSuccess();
        problem << differing << " pixels differ, the first at (" << firstX << ", " << firstY << "): "
                << image.getPixelAt(firstX, firstY).toDisplayString(true) << ", golden "
                << expected.getPixelAt(firstX, firstY).toDisplayString(true);
    }
    const juce::File got = gotFile(name + ".png");
    writePng(image, got);
    return testing::AssertionFailure() << name << ": " << problem << "; got " << got.getFullPathName();
}

testing::AssertionResult matchesGoldenDigest(const juce::Image& image, const juce::String& name)
{
    const juce::File golden = goldenFile(name + ".digest");
    const juce::String digest = hex(pixelDigest(image));
    if (updating())
    {
        if (!golden.replaceWithText(digest + "\n"))
            return testing::AssertionFailure() << "cannot write " << golden.getFullPathName();
        return testing::AssertionSuccess();
    }
    // trim removes the line break written after the digest. A missing file loads as an empty
    // string, which can't equal 16 digits and is reported as missing.
    const juce::String expected = golden.loadFileAsString().trim();
    if (expected == digest)
        return testing::AssertionSuccess();
    // A digest shows nothing of the picture, so the failure keeps a PNG to look at.
    const juce::File got = gotFile(name + ".png");
    writePng(image, got);
    return testing::AssertionFailure() << name << ": digest " << digest << ", golden "
                                       << (expected.isEmpty() ? juce::String("missing") : expected) << "; got "
                                       << got.getFullPathName();
}
} // namespace kv::test
