/*
 * Compares a drawn canvas with its stored picture by turning both into the same parsed form and
 * walking the pixels. The canvas becomes P1 text through toPbm, readPbm checks and strips both
 * texts, and sizes are compared before pixels. Failures report what went wrong and, where a
 * drawing is worth a look, keep it through keepDrawn; a full match clears what an earlier failure
 * left.
 */
#include "GoldenFrame.h"

#include "CanvasPicture.h"

#include <optional>

namespace kv::test
{
namespace
{
// As readPbm returns it, both sides are 1 to 4096 and pixels holds exactly width * height
// characters, so the pixel at x, y is character y * width + x.
struct Frame
{
    int width = 0;
    int height = 0;
    juce::String pixels; // '0' and '1', row after row
};

// A P1 image, or why it is not one this comparison reads. Whitespace between
// pixels does not matter, as in the format.
std::optional<Frame> readPbm(const juce::String& pbm, juce::String& fault)
{
    // The layout is fixed: P1 on the first line, the size on the second, pixels from the third on.
    // fault is written only when nothing is returned.
    const juce::StringArray lines = juce::StringArray::fromLines(pbm.trim());
    if (lines.size() < 2 || lines[0].trim() != "P1")
    {
        fault = "it does not start with P1 and a size";
        return std::nullopt;
    }
    const juce::StringArray size = juce::StringArray::fromTokens(lines[1], false);
    Frame frame;
    // Reading before the count is checked is fine: a StringArray gives an empty string for a
    // missing index, which converts to 0 and is refused below.
    frame.width = size[0].getIntValue();
    frame.height = size[1].getIntValue();
    // The digit check is needed because getIntValue stops at the first other character and would
    // read '12a' as 12. The upper limit keeps width * height within an int: 4096 * 4096 is
    // 16777216.
    if (size.size() != 2 || ! size[0].containsOnly("0123456789") || ! size[1].containsOnly("0123456789")
        || frame.width <= 0 || frame.height <= 0 || frame.width > 4096 || frame.height > 4096)
    {
        fault = "its size line reads '" + lines[1] + "'";
        return std::nullopt;
    }
    for (int i = 2; i < lines.size(); ++i)
        frame.pixels << lines[i].removeCharacters(" \t");
    if (! frame.pixels.containsOnly("01"))
    {
        fault = "its pixels hold more than 0 and 1";
        return std::nullopt;
    }
    // Guarantees the index arithmetic of the comparison: a 128 x 32 frame must have 4096
    // characters.
    if (frame.pixels.length() != frame.width * frame.height)
    {
        fault = juce::String(frame.pixels.length()) + " pixels for " + juce::String(frame.width) + " x "
                + juce::String(frame.height);
        return std::nullopt;
    }
    return frame;
}

juce::File mismatchFile(const GoldenStore& store, const juce::String& name, const char* suffix)
{
    return store.mismatches.getChildFile(name + suffix);
}

// Writes what was drawn for a look and says where.
juce::String keepDrawn(const GoldenStore& store, const juce::String& name, const juce::String& drawn)
{
    const juce::File file = mismatchFile(store, name, ".pbm");
    // The folder is created on demand. A failed write only changes the message, so it never hides
    // the mismatch itself.
    const bool written = file.getParentDirectory().createDirectory() && file.replaceWithText(drawn, false, false, "\n");
    return written ? "; drawn: " + file.getFullPathName() : juce::String("; could not write the drawing");
}
} // namespace

GoldenStore displayGoldens()
{
    return { juce::File(KORVANE_DISPLAY_GOLDENS), juce::File(KORVANE_DISPLAY_MISMATCHES), false };
}

testing::AssertionResult matchesGoldenFrame(const OledCanvas& canvas, const juce::String& name,
                                            const GoldenStore& store)
{
    const juce::String got = toPbm(canvas);
    const juce::File golden = store.goldens.getChildFile(name + ".pbm");
    const juce::String path = golden.getFullPathName();
    if (! golden.existsAsFile())
        return testing::AssertionFailure() << "no golden " << path << keepDrawn(store, name, got);
    juce::MemoryBlock bytes;
    if (! golden.loadFileAsData(bytes))
        return testing::AssertionFailure() << "cannot read golden " << path << keepDrawn(store, name, got);

    juce::String fault;
    const std::optional<Frame> want = readPbm(bytes.toString(), fault);
    if (! want)
        return testing::AssertionFailure() << "golden " << path << " is not a readable P1 image (" << fault
                                           << "); korvane_display_shots --goldens writes it anew"
                                           << keepDrawn(store, name, got);
    // The drawing passes through the same reader as the golden, so line breaks are dropped from
    // both and cannot count as a difference.
    const std::optional<Frame> have = readPbm(got, fault);
    if (! have)
        return testing::AssertionFailure() << name << ": the drawing is not a P1 image (" << fault << ")";
    if (want->width != have->width || want->height != have->height)
        return testing::AssertionFailure() << name << ": golden " << path << " is " << want->width << " x "
                                           << want->height << ", drawn " << have->width << " x " << have->height
                                           << keepDrawn(store, name, got);

    // The diff is a P1 image too, with the golden's size and a 1 wherever the two disagree.
    juce::String diff;
    diff << "P1\n" << want->width << " " << want->height << "\n";
    int first = -1, count = 0;
    // One index serves both strings, because equal sizes and readPbm's length check make them
    // equally long.
    for (int i = 0; i < have->pixels.length(); ++i)
    {
        const bool differs = have->pixels[i] != want->pixels[i];
        if (differs && first < 0)
            first = i;
        count += differs;
        diff << (differs ? "1" : "0");
        // Ends a row: at width 128 after indices 127, 255 and so on.
        if (i % want->width == want->width - 1)
            diff << "\n";
    }
    if (count == 0)
    {
        clearMismatches(store, name, { ".pbm", ".diff.pbm" });
        return testing::AssertionSuccess();
    }
    const juce::File diffFile = mismatchFile(store, name, ".diff.pbm");
    // Must run before the diff is written, as it creates the folder the diff goes into.
    const juce::String kept = keepDrawn(store, name, got);
    diffFile.replaceWithText(diff, false, false, "\n");
    // The first index is turned back into a position: at width 128, index 515 is x 3 (515 % 128)
    // and y 4 (515 / 128).
    return testing::AssertionFailure() << name << ": " << count << " pixels differ from golden " << path
                                       << ", the first at x " << first % want->width << ", y "
                                       << first / want->width << " (golden " << (char) want->pixels[first] << ")"
                                       << kept << "; diff: " << diffFile.getFullPathName();
}
} // namespace kv::test
