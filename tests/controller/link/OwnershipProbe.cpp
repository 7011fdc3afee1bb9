// A stand-in instance for the test of ownership between processes: one
// surface on a stand-in processor, driven through files in a control folder.
//
//   korvane_ownership_probe CONTROL_FOLDER NAME
//
// The probe keeps CONTROL_FOLDER/NAME.state at "1" while its surface owns the
// controller and "0" otherwise, and polls CONTROL_FOLDER/NAME.cmd for "claim"
// (take the controller, as a click in the editor does) and "quit" (leave
// cleanly). It gives up by itself after a minute, so a failed test leaves no
// process behind for long.

#include "controller/TestHost.h"
#include "controller/surface/Surface.h"

#include <juce_events/juce_events.h>

namespace
{
constexpr int kPollMs = 10;
constexpr double kLifetimeMs = 60000.0;

void writeAtomically(const juce::File& file, const juce::String& text)
{
    const juce::File temp = file.getSiblingFile(file.getFileName() + ".tmp");
    if (temp.replaceWithText(text, false, false, nullptr))
        temp.moveFileTo(file);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const juce::File control { juce::String(juce::CharPointer_UTF8(argv[1])) };
    const juce::String name { juce::CharPointer_UTF8(argv[2]) };
    const juce::File stateFile = control.getChildFile(name + ".state");
    const juce::File commandFile = control.getChildFile(name + ".cmd");

    juce::ScopedJuceInitialiser_GUI juce;
    kv::test::TestHost host;
    auto surface = std::make_unique<kv::Surface>(host);

    const double started = juce::Time::getMillisecondCounterHiRes();
    juce::String shown;
    while (juce::Time::getMillisecondCounterHiRes() - started < kLifetimeMs)
    {
        const juce::String state = surface->owner.load() ? "1" : "0";
        if (state != shown)
        {
            writeAtomically(stateFile, state);
            shown = state;
        }
        if (commandFile.existsAsFile())
        {
            const juce::String command = commandFile.loadFileAsString().trim();
            commandFile.deleteFile();
            if (command == "quit")
                break;
            if (command == "claim")
                surface->link->claim(*surface);
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil(kPollMs);
    }
    surface.reset();
    return 0;
}
