// Writes the editor's wall in each of the seven styles as PNG files, to look at.
//
//   korvane_wall <folder> [scale]     scale defaults to 1 (the editor renders 1, 1.5 or 2)

#include "bench/WallLayouts.h"
#include "bench/tools/PngFile.h"
#include "bench/tools/ToolArgs.h"
#include "editor/wall/WallRender.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdio>

// Renders the sample wall once per style and writes each picture before starting the next. The
// arguments are checked and the folder is made before the first render. A picture that cannot be
// written ends the run with code 1 and leaves the earlier files in place.
int main(int argc, char** argv)
{
    kv::bench::ToolArgs args(argc, argv, "korvane_wall <folder> [scale]",
                             "Writes the editor's wall in each of the seven styles as PNG files into <folder>\n"
                             "(created when missing). scale: 0.1 to 8, default 1; the editor renders 1, 1.5 or 2.\n");
    const auto operands = args.operands(1, 2, "<folder>");
    args.done();
    const float scale = operands.size() > 1 ? static_cast<float>(args.toNumber(operands[1], "scale", 0.1, 8.0)) : 1.0f;
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(operands[0].c_str()));
    if (!folder.createDirectory())
    {
        std::fprintf(stderr, "cannot create %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    for (int style = 0; style < kv::wall::kStyleCount; ++style)
    {
        // The time covers building the sample and rendering it, not writing the PNG.
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const juce::Image image = kv::wall::render(kv::wall::sample::editor(style), scale);
        const double ms = juce::Time::getMillisecondCounterHiRes() - started;

        // The index in front keeps the names distinct even if two styles shared a name. Style 0
        // called "Two Words" would give "0-two-words.png".
        const juce::String name = juce::String(style) + "-"
                                  + juce::String(kv::wall::kStyles[size_t(style)].name).toLowerCase().replace(" ", "-");
        const juce::File file = folder.getChildFile(name + ".png");
        if (!kv::bench::writePng(image, file))
            return 1;
        std::printf("%s  %d x %d  %.0f ms\n", file.getFullPathName().toRawUTF8(), image.getWidth(),
                    image.getHeight(), ms);
    }
    return 0;
}
