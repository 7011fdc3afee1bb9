#include "TempHome.h"

#include <cstdlib>
#include <unistd.h>

namespace kv::test
{
juce::File freshTempFolder(const juce::String& prefix)
{
    const juce::File temp = juce::File::getSpecialLocation(juce::File::tempDirectory);
    juce::Random random;
    for (;;)
    {
        const juce::File folder = temp.getChildFile(prefix + "-" + juce::String(static_cast<int>(getpid())) + "-"
                                                    + juce::String::toHexString(random.nextInt64()));
        if (! folder.exists() && folder.createDirectory())
            return folder;
    }
}

TempHome::TempHome()
{
    if (const char* old = std::getenv("HOME"))
    {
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
