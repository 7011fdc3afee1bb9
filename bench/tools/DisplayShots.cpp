// The controller's displays in the named states of the golden test, to look at
// or to take as the new goldens.
//
//   korvane_display_shots --goldens <folder>       every state's golden frame as <folder>/<state>.pbm
//   korvane_display_shots --png <state> <file>     the sixteen displays of a state, laid out as on
//                                                  the controller, at 3x, as a PNG
//   korvane_display_shots --list                   the states' names

#include "bench/tools/PngFile.h"
#include "bench/tools/ToolArgs.h"
#include "controller/display/CanvasPicture.h"
#include "controller/display/DisplayStates.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdio>

namespace
{
constexpr int kScale = 3;
constexpr int kGap = 8; // between displays, in display pixels

// Where each display sits, in display pixels: the page pots' displays in two
// rows (display 0 above the main display, 9..12 to the right), the pattern
// and set displays beside the main display.
struct Place
{
    // Top left corner, before kScale is applied.
    int x, y;
};
// Distance from one display's left edge to the next: 128 + 8 = 136.
constexpr int kColumn = 128 + kGap;
constexpr int kRow = 32 + kGap;
// Indexed by display number, so the order of the entries matters. Display 12, for example, sits at
// x = 8 + 6 * 136 = 824, y = 8 + 40 = 48.
constexpr Place kPlaces[kv::Surface::kNumDisplays] = {
    { kGap, kGap },                                                     // 0
    { kGap + kColumn, kGap },          { kGap + 2 * kColumn, kGap },    // 1, 2
    { kGap + 3 * kColumn, kGap },      { kGap + 4 * kColumn, kGap },    // 3, 4
    { kGap + kColumn, kGap + kRow },   { kGap + 2 * kColumn, kGap + kRow }, // 5, 6
    { kGap + 3 * kColumn, kGap + kRow }, { kGap + 4 * kColumn, kGap + kRow }, // 7, 8
    { kGap + 5 * kColumn, kGap },      { kGap + 6 * kColumn, kGap },    // 9, 10
    { kGap + 5 * kColumn, kGap + kRow }, { kGap + 6 * kColumn, kGap + kRow }, // 11, 12
    { kGap + kColumn, kGap + 2 * kRow }, { kGap + kColumn, kGap + 3 * kRow }, // 13, 14
    { kGap, kGap + 2 * kRow },                                          // 15
};
// Each of the seven columns brings the gap to its right, so one more gap gives the left margin: 8
// + 7 * 136 = 960, or 2880 image pixels at 3x.
constexpr int kSheetWidth = kGap + 7 * kColumn;
constexpr int kSheetHeight = kGap + 2 * kRow + 64 + kGap;

const juce::Colour kPanel { 0xff1a1c1f };
const juce::Colour kUnlit { 0xff06080a };
const juce::Colour kLit { 0xffd8f0ff };

// Draws all the displays of a rig into one image. The rig must already be in the wanted state,
// since this only reads it.
juce::Image sheet(const kv::test::DisplayRig& rig)
{
    juce::Image image(juce::Image::RGB, kSheetWidth * kScale, kSheetHeight * kScale, true);
    juce::Graphics g(image);
    g.fillAll(kPanel);
    for (int d = 0; d < kv::Surface::kNumDisplays; ++d)
    {
        const auto canvas = rig.draw(d);
        const Place at = kPlaces[d];
        g.setColour(kUnlit);
        // The whole display is filled dark first, so only the lit pixels need drawing after it.
        // The height comes from the canvas because the displays are not all equally tall.
        g.fillRect(at.x * kScale, at.y * kScale, kv::OledCanvas::width * kScale, canvas->height * kScale);
        g.setColour(kLit);
        for (int y = 0; y < canvas->height; ++y)
            for (int x = 0; x < kv::OledCanvas::width; ++x)
                if (canvas->pixel(x, y))
                    g.fillRect((at.x + x) * kScale, (at.y + y) * kScale, kScale, kScale);
    }
    return image;
}

// Brings the folder up to date and prints only the files it rewrote, so no output means that every
// golden already matched. Returns the exit status. It stops at the first file it cannot write,
// leaving the earlier ones rewritten.
int writeGoldens(const juce::File& folder)
{
    if (! folder.createDirectory())
    {
        std::fprintf(stderr, "cannot create %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }
    for (const kv::test::DisplayState& state : kv::test::displayStates())
    {
        // A new rig for each state, so nothing set up for one state carries over into the next.
        kv::test::DisplayRig rig;
        state.setUp(rig);
        const juce::File file = folder.getChildFile(juce::String(state.name) + ".pbm");
        // A golden holds only the one display that its state names, unlike the sheet, which shows
        // them all.
        const juce::String frame = kv::test::toPbm(*rig.draw(state.display));
        // A missing file loads as an empty string, so it differs from the frame and gets written.
        if (file.loadFileAsString() == frame)
            continue;
        // Plain text, no byte order mark, and bare line feeds on every platform: other line
        // endings would make the comparison above fail on the next run.
        if (! file.replaceWithText(frame, false, false, "\n"))
        {
            std::fprintf(stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
        std::printf("%s\n", file.getFullPathName().toRawUTF8());
    }
    return 0;
}

// Returns the exit status: 2 for an unknown state name, 1 when the picture cannot be written. The
// name is looked up before anything is drawn.
int writePng(const juce::String& name, const juce::File& file)
{
    const kv::test::DisplayState* state = kv::test::findDisplayState(name);
    if (state == nullptr)
    {
        std::fprintf(stderr, "no state named %s (--list shows them)\n", name.toRawUTF8());
        return 2;
    }
    kv::test::DisplayRig rig;
    state->setUp(rig);
    const juce::Image image = sheet(rig);
    // The helper has already reported the failure on stderr.
    if (! kv::bench::writePng(image, file))
        return 1;
    std::printf("%s  %d x %d\n", file.getFullPathName().toRawUTF8(), image.getWidth(), image.getHeight());
    return 0;
}
} // namespace

// Picks one of three modes, and the status of the chosen one becomes the exit status.
int main(int argc, char** argv)
{
    kv::bench::ToolArgs args(argc, argv,
                             "korvane_display_shots --goldens <folder> | --png <state> <file> | --list",
                             "  --goldens <folder>   rewrite the golden frame (<folder>/<state>.pbm) of every named\n"
                             "                       display state whose frame changed, and name each\n"
                             "  --png <state> <file> the sixteen displays of a state, laid out as on the controller,\n"
                             "                       at 3x, as a PNG\n"
                             "  --list               the states' names\n");
    const bool goldens = args.flag("--goldens");
    const bool png = args.flag("--png");
    const bool list = args.flag("--list");
    // Counts the modes given, so none at all is refused just like two together.
    if ((goldens ? 1 : 0) + (png ? 1 : 0) + (list ? 1 : 0) != 1)
        args.fail("give one of --goldens, --png and --list");
    // The folder for --goldens, the state and the file for --png, nothing for --list.
    const size_t count = goldens ? 1 : png ? 2 : 0;
    const auto operands = args.operands(count, count, goldens ? "<folder>" : "<state> <file>");
    args.done();

    // Stays alive until main returns, so JUCE is up for all the drawing below.
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File here = juce::File::getCurrentWorkingDirectory();
    if (goldens)
        return writeGoldens(here.getChildFile(juce::String::fromUTF8(operands[0].c_str())));
    if (png)
        return writePng(juce::String::fromUTF8(operands[0].c_str()), here.getChildFile(juce::String::fromUTF8(operands[1].c_str())));
    // Only --list gets this far; the other two modes have returned.
    for (const kv::test::DisplayState& state : kv::test::displayStates())
        std::printf("%s\n", state.name);
    return 0;
}
