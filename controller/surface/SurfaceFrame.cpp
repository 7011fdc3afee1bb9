#include "controller/surface/Surface.h"

#include "sets/SetLibrary.h"

#include <algorithm>
#include <cstring>

// The surface's frame thread: the timed jobs of the controller model, the
// meter copies, drawing, publishing to the editor and streaming to the device.

namespace kv
{
double Surface::now() const noexcept
{
    const double manual = manualTimeMs.load();
    return manual >= 0.0 ? manual : juce::Time::getMillisecondCounterHiRes();
}

int Surface::frameWaitMs(double time, double lastInput, bool playing, double overlayUntil, Mode shown) noexcept
{
    const bool inUse = time - lastInput < kInUseAfterInputMs || playing || time < overlayUntil || shown != Mode::Home;
    return inUse ? kBusyFrameMs : kIdleFrameMs;
}

int Surface::frameWaitMs() const noexcept
{
    return frameWaitMs(now(), lastInputMs.load(), processor->engineShared().playing.load(), overlayUntilMs.load(),
                       mode.load());
}

void Surface::run()
{
    // Between frames the thread also applies the controller messages the audio
    // thread queued (waitForInput): keep every wait of this loop going through it.
    while (waitForInput(frameWaitMs()))
        frameCycle();
}

void Surface::post(std::function<void()> job)
{
    // The surface is destroyed on the message thread, so a job that finds the
    // flag set there runs on a live surface. Without a message loop, or once
    // it is quitting, callAsync drops the job on the spot.
    std::weak_ptr<std::atomic<bool>> weakAlive = alive;
    juce::MessageManager::callAsync(
        [weakAlive, job = std::move(job)]
        {
            const auto flag = weakAlive.lock();
            if (flag != nullptr && flag->load())
                job();
        });
}

void Surface::loadRestingChoice(double time)
{
    int index = browseIndex.load();
    if (index < 0 || time - browseChangedMs.load() < kSetLoadDelayMs || mode.load() == Mode::Browse)
        return;
    const int row = browseCategory.load();
    // A choice that moved on meanwhile waits for its own rest.
    if (! browseIndex.compare_exchange_strong(index, -1))
        return;
    if (SetLibrary::get().count(row) <= 0)
        return;
    SurfaceHost* host = processor;
    post([host, row, index] { host->loadSet(row, index); });
}

void Surface::endIdleBrowse(double time) noexcept
{
    if (mode.load() != Mode::Browse || time - browseMs.load() <= kBrowseTimeoutMs)
        return;
    browseIndex = -1;
    // A mode chosen meanwhile stays.
    Mode browsing = Mode::Browse;
    mode.compare_exchange_strong(browsing, Mode::Home);
}

void Surface::publishFrames() noexcept
{
    const juce::SpinLock::ScopedLockType sl(mirrorLock);
    for (size_t d = 0; d < (size_t) kNumDisplays; ++d)
        std::memcpy(mirror[d], canvases[d]->buffer.data(), canvases[d]->buffer.size());
}

void Surface::frameCycle()
{
    const double time = now();
    loadRestingChoice(time);
    endIdleBrowse(time);
    meters.update(processor->engineShared(), time);

    for (int d = 0; d < kNumDisplays; ++d)
        render(d, *canvases[(size_t) d], meters);
    publishFrames();

    // Another instance or process has the controller, or no device is there:
    // the editor still gets every frame, the device nothing.
    if (! owner.load() || ! link->isConnected())
        return;
    RowSender::Frames frames {};
    for (size_t d = 0; d < (size_t) kNumDisplays; ++d)
        frames[d] = canvases[d]->buffer.data();
    const double sendTime = now();
    const RowSender::Focus focus { lastPot.load(), lastPotMs.load(),
                                   sendTime < overlayUntilMs.load() || mode.load() != Mode::Home };
    sender.step(frames, sendTime, focus, link->generation.load(), resendAll.exchange(false), *link);
}
} // namespace kv
