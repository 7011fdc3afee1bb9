#pragma once

#include <functional>

namespace kv
{
// Turns the signals that end a program from outside into the application's
// own quit request on the message thread: SIGTERM (a logout, a shutdown),
// SIGINT (Ctrl+C in a terminal) and SIGHUP (its terminal closed). Their
// default action ends the process at once, and the framework's own SIGINT
// handler quits without the standalone's save of its state; `requestQuit`
// goes the way of the close button instead. It is called once, on the
// message thread; a signal after that (a second Ctrl+C, a desktop's repeated
// request) is taken and ignored, so it cannot cut the save short.
//
// For the standalone application only (the handlers are the process's): on
// the message thread, once the message loop exists; the handlers and their
// pipe then stay for the rest of the process. Does nothing off Linux and the
// BSDs.
void quitOnEndingSignals(std::function<void()> requestQuit);

// Stops listening before the message loop goes away (in the application's
// shutdown); a signal after it is still taken and ignored.
void stopListeningForEndingSignals();
} // namespace kv
