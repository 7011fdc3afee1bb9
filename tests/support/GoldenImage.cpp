/*
 * Compares a drawn image with a stored golden, pixel by pixel against a PNG or by hash against a
 * text digest, and turns the outcome into a GoogleTest assertion. Both entry points first send the
 * drawing through asDecoded, so the two sides have had the same PNG rounding. The PNG route then
 * either updates the golden or checks in order that it reads, that the sizes agree and that the
 * pixels agree. Failed comparisons leave pictures below the mismatch folder under the golden's
 * name, while passes and updates clear them. Nothing is kept between calls: the paths and the mode
 * come from the GoldenStore passed in.
 */
#include "GoldenImage.h"
#include "PngCheck.h"

#include <cstdio>
#include <optional>

namespace kv::test
{
namespace
{
juce::File goldenFile(const GoldenStore& store, const juce::String& name, const char* extension)
{
    // The extension is joined on as text, so slashes in a name become subfolders and a dot inside
    // a name is kept.
    return store.goldens.getChildFile(name + extension);
}

juce::File mismatchFile(const GoldenStore& store, const juce::String& name, const char* suffix)
{
    // An empty suffix gives the bare path of the name, from which clearMismatches finds the folder
    // to start its climb.
    return store.mismatches.getChildFile(name + suffix);
}

void clearMismatch(const GoldenStore& store, const juce::String& name)
{
    // A PNG and a digest golden of one name share these files, so a pass of either removes what
    // the other left.
    clearMismatches(store, name, { ".got.png", ".diff.png" });
}

bool writeFile(const juce::File& file, const void* data, size_t size)
{
    // The folder has to come first, since a name with a slash may lead into one that does not
    // exist yet. If it cannot be made, nothing is written and the result is false.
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

// The PNG as stored: RGB when the file has no alpha channel.
juce::Image loadPng(const juce::MemoryBlock& png)
{
    return juce::ImageFileFormat::loadFrom(png.getData(), png.getSize());
}

// A PNG golden as stored, or why there is none to compare with: missing,
// unreadable or damaged.
struct StoredGolden
{
    juce::Image image;
    // Empty exactly when `image` is valid, so callers may test either one.
    juce::String fault;
};

StoredGolden readGolden(const juce::File& file)
{
    const juce::String path = file.getFullPathName();
    // A folder of that name is no file and counts as missing too.
    if (! file.existsAsFile())
        return { {}, "no golden " + path + " (KORVANE_UPDATE_GOLDENS=1 writes it)" };
    juce::MemoryBlock png;
    if (! file.loadFileAsData(png))
        return { {}, "cannot read golden " + path };
    // The framework's decoder crashes on a damaged PNG, so it gets only what
    // libpng reads whole.
    const std::string fault = pngReadFault(png.getData(), png.getSize());
    if (! fault.empty())
        return { {}, "golden " + path + " is damaged (" + juce::String(fault)
                         + "): restore it from git, or KORVANE_UPDATE_GOLDENS=1 writes it anew" };
    const juce::Image image = loadPng(png);
    if (! image.isValid())
        return { {}, "golden " + path + " is not a PNG" };
    return { image, {} };
}

juce::Image asArgb(const juce::Image& image)
{
    // An invalid image passes through unchanged: updateGolden hands one over when no golden could
    // be read, and samePixels then answers false.
    return image.isValid() ? image.convertedToFormat(juce::Image::ARGB) : image;
}

// The image as a PNG golden would give it back: premultiplied ARGB after an
// unpremultiplied round trip.
juce::Image asDecoded(const juce::Image& image)
{
    // Converting to ARGB before encoding sends a drawing of another pixel format down the same
    // path.
    return asArgb(loadPng(encodePng(image.convertedToFormat(juce::Image::ARGB))));
}

juce::PixelARGB pixel(const juce::Image::BitmapData& data, int x, int y)
{
    // The cast holds only for ARGB bitmaps, so callers convert first; x and y must lie inside the
    // image.
    return *reinterpret_cast<const juce::PixelARGB*>(data.getPixelPointer(x, y));
}

// Needs an ARGB image, as it reads through pixel(). A single alpha of 0xfe is enough for false.
bool isOpaque(const juce::Image& argb)
{
    const juce::Image::BitmapData data(argb, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < argb.getHeight(); ++y)
        for (int x = 0; x < argb.getWidth(); ++x)
            if (pixel(data, x, y).getAlpha() != 0xff)
                return false;
    return true;
}

juce::String hex(juce::PixelARGB p)
{
    // toHexString drops leading zeros; padding keeps the alpha digits in place, so 0x0a102030 does
    // not read as 0xa102030. The channels shown are premultiplied.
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
juce::String keepGot(const GoldenStore& store, const juce::Image& got, const juce::String& name)
{
    const juce::File file = mismatchFile(store, name, ".got.png");
    return writePng(file, got) ? "; drawn: " + file.getFullPathName() : juce::String("; could not write the drawing");
}

struct Difference
{
    // While this is 0, `first` stays empty.
    int pixels = 0;
    juce::String first; // " (x, y): drawn ..., golden ..." of the first differing pixel
};

// Compares two ARGB images of the same size; `diff`, when given, receives the
// differing pixels in magenta over the dimmed golden.
Difference compare(const juce::Image& got, const juce::Image& expected, juce::Image* diff)
{
    // The loops take their bounds from `got` alone and use them for `expected` as well, so both
    // callers check that the bounds are equal first.
    const juce::Image::BitmapData gotData(got, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData expectedData(expected, juce::Image::BitmapData::readOnly);
    // Optional because a BitmapData cannot exist without an image. It ends when the function
    // returns, so write access to `*diff` is over before the caller encodes it.
    std::optional<juce::Image::BitmapData> diffData;
    if (diff != nullptr)
    {
        *diff = juce::Image(juce::Image::ARGB, got.getWidth(), got.getHeight(), false);
        diffData.emplace(*diff, juce::Image::BitmapData::writeOnly);
    }
    Difference result;
    for (int y = 0; y < got.getHeight(); ++y)
    {
        for (int x = 0; x < got.getWidth(); ++x)
        {
            const juce::PixelARGB g = pixel(gotData, x, y);
            const juce::PixelARGB e = pixel(expectedData, x, y);
            // The whole 32-bit value counts, with no tolerance: a difference in alpha alone, or of
            // one step in one channel, is a mismatch.
            const bool differs = g.getNativeARGB() != e.getNativeARGB();
            // The increment runs only for differing pixels, and its old value is 0 just once, so
            // the text describes the first one in row order: (5, 3) comes before (0, 4).
            if (differs && result.pixels++ == 0)
                result.first << " (" << x << ", " << y << "): drawn " << hex(g) << ", golden " << hex(e);
            // Matching pixels keep a quarter of their brightness, so opaque red becomes roughly
            // (64, 0, 0) and the magenta stands out. Alpha is forced to full so that transparent
            // areas show as well.
            if (diffData)
                diffData->setPixelColour(x, y, differs ? juce::Colour(0xffff00ffu)
                                                       : juce::Colour(e.getUnpremultiplied())
                                                             .withMultipliedBrightness(0.25f)
                                                             .withAlpha(1.0f));
        }
    }
    return result;
}

bool samePixels(const juce::Image& got, const juce::Image& expected)
{
    // The order matters: compare() may run only once both images are known to have the same size.
    return expected.isValid() && expected.getBounds() == got.getBounds() && compare(got, expected, nullptr).pixels == 0;
}

// Update mode: rewrites the golden only when what was drawn differs from it,
// keeping an RGB file RGB while the drawing is opaque. What is written is the
// drawing itself, not `got`: a second PNG round trip of translucent pixels
// would move them again.
testing::AssertionResult updateGolden(const GoldenStore& store, const juce::Image& image, const juce::Image& got,
                                      const juce::String& name)
{
    const juce::File file = goldenFile(store, name, ".png");
    // A golden that cannot be read is written anew, as a missing one is.
    const juce::Image stored = readGolden(file).image;
    // Done before comparing, so old reports go whether the golden turns out to match or is
    // rewritten.
    clearMismatch(store, name);
    if (samePixels(got, asArgb(stored)))
        return testing::AssertionSuccess();
    // This asks `stored` itself, because its ARGB copy would always have an alpha channel. A
    // missing or damaged golden is invalid here and so becomes RGBA, and one translucent pixel
    // turns an RGB file into RGBA, since RGB would drop its alpha.
    const bool keepRgb = stored.isValid() && ! stored.hasAlphaChannel() && isOpaque(got);
    return updated(file, writePng(file, image.convertedToFormat(keepRgb ? juce::Image::RGB : juce::Image::ARGB)));
}
} // namespace

void clearMismatches(const GoldenStore& store, const juce::String& name, std::initializer_list<const char*> suffixes)
{
    // The files go before the folders, which can be removed only once empty. For "a/b/c" the climb
    // tries a/b, then a, and stops at the mismatch folder, which is not a child of itself. A name
    // without a slash starts there, so no folder is touched.
    for (const char* suffix : suffixes)
        mismatchFile(store, name, suffix).deleteFile();
    // A folder that still holds something is not removed, and ends the climb.
    for (juce::File folder = mismatchFile(store, name, "").getParentDirectory();
         folder.isAChildOf(store.mismatches) && folder.deleteFile(); folder = folder.getParentDirectory())
    {
    }
}

GoldenStore GoldenStore::ofBuild()
{
    // Only the exact text "1" switches updating on; an unset variable or "true" leaves it off.
    return { juce::File(KORVANE_GOLDEN_DIR), juce::File(KORVANE_GOLDEN_MISMATCH_DIR),
             juce::SystemStats::getEnvironmentVariable("KORVANE_UPDATE_GOLDENS", {}) == "1" };
}

juce::uint64 pixelDigest(const juce::Image& image)
{
    // One pixel format for the hash, so an opaque picture gives the same digest as RGB or as ARGB.
    const juce::Image argb = image.convertedToFormat(juce::Image::ARGB);
    const juce::Image::BitmapData data(argb, juce::Image::BitmapData::readOnly);
    // Stored digests depend on this start value, the multiplier, and the XOR coming before the
    // multiplication; changing any of them makes the existing digest files fail.
    juce::uint64 hash = 0xcbf29ce484222325ull;
    // Shifts take the word apart from its highest byte down: 0x80203040 goes in as 80, 20, 30, 40.
    const auto add = [&hash](juce::uint32 word) {
        for (int shift = 24; shift >= 0; shift -= 8)
        {
            hash ^= (word >> shift) & 0xffu;
            hash *= 0x100000001b3ull;
        }
    };
    // Without the size, pictures with the same run of pixels but other row lengths would share a
    // digest.
    add(static_cast<juce::uint32>(argb.getWidth()));
    add(static_cast<juce::uint32>(argb.getHeight()));
    for (int y = 0; y < argb.getHeight(); ++y)
        for (int x = 0; x < argb.getWidth(); ++x)
            add(pixel(data, x, y).getNativeARGB());
    return hash;
}

testing::AssertionResult matchesGolden(const juce::Image& image, const juce::String& name, const GoldenStore& store)
{
    const juce::Image got = asDecoded(image);
    // Branches off before the golden is judged, so a missing or damaged one is replaced instead of
    // failing the test.
    if (store.update)
        return updateGolden(store, image, got, name);

    const StoredGolden stored = readGolden(goldenFile(store, name, ".png"));
    if (! stored.fault.isEmpty())
        return testing::AssertionFailure() << stored.fault << keepGot(store, got, name);
    const juce::Image expected = asArgb(stored.image);
    if (expected.getBounds() != got.getBounds())
        return testing::AssertionFailure() << name << ": drawn " << sizeText(got) << ", golden "
                                           << sizeText(expected) << keepGot(store, got, name);

    // Filled on a pass too, and then simply dropped.
    juce::Image diff;
    const Difference difference = compare(got, expected, &diff);
    if (difference.pixels == 0)
    {
        clearMismatch(store, name);
        return testing::AssertionSuccess();
    }
    const juce::File diffFile = mismatchFile(store, name, ".diff.png");
    // `difference.first` begins with a space, which gives "first at (5, 3): drawn ...". A diff
    // that cannot be written is left out of the message.
    return testing::AssertionFailure() << name << ": " << difference.pixels << " pixels differ, first at"
                                       << difference.first << keepGot(store, got, name)
                                       << (writePng(diffFile, diff) ? "; diff: " + diffFile.getFullPathName()
                                                                    : juce::String());
}

testing::AssertionResult matchesGoldenDigest(const juce::Image& image, const juce::String& name, const GoldenStore& store)
{
    const juce::File file = goldenFile(store, name, ".digest");
    const juce::Image got = asDecoded(image);
    // The comparison is between texts, so the digest is padded to a fixed 16 digits even when its
    // top digits are zero.
    const juce::String digest =
        juce::String::toHexString(static_cast<juce::int64>(pixelDigest(got))).paddedLeft('0', 16);
    const bool stored = file.existsAsFile();
    // Comes before the update check, so a matching digest file is not rewritten in update mode
    // either. Trimming ignores the newline written below.
    if (stored && file.loadFileAsString().trim() == digest)
    {
        clearMismatch(store, name);
        return testing::AssertionSuccess();
    }
    if (store.update)
    {
        clearMismatch(store, name);
        const juce::String line = digest + "\n";
        // The byte count leaves out the terminating zero: 16 digits and a newline make 17 bytes.
        return updated(file, writeFile(file, line.toRawUTF8(), line.getNumBytesAsUTF8()));
    }
    if (! stored)
        return testing::AssertionFailure() << "no golden " << file.getFullPathName()
                                           << " (KORVANE_UPDATE_GOLDENS=1 writes it)" << keepGot(store, got, name);
    return testing::AssertionFailure() << name << ": drawn " << sizeText(got) << " with digest " << digest
                                       << ", golden " << file.loadFileAsString().trim() << keepGot(store, got, name);
}

juce::Image snapshot(juce::Component& component, float scale)
{
    // An opaque component is painted into an RGB image, so the conversion gives callers ARGB
    // either way. At scale 2 a 100 x 50 component becomes 200 x 100 pixels.
    return component.createComponentSnapshot(component.getLocalBounds(), true, scale)
        .convertedToFormat(juce::Image::ARGB);
}
} // namespace kv::test
