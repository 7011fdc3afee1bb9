#include "controller/surface/Surface.h"

#include <algorithm>

// How the surface takes the controller's messages and its ownership changes.

namespace kv
{
bool Surface::isControllerMessage(const juce::MidiMessage& message) const noexcept
{
    return protocol::isControllerMessage(message);
}

bool Surface::isControllerMessage(const uint8_t* data, int size) const noexcept
{
    return protocol::isControllerMessage(data, size);
}

bool Surface::queueFromAudio(const uint8_t* data, int size) noexcept
{
    if (data == nullptr || size <= 0)
        return false;
    QueuedMessage m;
    // Bytes past the longest message decoding reads change nothing: a longer
    // SysEx is kept as its head with F7 put back at the end.
    m.size = std::min(size, protocol::kLongestInput);
    std::copy(data, data + m.size, m.bytes);
    if (m.size < size && data[0] == protocol::kSysexStart)
        m.bytes[m.size - 1] = 0xF7;
    if (! inbox.push(m))
        return false;
    inboxQueued.fetch_add(1, std::memory_order_release);
    return true;
}

bool Surface::drainInbox()
{
    bool any = false;
    QueuedMessage m;
    while (inbox.pop(m))
    {
        handleMessage(juce::MidiMessage(m.bytes, m.size));
        inboxApplied.fetch_add(1, std::memory_order_release);
        any = true;
    }
    if (any)
        inboxLastMs = juce::Time::getMillisecondCounterHiRes();
    return any;
}

bool Surface::waitForInput(int ms)
{
    // Real time, not the surface's clock: this paces real waits.
    for (int waited = 0; waited < ms && ! threadShouldExit();)
    {
        const bool active = juce::Time::getMillisecondCounterHiRes() - inboxLastMs < kInboxActiveMs;
        const int slice = std::min(active ? kInboxPollMs : kInboxIdlePollMs, ms - waited);
        if (wait(slice))
            break; // woken: the frame is due now
        waited += slice;
        if (drainInbox())
            break;
    }
    drainInbox();
    return ! threadShouldExit();
}

void Surface::controllerMessage(const juce::MidiMessage& message)
{
    handleMessage(message);
}

void Surface::handleMessage(const juce::MidiMessage& message)
{
    using Kind = protocol::Input::Kind;
    const protocol::Input in = protocol::decode(message);
    switch (in.kind)
    {
        case Kind::ignored:
            return;
        case Kind::redraw:
            resendAll = true;
            break;
        case Kind::potPositions:
            // Only the positions are taken; what the pots drive waits for their next move.
            for (int k = 0; k < in.count; ++k)
                pots[(size_t) k].raw = in.payload[k] & 0x7F;
            break;
        case Kind::otherSysex:
            break;
        case Kind::pot:
        case Kind::encoder:
        case Kind::encoderSwitch:
        case Kind::button:
            lastInputMs = now();
            if (in.kind == Kind::pot)
                pot(in.index, in.value);
            else if (in.kind == Kind::encoder)
                encoder(in.value);
            else if (in.kind == Kind::encoderSwitch)
            {
                if (in.value != 0)
                    encoderClick();
            }
            else
                button(in.index, in.value != 0);
            break;
    }
    wake();
}

void Surface::controllerOwnershipChanged(bool isOwner)
{
    // A STEP key held while the controller went elsewhere is let go.
    if (! isOwner)
    {
        stepPressMs = -1.0;
        heldStep = -1;
    }
    owner = isOwner;
    resendAll = true;
    wake();
}
} // namespace kv
