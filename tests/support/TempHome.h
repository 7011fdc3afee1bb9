#pragma once

#include <juce_core/juce_core.h>

namespace kv::test
{
// A new, empty folder under the system temp folder whose name no other test
// process can pick at the same moment: tests run as parallel processes, and a
// fixed name, even one made free by getNonexistentChildFile, races between them.
juce::File freshTempFolder(const juce::String& prefix);

// Points HOME at a fresh temporary folder for the scope's lifetime, so the
// settings file, user sets and the owner file of a test never touch the real
// ones. JUCE's special locations follow HOME.
class TempHome
{
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const juce::File& folder() const noexcept { return home; }

private:
    juce::File home;
    juce::String previous;
    bool hadPrevious = false;
};
} // namespace kv::test
