#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace kv
{
// The MIDI ports the controller link talks through: the system's devices in
// the program, a stand-in in tests (no MIDI ports exist on a test machine).
// At most one input and one output are open at a time. The link calls every
// operation under its MIDI lock.
class ControllerPorts
{
public:
    virtual ~ControllerPorts() = default;

    virtual juce::Array<juce::MidiDeviceInfo> inputs() = 0;
    virtual juce::Array<juce::MidiDeviceInfo> outputs() = 0;

    // Opens and starts the input; its messages go to `callback` on the MIDI input thread.
    virtual bool openInput(const juce::String& identifier, juce::MidiInputCallback& callback) = 0;
    // Stops and closes the input; no callback arrives after it returns.
    virtual void closeInput() = 0;
    virtual bool openOutput(const juce::String& identifier) = 0;
    virtual void closeOutput() = 0;
    // Sends at once through the open output.
    virtual void sendNow(const juce::MidiMessage& message) = 0;
};

// The system's MIDI devices, through JUCE.
std::unique_ptr<ControllerPorts> makeSystemPorts();
} // namespace kv
