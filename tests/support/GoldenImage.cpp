#include "GoldenImage.h"

#include <cstdio>

namespace kv::test
{
namespace
{
juce::File goldenFile(const juce::String& name, const char* extension)
{
    return juce::File(KORVANE_GOLDEN_DIR).getChildFile(name + extension);
}

juce::File mismatchFile(const juce::String& name, const char* suffix)
{
    return juce::File(KORVANE_GOLDEN_MISMATCH_DIR).getChildFile(name + suffix);
}

bool updateRequested()
{
    return juce::SystemStats::getEnvironmentVariable("KORVANE_UPDATE_GOLDENS", {}) == "1";
}

bool writeFile(const juce::File& file, const void* data, size_t size)
{
    return file.getParentDirectory().createDirectory() && file.replaceWithData(data, size);
}

juce::MemoryBlock encodePng(const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(image, out);
    return out.getMemoryBlock();
}

bool writePng(const juce::File& file, const juce::Image& image)
{
    const juce::MemoryBlock png = encodePng(image);
    return writeFile(file, png.getData(), png.getSize());
}

juce::Image decodePng(const juce::MemoryBlock& png)
{
    const juce::Image image = juce::ImageFileFormat::loadFrom(png.getData(), png.getSize());
    return image.isValid() ? image.convertedToFormat(juce::Image::ARGB) : image;
}

// The image as a PNG golden would give it back: premultiplied ARGB after an
// unpremultiplied round trip.
juce::Image asDecoded(const juce::Image& image)
{
    return decodePng(encodePng(image.convertedToFormat(juce::Image::ARGB)));
}

juce::PixelARGB pixel(const juce::Image::BitmapData& data, int x, int y)
{
    return *reinterpret_cast<const juce::PixelARGB*>(data.getPixelPointer(x, y));
}

juce::String hex(juce::PixelARGB p)
{
    return "0x" + juce::String::toHexString(static_cast<int>(p.getNativeARGB())).paddedLeft('0', 8);
}

juce::String sizeText(const juce::Image& image)
{
    return juce::String(image.getWidth()) + " x " + juce::String(image.getHeight());
}

testing::AssertionResult updated(const juce::File& file, bool written)
{
    if (! written)
        return testing::AssertionFailure() << "could not write " << file.getFullPathName();
    std::printf("updated golden %s\n", file.getFullPathName().toRawUTF8());
    return testing::AssertionSuccess();
}

// Writes what was drawn next to the mismatch report and says where.
juce::String keepGot(const juce::Image& got, const juce::String& name)
{
    const juce::File file = mismatchFile(name, ".got.png");
    return writePng(file, got) ? "; drawn: " + file.getFullPathName() : juce::String("; could not write the drawing");
}
} // namespace

juce::uint64 pixelDigest(const juce::Image& image)
{
    const juce::Image argb = image.convertedToFormat(juce::Image::ARGB);
    const juce::Image::BitmapData data(argb, juce::Image::BitmapData::readOnly);
    juce::uint64 hash = 0xcbf29ce484222325ull;
    const auto add = [&hash](juce::uint32 word) {
        for (int shift = 24; shift >= 0; shift -= 8)
        {
            hash ^= (word >> shift) & 0xffu;
            hash *= 0x100000001b3ull;
        }
    };
    add(static_cast<juce::uint32>(argb.getWidth()));
    add(static_cast<juce::uint32>(argb.getHeight()));
    for (int y = 0; y < argb.getHeight(); ++y)
        for (int x = 0; x < argb.getWidth(); ++x)
            add(pixel(data, x, y).getNativeARGB());
    return hash;
}

testing::AssertionResult matchesGolden(const juce::Image& image, const juce::String& name)
{
    const juce::File file = goldenFile(name, ".png");
    const juce::Image got = asDecoded(image);
    if (updateRequested())
        return updated(file, writePng(file, got));

    juce::MemoryBlock png;
    if (! file.loadFileAsData(png))
        return testing::AssertionFailure() << "no golden " << file.getFullPathName()
                                           << " (KORVANE_UPDATE_GOLDENS=1 writes it)" << keepGot(got, name);
    const juce::Image expected = decodePng(png);
    if (! expected.isValid())
        return testing::AssertionFailure() << "golden " << file.getFullPathName() << " is not a PNG";
    if (expected.getBounds() != got.getBounds())
        return testing::AssertionFailure() << name << ": drawn " << sizeText(got) << ", golden "
                                           << sizeText(expected) << keepGot(got, name);

    const juce::Image::BitmapData gotData(got, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData expectedData(expected, juce::Image::BitmapData::readOnly);
    juce::Image diff(juce::Image::ARGB, got.getWidth(), got.getHeight(), false);
    juce::Image::BitmapData diffData(diff, juce::Image::BitmapData::writeOnly);
    int differing = 0;
    juce::String first;
    for (int y = 0; y < got.getHeight(); ++y)
    {
        for (int x = 0; x < got.getWidth(); ++x)
        {
            const juce::PixelARGB g = pixel(gotData, x, y);
            const juce::PixelARGB e = pixel(expectedData, x, y);
            juce::Colour shown = juce::Colour(e.getUnpremultiplied()).withMultipliedBrightness(0.25f).withAlpha(1.0f);
            if (g.getNativeARGB() != e.getNativeARGB())
            {
                if (differing++ == 0)
                    first << " (" << x << ", " << y << "): drawn " << hex(g) << ", golden " << hex(e);
                shown = juce::Colour(0xffff00ffu);
            }
            diffData.setPixelColour(x, y, shown);
        }
    }
    if (differing == 0)
    {
        // What an earlier failing run left is stale now.
        mismatchFile(name, ".got.png").deleteFile();
        mismatchFile(name, ".diff.png").deleteFile();
        return testing::AssertionSuccess();
    }

    const juce::File diffFile = mismatchFile(name, ".diff.png");
    return testing::AssertionFailure() << name << ": " << differing << " pixels differ, first at" << first
                                       << keepGot(got, name)
                                       << (writePng(diffFile, diff) ? "; diff: " + diffFile.getFullPathName()
                                                                    : juce::String());
}

testing::AssertionResult matchesGoldenDigest(const juce::Image& image, const juce::String& name)
{
    const juce::File file = goldenFile(name, ".digest");
    const juce::Image got = asDecoded(image);
    const juce::String digest =
        juce::String::toHexString(static_cast<juce::int64>(pixelDigest(got))).paddedLeft('0', 16);
    if (updateRequested())
    {
        const juce::String line = digest + "\n";
        return updated(file, writeFile(file, line.toRawUTF8(), line.getNumBytesAsUTF8()));
    }
    if (! file.existsAsFile())
        return testing::AssertionFailure() << "no golden " << file.getFullPathName()
                                           << " (KORVANE_UPDATE_GOLDENS=1 writes it)" << keepGot(got, name);
    const juce::String expected = file.loadFileAsString().trim();
    if (expected == digest)
    {
        mismatchFile(name, ".got.png").deleteFile();
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << name << ": drawn " << sizeText(got) << " with digest " << digest
                                       << ", golden " << expected << keepGot(got, name);
}

juce::Image snapshot(juce::Component& component, float scale)
{
    return component.createComponentSnapshot(component.getLocalBounds(), true, scale)
        .convertedToFormat(juce::Image::ARGB);
}
} // namespace kv::test
