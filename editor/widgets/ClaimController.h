#pragma once

#include "processor/PluginProcessor.h"

namespace kv
{
// A mouse press on one of the on-screen controls takes the hardware
// controller for this instance at once: its surface becomes the link's
// preferred client and the link hands it the controller. Message thread.
inline void claimController(KorvaneProcessor& processor)
{
    Surface& surface = *processor.surface;
    surface.link->claim(surface);
}
} // namespace kv
