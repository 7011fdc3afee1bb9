#pragma once

#include "dsp/EngineShared.h"
#include "model/pattern/Pattern.h"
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

    // Any thread: flags the menu and the main display read.
    virtual bool isEdited() const noexcept = 0; // the state differs from the set as loaded or saved
    virtual bool highQuality() const noexcept = 0;
    virtual bool hasPatternClipboard() const noexcept = 0;
    virtual bool hasTrackClipboard() const noexcept = 0;

    // Message thread: what the buttons' and the menu's posted jobs run.
    // Undoes, or redoes, the last step of the shared history.
    virtual void undo(bool redo) = 0;
    // The steps of `track` in the current pattern when `steps` and `track` >= 0,
    // otherwise the sound of section `track` (-1: effects, master and groove).
    virtual void vary(int track, bool steps, float amount) = 0;
    // Pattern `pattern` (0..15) to or from the pattern clipboard, or cleared.
    virtual void copyPattern(int pattern) = 0;
    virtual void pastePattern(int pattern) = 0;
    virtual void clearPattern(int pattern) = 0;
    // Track `track` of the current pattern.
    virtual void copyTrack(int track) = 0;
    virtual void pasteTrack(int track) = 0;
    virtual void clearTrack(int track) = 0;
    virtual void randomTrack(int track) = 0;
    virtual void initSet() = 0;
    virtual void setFollowHost(bool on) = 0;
    virtual void setHighQuality(bool on) = 0;
    // Saves the current state as a user set (overwriting the current user set's
    // file when asked and possible); false when the file could not be written.
    virtual bool saveCurrentAsUser(const juce::String& name, bool overwrite) = 0;
};
} // namespace kv
