// The system's MIDI ports as the link scans them every 1.5 seconds. On a
// machine without a MIDI sequencer (servers, containers, these test machines)
// a scan must find nothing and say nothing: the messages of the system's MIDI
// library would otherwise fill a host's log for as long as the plug-in runs.

#include "controller/link/ControllerPorts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace kv
{
namespace
{
// Everything written to the standard error stream while `work` runs.
template <typename Work>
juce::String errorOutputOf(Work&& work)
{
    const juce::TemporaryFile capture;
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    FILE* file = std::fopen(capture.getFile().getFullPathName().toRawUTF8(), "w");
    if (saved < 0 || file == nullptr)
        return "could not capture the error stream";
    dup2(fileno(file), STDERR_FILENO);
    work();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::fclose(file);
    return capture.getFile().loadFileAsString();
}

TEST(SystemPorts, ScansAndFailedOpensSayNothing)
{
    const auto ports = makeSystemPorts();
    juce::Array<juce::MidiDeviceInfo> inputs, outputs;
    const juce::String said = errorOutputOf(
        [&]
        {
            for (int scan = 0; scan < 3; ++scan)
            {
                inputs = ports->inputs();
                outputs = ports->outputs();
            }
            ports->closeInput();
            ports->closeOutput();
        });
    EXPECT_EQ(said, juce::String()) << "printed while scanning";
#if JUCE_LINUX
    if (! juce::File("/dev/snd/seq").exists())
    {
        EXPECT_TRUE(inputs.isEmpty() && outputs.isEmpty());
    }
#endif
}
} // namespace
} // namespace kv
