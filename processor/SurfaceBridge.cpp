/*
 * Passes the controller surface's calls on to the processor, which holds all the state. Reads
 * return live references or load the processor's values on each call. Edits run through the
 * processor's own edit functions, so clamping, change stamps and undo records happen there. Only
 * saving a setting picks its thread here.
 */
#include "processor/SurfaceBridge.h"

#include "processor/PluginProcessor.h"

namespace kv
{
// The live bank, not a copy: a track written straight into it skips the undo record and change
// stamp that changeTrack adds.
PatternBank& SurfaceBridge::patternBank() noexcept
{
    return processor.bank;
}

dsp::EngineShared& SurfaceBridge::engineShared() noexcept
{
    return processor.engine.shared;
}

float SurfaceBridge::rawValue(int index) const noexcept
{
    // Same bounds as setValue, which ignores such an index; here it reads as 0.
    if (index < 0 || index >= kNumParams)
        return 0.0f;
    return processor.rawValues[static_cast<size_t>(index)]->load();
}

void SurfaceBridge::setValue(int index, float value, bool gesture)
{
    processor.setValue(index, value, gesture);
}

// `edit` works on a copy while the processor holds its track lock, so keep it short. A result
// equal to the stored track is neither stored nor recorded.
void SurfaceBridge::changeTrack(int pattern, int track, const std::function<void(TrackData&)>& edit)
{
    processor.changeTrack(pattern, track, edit);
}

CurrentSet SurfaceBridge::currentSet() const
{
    return processor.currentSet();
}

void SurfaceBridge::loadSet(int row, int index)
{
    processor.loadSet(row, index);
}

juce::String SurfaceBridge::loadSetting(const char* key, const juce::String& fallback) const
{
    return KorvaneProcessor::loadSetting(key, fallback);
}

// A posted job keeps its own copy of `key`, whose characters may be gone once the caller returns.
void SurfaceBridge::saveSetting(const char* key, const juce::String& value)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && mm->isThisTheMessageThread())
    {
        KorvaneProcessor::saveSetting(key, value);
        return;
    }
    // A file write has no place on the audio thread. The job needs nothing of
    // this processor, so it may run after it is gone.
    juce::MessageManager::callAsync([name = juce::String(key), value]
                                    { KorvaneProcessor::saveSetting(name.toRawUTF8(), value); });
}

bool SurfaceBridge::isEdited() const noexcept
{
    return processor.edited.load();
}

bool SurfaceBridge::highQuality() const noexcept
{
    return processor.highQuality.load();
}

bool SurfaceBridge::hasPatternClipboard() const noexcept
{
    return processor.hasPatternClipboard.load();
}

bool SurfaceBridge::hasTrackClipboard() const noexcept
{
    return processor.hasTrackClipboard.load();
}

void SurfaceBridge::undo(bool redo)
{
    processor.undo(redo);
}

// With `steps` set and `track` 0 or above, the track's steps vary; otherwise `track` is matched
// against parameter sections, so (-1, true) varies the parameters of section -1.
void SurfaceBridge::vary(int track, bool steps, float amount)
{
    processor.vary(track, steps, amount);
}

void SurfaceBridge::copyPattern(int pattern)
{
    processor.copyPattern(pattern);
}

void SurfaceBridge::pastePattern(int pattern)
{
    processor.pastePattern(pattern);
}

void SurfaceBridge::clearPattern(int pattern)
{
    processor.clearPattern(pattern);
}

void SurfaceBridge::copyTrack(int track)
{
    processor.copyTrack(track);
}

// Pastes into the pattern current now, which may differ from the one copied from.
void SurfaceBridge::pasteTrack(int track)
{
    processor.pasteTrack(track);
}

void SurfaceBridge::clearTrack(int track)
{
    processor.clearTrack(track);
}

void SurfaceBridge::randomTrack(int track)
{
    processor.randomTrack(track);
}

void SurfaceBridge::initSet()
{
    processor.initSet();
}

void SurfaceBridge::setFollowHost(bool on)
{
    processor.setFollowHost(on);
}

void SurfaceBridge::setHighQuality(bool on)
{
    processor.setHighQuality(on);
}

bool SurfaceBridge::saveCurrentAsUser(const juce::String& name, bool overwrite)
{
    return processor.saveCurrentAsUser(name, overwrite);
}
} // namespace kv
