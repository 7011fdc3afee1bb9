#include "controller/Surface.h"

#include <algorithm>

// How the surface takes the controller's messages and its ownership changes.

namespace kv
{
bool Surface::isControllerMessage(const juce::MidiMessage& message) const noexcept
{
    return protocol::isControllerMessage(message);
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
            lastInputMs = juce::Time::getMillisecondCounterHiRes();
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
