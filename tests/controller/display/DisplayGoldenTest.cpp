#include "CanvasPicture.h"
#include "DisplayStates.h"

#include <gtest/gtest.h>

// Every named display state drawn and compared bit for bit with its golden
// frame in tests/goldens/displays/. The goldens change only on request:
//   build/release/bench/korvane_display_shots --goldens tests/goldens/displays
// rewrites all of them; look at the changed ones (--png <state> <file>)
// before committing them.

namespace kv::test
{
// gtest names a state by its name, not its bytes.
void PrintTo(const DisplayState& state, std::ostream* out)
{
    *out << state.name;
}

namespace
{
// The pixels of a P1 image as 0/1 characters, row after row; empty when it is not one.
juce::String pbmPixels(const juce::String& pbm, int& width, int& height)
{
    const juce::StringArray lines = juce::StringArray::fromLines(pbm.trim());
    if (lines.size() < 2 || lines[0] != "P1")
        return {};
    width = lines[1].upToFirstOccurrenceOf(" ", false, false).getIntValue();
    height = lines[1].fromFirstOccurrenceOf(" ", false, false).getIntValue();
    juce::String pixels;
    for (int i = 2; i < lines.size(); ++i)
        pixels << lines[i].removeCharacters(" \t");
    return pixels;
}

// Writes what was drawn and, when the sizes agree, a diff (differing pixels
// lit) into the build folder, and names the first differing pixel.
testing::AssertionResult matchesGoldenFrame(const OledCanvas& canvas, const juce::String& name)
{
    const juce::String got = toPbm(canvas);
    const juce::File golden = juce::File(KORVANE_DISPLAY_GOLDENS).getChildFile(name + ".pbm");
    const juce::String expected = golden.loadFileAsString();
    if (got == expected)
        return testing::AssertionSuccess();

    const juce::File mismatches(KORVANE_DISPLAY_MISMATCHES);
    mismatches.createDirectory();
    mismatches.getChildFile(name + ".pbm").replaceWithText(got, false, false, "\n");
    if (! golden.existsAsFile())
        return testing::AssertionFailure() << "no golden " << golden.getFullPathName() << "; drawn: "
                                           << mismatches.getChildFile(name + ".pbm").getFullPathName();

    int w = 0, h = 0, gw = 0, gh = 0;
    const juce::String want = pbmPixels(expected, w, h);
    const juce::String have = pbmPixels(got, gw, gh);
    if (w != gw || h != gh || want.length() != have.length())
        return testing::AssertionFailure() << name << ": golden is " << w << " x " << h << ", drawn " << gw << " x " << gh;

    juce::String diff;
    diff << "P1\n" << w << " " << h << "\n";
    int first = -1, count = 0;
    for (int i = 0; i < have.length(); ++i)
    {
        const bool differs = have[i] != want[i];
        if (differs && first < 0)
            first = i;
        count += differs;
        diff << (differs ? "1" : "0");
        if (i % w == w - 1)
            diff << "\n";
    }
    mismatches.getChildFile(name + ".diff.pbm").replaceWithText(diff, false, false, "\n");
    return testing::AssertionFailure() << name << ": " << count << " pixels differ, the first at x " << first % w
                                       << ", y " << first / w << " (golden " << (char) want[first] << "); see "
                                       << mismatches.getFullPathName();
}

class DisplayGolden : public testing::TestWithParam<DisplayState>
{
};

TEST_P(DisplayGolden, MatchesItsFrame)
{
    const DisplayState& state = GetParam();
    DisplayRig rig;
    state.setUp(rig);
    EXPECT_TRUE(matchesGoldenFrame(*rig.draw(state.display), state.name));
}

INSTANTIATE_TEST_SUITE_P(States, DisplayGolden, testing::ValuesIn(displayStates()),
                         [](const testing::TestParamInfo<DisplayState>& info) { return std::string(info.param.name); });
} // namespace
} // namespace kv::test
