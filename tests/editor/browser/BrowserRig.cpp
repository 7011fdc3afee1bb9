/*
 * Sets up and tears down what the set browser tests run on. ScopedEnvironment saves a variable,
 * changes it and later restores it; the rig then builds a processor and a browser inside that
 * environment. Tests write and load sets through the shared SetLibrary and read back what the
 * browser lists.
 */
#include "editor/browser/BrowserRig.h"

#include "processor/ProcessorFixture.h"
#include "sets/SetLibrary.h"

#include <cstdlib>

namespace kv::test
{
ScopedEnvironment::ScopedEnvironment(const char* variable, const char* value) : name(variable)
{
    // Copied before the change, since setenv may invalidate what getenv returned; hadPrevious
    // tells a variable set to nothing from one not set.
    if (const char* old = std::getenv(variable))
    {
        previous = old;
        hadPrevious = true;
    }
    if (value != nullptr)
        setenv(variable, value, 1);
    else
        unsetenv(variable);
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (hadPrevious)
        setenv(name.toRawUTF8(), previous.toRawUTF8(), 1);
    else
        unsetenv(name.toRawUTF8());
}

BrowserRig::BrowserRig()
{
    processor = std::make_unique<KorvaneProcessor>();
    SetLibrary::get().rescanUser();
    browser = std::make_unique<SetBrowser>(*processor);
    browser->setBounds(0, 0, 1480, 920);
    browser->onClose = [this] { ++closes; };
    browser->clock = [this] { return nowMs; };
}

BrowserRig::~BrowserRig()
{
    // The browser was built on the processor, so it goes first; the temporary home outlives both.
    browser.reset();
    processor.reset();
    pump(20);
}

juce::File BrowserRig::addUserSet(const juce::String& name)
{
    return putUserSet(name + ".kvset", name);
}

void BrowserRig::loadUser(const juce::String& name)
{
    SetLibrary& lib = SetLibrary::get();
    lib.rescanUser();
    for (int i = 0; i < lib.count(SetLibrary::kUserRow); ++i)
        if (lib.name(SetLibrary::kUserRow, i) == name)
        {
            processor->loadSet(SetLibrary::kUserRow, i);
            return;
        }
    ADD_FAILURE() << "no user set " << name;
}

juce::StringArray BrowserRig::listed() const
{
    juce::StringArray names;
    for (const auto& entry : browser->items)
        names.add(entry.name);
    return names;
}

juce::String BrowserRig::selectedName() const
{
    const auto* entry = browser->selectedEntry();
    return entry != nullptr ? entry->name : juce::String("(none)");
}
} // namespace kv::test
