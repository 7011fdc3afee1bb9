#pragma once

#include "dsp/EngineShared.h"
#include "model/Realtime.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace kv
{
// The host's transport for each audio block, as the engine needs it: a tempo,
// a song position in quarter notes and a playing flag.
//
// Hosts differ in how often they say where their transport is. A VST3 host
// describes it with every block. An LV2 host sends a position only when its
// transport changes (start, stop, locate, a new tempo) and leaves the plug-in
// to move it on between them, and the framework's LV2 wrapper hands the
// processor a position only in the blocks that carry one. So the last
// position given is kept and moved on by every block at its tempo until the
// host says something new; a host that never gave one leaves the defaults
// (120 BPM, position 0, stopped, no tempo).
//
// Not every host gives the position in quarter notes: an LV2 host may give
// only the bar and the transport's frame. The position is then rebuilt from
// those (see positionOf in HostClock.cpp). Whatever the host gives, the
// position and tempo handed on are finite.
//
// Audio thread only, apart from reset, which runs while no block does.
class HostClock
{
public:
    // The transport at the start of a block of `numSamples` samples, from
    // what `playHead` (may be null) says now or said last.
    dsp::HostInfo blockStart(juce::AudioPlayHead* playHead, int numSamples, double sampleRate) noexcept KV_NONBLOCKING;

    // Forgets the last position, as a freshly prepared plug-in knows none.
    void reset() noexcept;

private:
    dsp::HostInfo held;      // where the transport stands at the next block's start
    bool holding = false;    // the host has given a position
};
} // namespace kv
