/*
 * Tests the golden comparison itself: its digests, its failures, the files it leaves behind and
 * its update runs. The fixture gives a test its own temporary folder with separate places for
 * goldens and mismatches, so failures can be provoked on purpose. Tests put a golden there by
 * storePng, by an update run or as raw bytes, then compare drawings through store(true) or
 * store(false) and look at the result, the message and the files. The damage test also reads one
 * real golden from the source tree, but changes only a copy.
 */
#include "support/GoldenImage.h"
#include "support/TempHome.h"

#include <algorithm>
#include <string_view>

namespace kv::test
{
namespace
{
juce::Image filled(int width, int height, juce::Colour colour, juce::Image::PixelFormat format = juce::Image::ARGB)
{
    juce::Image image(format, width, height, true);
    // clear() replaces pixels instead of blending, so a translucent colour keeps its alpha in an
    // ARGB image.
    image.clear(image.getBounds(), colour);
    return image;
}

juce::MemoryBlock bytesOf(const juce::File& file)
{
    juce::MemoryBlock block;
    // A file that cannot be read leaves the block empty, which pngColourType reports as -1.
    file.loadFileAsData(block);
    return block;
}

// The PNG colour type in the IHDR chunk: 2 RGB, 6 RGBA.
int pngColourType(const juce::File& file)
{
    const juce::MemoryBlock png = bytesOf(file);
    // Offset 25 is the sum of 8 signature bytes, 4 of chunk length, 4 of chunk type, 4 each of
    // width and height, and 1 of bit depth.
    return png.getSize() > 25 ? static_cast<int>(static_cast<const juce::uint8*>(png.getData())[25]) : -1;
}

// Goldens and mismatches in folders of the test's own, never the source tree's.
class GoldenStoreTest : public testing::Test
{
protected:
    // GoogleTest calls this after a failed ASSERT in the test body too, so the folder does not
    // stay behind.
    void TearDown() override { root.deleteRecursively(); }

    // Both modes share the same folders, so a comparing run reads what an update run has just
    // written.
    GoldenStore store(bool update) const { return { root.getChildFile("goldens"), root.getChildFile("mismatches"), update }; }

    juce::File golden(const char* extension) const { return store(false).goldens.getChildFile(kName + extension); }

    // Encodes with the framework directly, not through the code under test, and in the image's own
    // format, so an RGB image becomes an RGB file. A failed ASSERT here leaves only this helper;
    // the calling test goes on.
    void storePng(const juce::Image& image) const
    {
        juce::MemoryOutputStream out;
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
        ASSERT_TRUE(golden(".png").getParentDirectory().createDirectory());
        ASSERT_TRUE(golden(".png").replaceWithData(out.getData(), out.getDataSize()));
    }

    // Every file below the mismatch folder, as paths relative to it.
    juce::StringArray mismatchesLeft() const
    {
        juce::StringArray left;
        const juce::File folder = store(false).mismatches;
        // Folders are listed along with files, so an empty folder left by a faulty clean-up would
        // show.
        for (const auto& entry : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFilesAndDirectories))
            left.add(entry.getFile().getRelativePathFrom(folder));
        // Directory order is not fixed, and the tests compare the joined list as one text.
        left.sort(false);
        return left;
    }

    // The slash makes the tests cover creating and removing a subfolder as well.
    const juce::String kName = "group/picture";
    // GoogleTest builds a new fixture object for each test, so each one starts with an empty
    // folder.
    const juce::File root = freshTempFolder("korvane-goldens");
};
} // namespace

TEST(GoldenImageTest, DigestFollowsEveryPixelAndTheSize)
{
    const juce::Image image = filled(4, 3, juce::Colour(0x80203040u));
    EXPECT_EQ(pixelDigest(image), pixelDigest(image.createCopy()));
    // The same pixels as another format give the same digest.
    EXPECT_EQ(pixelDigest(filled(4, 3, juce::Colours::red)),
              pixelDigest(filled(4, 3, juce::Colours::red).convertedToFormat(juce::Image::RGB)));

    juce::Image changed = image.createCopy();
    // At alpha 0x80 the blue channel is stored at about half its value, so 0x40 to 0x48 moves it
    // from about 0x20 to 0x24. A change of one step could vanish in rounding. (3, 2) is the last
    // pixel, so the hash must reach the end.
    changed.setPixelAt(3, 2, juce::Colour(0x80203048u));
    EXPECT_NE(pixelDigest(changed), pixelDigest(image));
    // Both pictures are twelve black pixels; only the size tells them apart.
    EXPECT_NE(pixelDigest(filled(2, 6, juce::Colours::black)), pixelDigest(filled(6, 2, juce::Colours::black)));
}

TEST_F(GoldenStoreTest, AMissingGoldenFailsIsNotWrittenAndKeepsTheDrawingForALook)
{
    const juce::Image image = filled(8, 8, juce::Colours::orange);
    EXPECT_FALSE(matchesGolden(image, kName, store(false)));
    // Writes the same .got.png as the call above, so the picture checked below is the one from
    // this call.
    EXPECT_FALSE(matchesGoldenDigest(image, kName, store(false)));
    EXPECT_FALSE(golden(".png").exists());
    EXPECT_FALSE(golden(".digest").exists());

    // What was drawn, as it came out of the PNG round trip.
    const juce::Image kept = juce::ImageFileFormat::loadFrom(store(false).mismatches.getChildFile(kName + ".got.png"));
    ASSERT_TRUE(kept.isValid());
    // Orange is opaque, so the PNG round trip does not alter it and the digests can be equal.
    EXPECT_EQ(pixelDigest(kept), pixelDigest(image));
}

TEST_F(GoldenStoreTest, AMismatchLeavesTheDrawingAndADiffAndTheNextPassClearsThemAway)
{
    storePng(filled(6, 4, juce::Colours::red));
    juce::Image drawn = filled(6, 4, juce::Colours::red);
    // The last pixel of a 6 x 4 picture, so a comparison that stopped a row or column early would
    // miss it.
    drawn.setPixelAt(5, 3, juce::Colours::white);
    const testing::AssertionResult result = matchesGolden(drawn, kName, store(false));
    EXPECT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("1 pixels differ, first at (5, 3)"), std::string::npos) << result.message();
    // The first entry is the subfolder itself, followed by its two files.
    EXPECT_EQ(mismatchesLeft().joinIntoString(" "), "group group/picture.diff.png group/picture.got.png");

    EXPECT_TRUE(matchesGolden(filled(6, 4, juce::Colours::red), kName, store(false)));
    // Empty means that the folder "group" has gone along with the files.
    EXPECT_TRUE(mismatchesLeft().isEmpty()) << mismatchesLeft().joinIntoString(" ");
}

// Update runs: a golden is written only where what was drawn differs from it,
// in the encoding it was stored in unless the drawing needs an alpha channel.
TEST_F(GoldenStoreTest, AnUpdateRewritesOnlyDifferingGoldensAndKeepsTheirEncoding)
{
    const juce::Colour red = juce::Colours::red, blue = juce::Colours::blue, glass(0x80336699u);
    struct Case
    {
        const char* what;
        juce::Image::PixelFormat stored;
        juce::Colour storedColour, drawn;
        // Whether the bytes of the golden file must change.
        bool rewritten;
        int colourType; // afterwards
    };
    // The first two rows must leave the file alone; the translucent one shows that rounding in the
    // PNG round trip is not taken for a difference. The last row is the only one whose colour type
    // changes, from 2 to 6.
    const Case cases[] = {
        { "matching RGB golden", juce::Image::RGB, red, red, false, 2 },
        { "matching RGBA golden", juce::Image::ARGB, glass, glass, false, 6 },
        { "differing RGB golden", juce::Image::RGB, red, blue, true, 2 },
        { "differing RGBA golden", juce::Image::ARGB, red, blue, true, 6 },
        { "RGB golden, translucent drawing", juce::Image::RGB, red, glass, true, 6 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Replaces the golden that the previous case left under the same name.
        storePng(filled(5, 5, c.storedColour, c.stored));
        const juce::MemoryBlock before = bytesOf(golden(".png"));
        const juce::Image drawn = filled(5, 5, c.drawn);

        EXPECT_TRUE(matchesGolden(drawn, kName, store(true)));
        EXPECT_EQ(bytesOf(golden(".png")) != before, c.rewritten);
        EXPECT_EQ(pngColourType(golden(".png")), c.colourType);
        // Confirms that the written golden satisfies a plain comparison. For the last row this
        // needs the alpha to have reached the file.
        EXPECT_TRUE(matchesGolden(drawn, kName, store(false)));
        EXPECT_TRUE(mismatchesLeft().isEmpty());
    }
}

TEST_F(GoldenStoreTest, AnUpdateWritesAMissingGoldenAndRewritesADigestOnlyWhenItChanged)
{
    const juce::Image drawn = filled(7, 3, juce::Colour(0xff102030u));
    EXPECT_TRUE(matchesGolden(drawn, kName, store(true)));
    EXPECT_TRUE(matchesGolden(drawn, kName, store(false)));
    // The drawing is opaque, yet a golden with no earlier file to follow is written as RGBA.
    EXPECT_EQ(pngColourType(golden(".png")), 6);

    EXPECT_TRUE(matchesGoldenDigest(drawn, kName, store(true)));
    EXPECT_TRUE(matchesGoldenDigest(drawn, kName, store(false)));
    // A matching digest file is left as it is, spacing and all.
    const juce::String digest = golden(".digest").loadFileAsString().trim();
    // An update writes a single newline, so finding two afterwards proves that the file was not
    // rewritten.
    ASSERT_TRUE(golden(".digest").replaceWithText(digest + "\n\n", false, false, "\n"));
    EXPECT_TRUE(matchesGoldenDigest(drawn, kName, store(true)));
    EXPECT_EQ(golden(".digest").loadFileAsString(), digest + "\n\n");

    // One step of blue away from `drawn`. Both colours are opaque, so premultiplying does not hide
    // the step.
    const juce::Image other = filled(7, 3, juce::Colour(0xff102031u));
    EXPECT_FALSE(matchesGoldenDigest(other, kName, store(false)));
    // Besides the digest, this run must clear the .got.png left by the failure just above, which
    // the last check of this test relies on.
    EXPECT_TRUE(matchesGoldenDigest(other, kName, store(true)));
    EXPECT_NE(golden(".digest").loadFileAsString().trim(), digest);
    EXPECT_TRUE(matchesGoldenDigest(other, kName, store(false)));
    EXPECT_TRUE(mismatchesLeft().isEmpty());
}
// A golden damaged on disk fails its comparison naming the file, and the run
// goes on (the framework's own PNG decoder crashes on such a file). The
// damage is done to a copy of a real golden, one byte or a cut at a time.
TEST_F(GoldenStoreTest, ADamagedGoldenFailsNamingTheFileAndAnUpdateWritesItAnew)
{
    const juce::MemoryBlock intact = bytesOf(juce::File(KORVANE_GOLDEN_DIR).getChildFile("editor/knobs.png"));
    ASSERT_GT(intact.getSize(), 100u);
    // Decoded from the golden's own bytes, so it matches the intact file without drawing anything.
    const juce::Image drawn = juce::ImageFileFormat::loadFrom(intact.getData(), intact.getSize());
    ASSERT_TRUE(drawn.isValid());
    // Puts raw bytes in place as the golden, so files no encoder would produce can be tested.
    const auto storeBytes = [this](const juce::MemoryBlock& bytes) {
        ASSERT_TRUE(golden(".png").getParentDirectory().createDirectory());
        // replaceWithData() deletes the file when given nothing.
        if (bytes.isEmpty())
            ASSERT_TRUE(golden(".png").deleteFile() && golden(".png").create());
        else
            ASSERT_TRUE(golden(".png").replaceWithData(bytes.getData(), bytes.getSize()));
    };
    storeBytes(intact);
    // The undamaged copy has to pass first; otherwise the failures below would prove nothing about
    // the damage.
    ASSERT_TRUE(matchesGolden(drawn, kName, store(false)));

    const auto* bytes = static_cast<const char*>(intact.getData());
    const std::string_view tag = "IDAT";
    // Finds the first chunk type "IDAT" and steps over its four letters to the first data byte. If
    // the tag is absent, search() returns the end and the next check stops the test.
    const int imageData = static_cast<int>(
        std::search(bytes, bytes + intact.getSize(), tag.begin(), tag.end()) - bytes + 4);
    ASSERT_LT(imageData + 20, static_cast<int>(intact.getSize()));
    struct Case
    {
        const char* what;
        int flipAt;  // the byte to flip, or -1
        size_t keep; // the bytes kept from the start
    };
    // Flipping 0x10 in byte 18, the third of the four width bytes, changes the width by 4096 and
    // breaks the header's checksum. In byte 1 it turns the signature's 'P', 0x50, into 0x40. The
    // cut and empty cases end before the file is complete.
    const Case cases[] = {
        { "a flipped byte in the image data", imageData + 20, intact.getSize() },
        { "a flipped byte in the width", 18, intact.getSize() },
        { "a flipped byte in the signature", 1, intact.getSize() },
        { "a flipped byte in the last checksum", static_cast<int>(intact.getSize()) - 1, intact.getSize() },
        { "cut in half", -1, intact.getSize() / 2 },
        { "empty", -1, 0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A copy, so `intact` stays whole for the next case.
        juce::MemoryBlock damaged(intact.getData(), c.keep);
        if (c.flipAt >= 0)
            static_cast<juce::uint8*>(damaged.getData())[c.flipAt] ^= 0x10;
        storeBytes(damaged);

        const testing::AssertionResult result = matchesGolden(drawn, kName, store(false));
        EXPECT_FALSE(result);
        const std::string message = result.message();
        EXPECT_NE(message.find("golden " + golden(".png").getFullPathName().toStdString() + " is damaged"),
                  std::string::npos)
            << message;
        // No diff file, because a damaged golden gives no pixels to compare with.
        EXPECT_EQ(mismatchesLeft().joinIntoString(" "), "group group/picture.got.png");
    }

    // Asked to, an update writes the damaged golden anew from the drawing.
    EXPECT_TRUE(matchesGolden(drawn, kName, store(true)));
    // The last case left an empty file, so this passes only if the update replaced it.
    EXPECT_TRUE(matchesGolden(drawn, kName, store(false)));
    EXPECT_TRUE(mismatchesLeft().isEmpty()) << mismatchesLeft().joinIntoString(" ");
}
} // namespace kv::test
