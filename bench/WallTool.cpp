// Writes the editor's wall in each of the seven styles as PNG files, to look at.
//
//   korvane_wall <folder> [scale]     scale defaults to 1 (the editor renders 1, 1.5 or 2)

#include "bench/PngFile.h"
#include "bench/WallLayouts.h"
#include "editor/wall/WallRender.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdio>

// Renders every style once, in index order, at one shared scale, and writes each image before
// starting the next. Exit status 2 means bad arguments; 1 means the folder or a picture could not
// be written.
int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::fprintf(stderr, "usage: %s <folder> [scale]\n", argv[0]);
        return 2;
    }
    const float scale = argc == 3 ? juce::String(argv[2]).getFloatValue() : 1.0f;
    // Text that is not a number parses as 0 and is refused here. The test is negated because every
    // comparison with NaN is false, so NaN is refused too.
    if (!(scale > 0.0f && scale <= 8.0f))
    {
        std::fprintf(stderr, "scale must be above 0 and at most 8\n");
        return 2;
    }
    // An absolute argument replaces the working directory; a relative one is resolved against it.
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(argv[1]));
    if (!folder.createDirectory())
    {
        std::fprintf(stderr, "cannot create %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    for (int style = 0; style < kv::wall::kStyleCount; ++style)
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const juce::Image image = kv::wall::render(kv::wall::sample::editor(style), scale);
        // Taken before the file is written, so the figure leaves out PNG encoding and disk time.
        const double ms = juce::Time::getMillisecondCounterHiRes() - started;

        // The index in front keeps the names distinct and sorts them in style order.
        const juce::String name = juce::String(style) + "-"
                                  + juce::String(kv::wall::kStyles[size_t(style)].name).toLowerCase().replace(" ", "-");
        const juce::File file = folder.getChildFile(name + ".png");
        // The first failure ends the run; pictures already written stay.
        if (!kv::bench::writePng(image, file))
            return 1;
        std::printf("%s  %d x %d  %.0f ms\n", file.getFullPathName().toRawUTF8(), image.getWidth(),
                    image.getHeight(), ms);
    }
    return 0;
}
