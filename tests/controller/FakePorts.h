#pragma once

#include "controller/link/ControllerPorts.h"

#include <memory>
#include <vector>

namespace kv::test
{
// MIDI ports for the link in tests: the device lists are set by the test, and
// every message sent is kept as its raw bytes.
struct PortState
{
    juce::Array<juce::MidiDeviceInfo> inputs;
    juce::Array<juce::MidiDeviceInfo> outputs;
    juce::MidiInputCallback* callback = nullptr; // set while the input is open
    bool outputIsOpen = false;
    bool refuseOpen = false;
    int inputOpens = 0;
    int outputOpens = 0;
    std::vector<std::vector<uint8_t>> sent;

    // One controller, seen as both an input and an output.
    void plugIn(const juce::String& name = "Tamberk Controller", const juce::String& id = "tamberk-1")
    {
        inputs = { juce::MidiDeviceInfo(name, id + "-in") };
        outputs = { juce::MidiDeviceInfo(name, id + "-out") };
    }

    // Delivers a message as the controller's input port would.
    void receive(const juce::MidiMessage& message)
    {
        if (callback != nullptr)
            callback->handleIncomingMidiMessage(nullptr, message);
    }
};

class FakePorts final : public ControllerPorts
{
public:
    explicit FakePorts(std::shared_ptr<PortState> s) : state(std::move(s)) {}

    juce::Array<juce::MidiDeviceInfo> inputs() override { return state->inputs; }
    juce::Array<juce::MidiDeviceInfo> outputs() override { return state->outputs; }

    bool openInput(const juce::String&, juce::MidiInputCallback& callback) override
    {
        if (state->refuseOpen)
            return false;
        ++state->inputOpens;
        state->callback = &callback;
        return true;
    }

    void closeInput() override { state->callback = nullptr; }

    bool openOutput(const juce::String&) override
    {
        if (state->refuseOpen)
            return false;
        ++state->outputOpens;
        state->outputIsOpen = true;
        return true;
    }

    void closeOutput() override { state->outputIsOpen = false; }

    void sendNow(const juce::MidiMessage& message) override
    {
        const uint8_t* raw = message.getRawData();
        state->sent.emplace_back(raw, raw + message.getRawDataSize());
    }

private:
    std::shared_ptr<PortState> state;
};
} // namespace kv::test
