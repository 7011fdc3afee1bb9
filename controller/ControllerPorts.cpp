/*
 * Reaches the system's MIDI devices through JUCE, holding at most one open input and one open
 * output behind the ControllerPorts interface.
 */
#include "controller/ControllerPorts.h"

namespace kv
{
namespace
{
class SystemPorts final : public ControllerPorts
{
public:
    juce::Array<juce::MidiDeviceInfo> inputs() override { return juce::MidiInput::getAvailableDevices(); }
    juce::Array<juce::MidiDeviceInfo> outputs() override { return juce::MidiOutput::getAvailableDevices(); }

    bool openInput(const juce::String& identifier, juce::MidiInputCallback& callback) override
    {
        // JUCE keeps the callback's address, so the callback must outlive the open input.
        input = juce::MidiInput::openDevice(identifier, &callback);
        if (input == nullptr)
            return false;
        // An opened input delivers nothing to the callback until it is started.
        input->start();
        return true;
    }

    void closeInput() override
    {
        if (input != nullptr)
            input->stop();
        input.reset();
    }

    bool openOutput(const juce::String& identifier) override
    {
        // The new device is opened before the assignment releases the old one; a failed open
        // leaves no output, and sendNow then drops its messages.
        output = juce::MidiOutput::openDevice(identifier);
        return output != nullptr;
    }

    void closeOutput() override { output.reset(); }

    void sendNow(const juce::MidiMessage& message) override
    {
        if (output != nullptr)
            output->sendMessageNow(message);
    }

private:
    std::unique_ptr<juce::MidiInput> input;
    std::unique_ptr<juce::MidiOutput> output;
};
} // namespace

std::unique_ptr<ControllerPorts> makeSystemPorts()
{
    return std::make_unique<SystemPorts>();
}
} // namespace kv
