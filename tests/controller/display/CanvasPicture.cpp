/*
 * Turns a display canvas into a plain-text PBM picture and, when an environment variable names a
 * folder, writes it there for viewing.
 */
#include "CanvasPicture.h"

#include <cstdlib>

namespace kv::test
{
juce::String toPbm(const OledCanvas& canvas)
{
    // Format P1 takes 1 as black, so lit pixels appear dark on white.
    juce::String out;
    out << "P1\n" << OledCanvas::width << " " << canvas.height << "\n";
    for (int y = 0; y < canvas.height; ++y)
    {
        for (int x = 0; x < OledCanvas::width; ++x)
            out << (canvas.pixel(x, y) ? "1" : "0");
        out << "\n";
    }
    return out;
}

void saveCanvasIfAsked(const OledCanvas& canvas, const juce::String& name)
{
    const char* folder = std::getenv("KORVANE_CANVAS_DIR");
    if (folder == nullptr || *folder == 0)
        return;
    const juce::File dir { juce::String(juce::CharPointer_UTF8(folder)) };
    dir.createDirectory();
    dir.getChildFile(name + ".pbm").replaceWithText(toPbm(canvas), false, false, "\n");
}
} // namespace kv::test
