#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace kv
{
// How long a host's thread waits for the message thread to take a handed-over
// call. Past it the call returns and the work still runs, in order, when the
// message loop gets to it: a host that blocks its message thread while it
// calls in from another thread is slowed down, not deadlocked.
inline constexpr int kMessageThreadWaitMs = 5000;

// Runs `work` on the message thread and waits until it has run, so that a
// call a host makes on its own thread meets the message thread's timers,
// posted jobs and undo history one at a time instead of racing them. The work
// runs only while `alive` holds true.
//
// It runs at once, on the calling thread, when that is the message thread or
// holds the message manager's lock (the message thread is stopped then), or
// when no message loop would take it (no message manager, or it is quitting).
void callOnMessageThread(const std::shared_ptr<std::atomic<bool>>& alive, std::function<void()> work);
} // namespace kv
