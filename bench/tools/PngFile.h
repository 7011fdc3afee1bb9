#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdio>

namespace kv::bench
{
// Writes `image` to `file` as a PNG in place of whatever was there. On
// failure it says on stderr which file could not be written and returns false.
inline bool writePng(const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    if (out.openedOk() && png.writeImageToStream(image, out))
        return true;
    std::fprintf(stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
    return false;
}
} // namespace kv::bench
