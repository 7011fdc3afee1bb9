#include "plugin/JackMessages.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#endif

// The framework offers JACK beside ALSA and, whenever the standalone lists its
// audio devices (when it starts, and again in its Audio/MIDI settings), asks
// libjack for a client of a running server, without starting one. Where none
// runs libjack prints five lines for every such try ("Cannot connect to server
// socket err = No such file or directory", ...), ten at every start. The
// devices JACK offers (none) say the same where the device is chosen.

namespace kv
{
#if JUCE_LINUX
namespace
{
// The beginnings of what libjack 1.9 reports when it finds no server to talk to.
constexpr const char* kNoServerMessages[] = {
    "Cannot connect to server socket",
    "Cannot connect to server request channel",
    "jack server is not running or cannot be started",
    "JackShmReadWritePtr::~JackShmReadWritePtr - Init not done for -1",
};

std::atomic<bool> toldNoServer { false };

// libjack's error handler, on whichever thread libjack reports from.
void jackMessage(const char* message)
{
    if (message == nullptr)
        return;
    for (const char* known : kNoServerMessages)
    {
        if (std::strncmp(message, known, std::strlen(known)) != 0)
            continue;
        if (! toldNoServer.exchange(true))
            std::fputs("Korvane: no JACK server is running, so JACK offers no audio device"
                       " (Options, Audio/MIDI Settings...).\n",
                       stderr);
        return;
    }
    // As libjack's own handler prints it.
    std::fprintf(stderr, "%s\n", message);
}
} // namespace

void quietMissingJackServer()
{
    // The framework loads the library by the same names and gets this handle
    // again; neither ever closes it, so the handler stays valid.
    void* jack = dlopen("libjack.so.0", RTLD_LAZY);
    if (jack == nullptr)
        jack = dlopen("libjack.so", RTLD_LAZY);
    if (jack == nullptr)
        return;
    using Handler = void (*)(const char*);
    using SetHandler = void (*)(Handler);
    if (auto* const setErrorFunction = reinterpret_cast<SetHandler>(dlsym(jack, "jack_set_error_function")))
        setErrorFunction(&jackMessage);
}
#else
void quietMissingJackServer() {}
#endif
} // namespace kv
