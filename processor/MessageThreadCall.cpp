#include "processor/MessageThreadCall.h"

#include <juce_events/juce_events.h>

namespace kv
{
void callOnMessageThread(const std::shared_ptr<std::atomic<bool>>& alive, std::function<void()> work)
{
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr
        || juce::MessageManager::existsAndIsLockedByCurrentThread())
    {
        work();
        return;
    }

    // Shared with the job, which outlives this call when the wait runs out.
    struct Handover
    {
        std::function<void()> work;
        juce::WaitableEvent done;
    };
    auto handover = std::make_shared<Handover>();
    handover->work = std::move(work);
    std::weak_ptr<std::atomic<bool>> weakAlive = alive;

    const bool posted = juce::MessageManager::callAsync(
        [handover, weakAlive]
        {
            if (const auto flag = weakAlive.lock(); flag != nullptr && flag->load())
                handover->work();
            handover->done.signal();
        });
    if (! posted)
    {
        // The job was destroyed unrun: nothing else will take it.
        handover->work();
        return;
    }
    handover->done.wait(kMessageThreadWaitMs);
}
} // namespace kv
