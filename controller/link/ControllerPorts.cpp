#include "controller/link/ControllerPorts.h"

#if JUCE_LINUX
// ALSA's headers are C; this release declares its thread-local error handler
// outside their own C linkage block.
extern "C" {
#include <alsa/asoundlib.h>
}

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#endif

namespace kv
{
namespace
{
#if JUCE_LINUX
// ALSA prints "seq_hw.c ... open /dev/snd/seq failed: No such file or
// directory" on every MIDI device enumeration of a machine without a MIDI
// sequencer (the framework's and ours, every port scan). There it only means
// "no MIDI ports", which the program handles; everything else ALSA reports is
// printed as its own handler prints it (a sequencer that exists but cannot be
// opened, for one).
__attribute__((format(printf, 5, 6))) void alsaMessage(const char* file, int line, const char* function, int err,
                                                       const char* format, ...)
{
    if (std::abs(err) == ENOENT && file != nullptr && std::strstr(file, "seq_hw.c") != nullptr)
        return;
    std::fprintf(stderr, "ALSA lib %s:%i:(%s) ", file, line, function);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    if (err != 0)
        std::fprintf(stderr, ": %s", snd_strerror(err));
    std::fputc('\n', stderr);
}

// Once, before the first enumeration. Only in an application of our own: the
// handler is process-wide, and a plug-in's code can be unloaded while the
// host's ALSA still calls it.
void quietMissingSequencer()
{
    static const bool installed = juce::JUCEApplicationBase::isStandaloneApp() && snd_lib_error_set_handler(&alsaMessage) == 0;
    juce::ignoreUnused(installed);
}

// MIDI ports exist only where the sequencer device does. Looking for it
// first keeps a machine without one (a server, a container) from opening it
// again at every scan, and ALSA from saying so every time; a sequencer that
// appears later (a module loaded, a device plugged in) is found at the next scan.
bool sequencerPresent()
{
    return juce::File("/dev/snd/seq").exists();
}

void ignoreAlsaMessage(const char*, int, const char*, int, const char*, va_list) {}

// What ALSA reports while the link talks to it goes nowhere: the link's
// failures are its own to handle (no port found, a port that does not
// open). The handler is this thread's and only for the call, so the host's
// own ALSA messages are left as they were.
class QuietAlsa
{
public:
    QuietAlsa() : previous(snd_lib_error_set_local(&ignoreAlsaMessage)) {}
    ~QuietAlsa() { snd_lib_error_set_local(previous); }

    QuietAlsa(const QuietAlsa&) = delete;
    QuietAlsa& operator=(const QuietAlsa&) = delete;

private:
    snd_local_error_handler_t previous;
};
#else
// Other systems' MIDI services print nothing of the kind, and have their
// ports whenever they run.
void quietMissingSequencer() {}
bool sequencerPresent() { return true; }
struct QuietAlsa
{
};
#endif

class SystemPorts final : public ControllerPorts
{
public:
    SystemPorts() { quietMissingSequencer(); }

    juce::Array<juce::MidiDeviceInfo> inputs() override
    {
        if (! sequencerPresent())
            return {};
        const QuietAlsa quiet;
        return juce::MidiInput::getAvailableDevices();
    }

    juce::Array<juce::MidiDeviceInfo> outputs() override
    {
        if (! sequencerPresent())
            return {};
        const QuietAlsa quiet;
        return juce::MidiOutput::getAvailableDevices();
    }

    bool openInput(const juce::String& identifier, juce::MidiInputCallback& callback) override
    {
        const QuietAlsa quiet;
        input = juce::MidiInput::openDevice(identifier, &callback);
        if (input == nullptr)
            return false;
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
        const QuietAlsa quiet;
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
