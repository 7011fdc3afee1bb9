#include "plugin/QuitSignals.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

// The framework's event loop on Linux catches SIGINT itself in a standalone
// application, from the moment its message manager exists (a flag its
// dispatch loop reads, then a plain quit): the instance's state is then never
// saved. The handlers here, installed later, replace that one, and take
// SIGTERM and SIGHUP, whose default action ends the process at once. A
// handler may do next to nothing, so it writes a byte into a pipe, which the
// message loop watches beside its X connection.

namespace kv
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
constexpr int kEndingSignals[] = { SIGTERM, SIGINT, SIGHUP };

// The pipe's write end as the handler reads it: -1 until the pipe exists.
std::atomic<int> pipeWriteEnd { -1 };
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

// The rest belongs to the message thread.
int pipeReadEnd = -1;
bool listening = false;
bool quitRequested = false;
std::function<void()> quitRequest;

// On whichever thread the signal meets; only async-signal-safe calls. A full
// pipe has woken the loop already, so a write that fails loses nothing.
void onEndingSignal(int)
{
    const int savedErrno = errno;
    if (const int fd = pipeWriteEnd.load(std::memory_order_relaxed); fd >= 0)
    {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

void onPipeReadable(int fd)
{
    char bytes[64];
    while (::read(fd, bytes, sizeof bytes) > 0)
    {
    }
    if (quitRequested || ! quitRequest)
        return;
    quitRequested = true;
    quitRequest();
}

// A signal ignored when the program was started stays ignored: `nohup` asks
// for SIGHUP to pass by. SIGINT is the framework's own handler by now, so it
// is taken whatever it was, as the framework took it.
bool ignoredAtStart(int number)
{
    struct sigaction current {};
    return number != SIGINT && ::sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}
} // namespace

void quitOnEndingSignals(std::function<void()> requestQuit)
{
    if (pipeReadEnd < 0)
    {
        int ends[2];
        // Without the pipe the signals keep their default action: the program
        // ends as it did, and nothing is left half done.
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        pipeReadEnd = ends[0];
        pipeWriteEnd = ends[1];
    }
    quitRequest = std::move(requestQuit);
    quitRequested = false;
    juce::LinuxEventLoop::registerFdCallback(pipeReadEnd, onPipeReadable);
    listening = true;

    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    // The framework's threads and libraries do not all retry a call a signal
    // interrupts; the message loop's poll wakes all the same.
    action.sa_flags = SA_RESTART;
    for (const int number : kEndingSignals)
        if (! ignoredAtStart(number))
            ::sigaction(number, &action, nullptr);
}

void stopListeningForEndingSignals()
{
    if (! listening)
        return;
    // The pipe stays open with the handlers: closed, its number could come
    // back as a file being written, and a late signal would write into that.
    juce::LinuxEventLoop::unregisterFdCallback(pipeReadEnd);
    listening = false;
    quitRequest = nullptr;
}
#else
void quitOnEndingSignals(std::function<void()>) {}
void stopListeningForEndingSignals() {}
#endif
} // namespace kv
