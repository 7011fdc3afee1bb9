#pragma once

#include "dsp/EngineShared.h"
#include "model/Pattern.h"
#include "sets/CurrentSet.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace kv
{
// What the controller surface uses of the processor that owns it. The
// processor implements it; tests use a small stand-in. Everything here may be
// called from any thread unless said otherwise.
class SurfaceHost
{
public:
    virtual ~SurfaceHost() = default;

    // The 16 patterns the engine plays; read lock-free.
    virtual PatternBank& patternBank() noexcept = 0;
    // The engine's block of shared atomics.
    virtual dsp::EngineShared& engineShared() noexcept = 0;
    // The plain value of parameter `index` (catalogue order), read from its atomic.
    virtual float rawValue(int index) const noexcept = 0;

    // Sets a parameter from a plain value: non-finite becomes the default,
    // then clamped, and rounded unless a Float parameter.
    virtual void setValue(int index, float value, bool gesture) = 0;
    // Copies a track of the bank, runs `edit` on the copy once, clamps length
    // and rate, and stores it with an undo step when it changed.
    virtual void changeTrack(int pattern, int track, const std::function<void(TrackData&)>& edit) = 0;

    // A copy of the current-set record, taken under the processor's set lock.
    virtual CurrentSet currentSet() const = 0;
    // Message thread. Loads set `index` (clamped) of library row `row`; an
    // empty or unknown row does nothing.
    virtual void loadSet(int row, int index) = 0;

    // One key of the settings file, `fallback` when the file or key is missing.
    virtual juce::String loadSetting(const char* key, const juce::String& fallback) const = 0;
    // Rewrites the settings file with one key set; the surface calls it on the message thread only.
    virtual void saveSetting(const char* key, const juce::String& value) = 0;
};
} // namespace kv
