#include "TempHome.h"

#include <cstdlib>

namespace kv::test
{
TempHome::TempHome()
{
    if (const char* old = std::getenv("HOME"))
    {
        previous = old;
        hadPrevious = true;
    }
    home = juce::File::getSpecialLocation(juce::File::tempDirectory)
               .getChildFile("korvane-home-" + juce::String::toHexString(juce::Random().nextInt64()));
    home.createDirectory();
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
