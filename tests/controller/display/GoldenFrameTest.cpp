/*
 * Checks the frame comparison itself, on small canvases with one lit pixel and a golden written by
 * the test. Each case stores a golden, calls matchesGoldenFrame with the fixture's store, then
 * looks at the message and at the files left in the mismatch folder.
 */
#include "CanvasPicture.h"
#include "GoldenFrame.h"

#include "support/TempHome.h"

namespace kv::test
{
namespace
{
// Goldens and mismatches in folders of the test's own, never the source tree's.
class GoldenFrameTest : public testing::Test
{
protected:
    // gtest makes a new fixture for each test, so every test has its own root and removes it here.
    void TearDown() override { root.deleteRecursively(); }

    // Only names the folders. storeGolden creates the first, and the comparison creates the second
    // when it has something to keep.
    GoldenStore store() const { return { root.getChildFile("goldens"), root.getChildFile("mismatches"), false }; }

    // An ASSERT leaves only this helper, not the test that called it; the test goes on with the
    // failure recorded.
    void storeGolden(const juce::String& text) const
    {
        ASSERT_TRUE(store().goldens.createDirectory());
        ASSERT_TRUE(store().goldens.getChildFile("frame.pbm").replaceWithText(text, false, false, "\n"));
    }

    juce::String mismatchesLeft() const
    {
        juce::StringArray left;
        for (const auto& entry : juce::RangedDirectoryIterator(store().mismatches, true))
            left.add(entry.getFile().getFileName());
        // Directory order depends on the file system, so the names are sorted to allow a
        // comparison with one fixed string.
        left.sort(false);
        return left.joinIntoString(" ");
    }

    // A 128 x 32 frame with one pixel lit.
    static std::unique_ptr<OledCanvas> canvasLit(int x, int y)
    {
        auto canvas = std::make_unique<OledCanvas>(32);
        canvas->drawPixel(x, y);
        return canvas;
    }

    const juce::File root = freshTempFolder("korvane-frames");
};
} // namespace

TEST_F(GoldenFrameTest, AMismatchLeavesTheDrawingAndADiffAndTheNextPassClearsThemAway)
{
    // The golden is lit at index 4 * 128 + 3 = 515 and the drawing at 6 * 128 + 5 = 773. That
    // gives two differences, and the first is the pixel lit only in the golden, hence (golden 1).
    storeGolden(toPbm(*canvasLit(3, 4)));
    const testing::AssertionResult result = matchesGoldenFrame(*canvasLit(5, 6), "frame", store());
    EXPECT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("2 pixels differ from golden "), std::string::npos)
        << result.message();
    EXPECT_NE(std::string(result.message()).find("the first at x 3, y 4 (golden 1)"), std::string::npos)
        << result.message();
    EXPECT_EQ(mismatchesLeft(), "frame.diff.pbm frame.pbm");

    EXPECT_TRUE(matchesGoldenFrame(*canvasLit(3, 4), "frame", store()));
    EXPECT_EQ(mismatchesLeft(), "");
}

// A golden that cannot be compared fails naming its file and why, keeping the
// drawing; the same pixels written with other spacing or line ends match.
TEST_F(GoldenFrameTest, AGoldenThatIsNotAReadableFrameFailsNamingTheFile)
{
    const juce::String frame = toPbm(*canvasLit(3, 4));
    // Takes the pixel rows without their header, so the cases below can put other headers before
    // the same pixels.
    const juce::String pixels = frame.fromFirstOccurrenceOf("128 32\n", false, false);
    struct Case
    {
        const char* what;
        juce::String golden;
        const char* says; // empty: it matches
    };
    // Several texts depend on exact numbers. Dropping 200 characters removes two line ends and 198
    // pixels, and 4096 - 198 is 3898. 64 x 64 is also 4096 pixels, so that golden reads well and
    // fails only on its size. The header '128 32' has no 0, so replacing a 0 touches only pixels.
    const Case cases[] = {
        { "empty", "", "is not a readable P1 image (it does not start with P1 and a size)" },
        { "another format", "P4\n128 32\n" + pixels, "is not a readable P1 image (it does not start with P1" },
        { "a damaged size", "P1\n12a 32\n" + pixels, "is not a readable P1 image (its size line reads '12a 32')" },
        { "no size", "P1\n\n" + pixels, "is not a readable P1 image (its size line reads '')" },
        { "a damaged pixel", frame.replaceFirstOccurrenceOf("0", "2"), "(its pixels hold more than 0 and 1)" },
        { "rows cut short", frame.dropLastCharacters(200), "(3898 pixels for 128 x 32)" },
        { "another size", "P1\n64 64\n" + pixels, "frame: golden " },
        { "spaced and with CRLF line ends", frame.replace("0", "0 ").replace("\n", "\r\n"), "" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        storeGolden(c.golden);
        const testing::AssertionResult result = matchesGoldenFrame(*canvasLit(3, 4), "frame", store());
        const std::string message = result.message();
        if (*c.says == 0)
        {
            EXPECT_TRUE(result);
            // The failing cases before this one left frame.pbm behind, so an empty folder shows
            // that the match cleared it.
            EXPECT_EQ(mismatchesLeft(), "");
            continue;
        }
        EXPECT_FALSE(result);
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        EXPECT_NE(message.find(store().goldens.getChildFile("frame.pbm").getFullPathName().toStdString()),
                  std::string::npos)
            << message;
        // These cases fail before any pixels are compared, so there is a drawing but no diff.
        EXPECT_EQ(mismatchesLeft(), "frame.pbm");
    }

    // The last case stored a golden that matches; deleting it leaves its absence as the only
    // reason to fail.
    store().goldens.getChildFile("frame.pbm").deleteFile();
    const testing::AssertionResult missing = matchesGoldenFrame(*canvasLit(3, 4), "frame", store());
    EXPECT_FALSE(missing);
    EXPECT_NE(std::string(missing.message()).find("no golden "), std::string::npos) << missing.message();
}
} // namespace kv::test
