/*
 * Gives tests a private temporary folder and, while a TempHome lives, a HOME pointing at one.
 */
#include "TempHome.h"

#include <cstdlib>
#include <unistd.h>

namespace kv::test
{
juce::File freshTempFolder(const juce::String& prefix)
{
    // The process id separates parallel processes, the random part calls within one.
    const juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                  .getChildFile(prefix + "-" + juce::String(static_cast<int>(getpid())) + "-"
                                                + juce::String::toHexString(juce::Random().nextInt64()));
    folder.createDirectory();
    return folder;
}

TempHome::TempHome()
{
    if (const char* old = std::getenv("HOME"))
    {
        // Copied, because setenv() may invalidate the pointer from getenv().
        previous = old;
        hadPrevious = true;
    }
    home = freshTempFolder("korvane-home");
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
}

TempHome::~TempHome()
{
    if (hadPrevious)
        setenv("HOME", previous.toRawUTF8(), 1);
    else
        unsetenv("HOME");
    home.deleteRecursively();
}
} // namespace kv::test
