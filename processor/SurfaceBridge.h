#pragma once

#include "controller/surface/SurfaceHost.h"

namespace kv
{
class KorvaneProcessor;

// The controller surface's view of its processor. The processor's settings
// functions are static, so it cannot implement the surface's interface
// itself; this small member forwards to it instead.
class SurfaceBridge final : public SurfaceHost
{
public:
    explicit SurfaceBridge(KorvaneProcessor& owner) noexcept : processor(owner) {}

    PatternBank& patternBank() noexcept override;
    dsp::EngineShared& engineShared() noexcept override;
    float rawValue(int index) const noexcept override;
    void setValue(int index, float value, bool gesture) override;
    void changeTrack(int pattern, int track, const std::function<void(TrackData&)>& edit) override;
    CurrentSet currentSet() const override;
    void loadSet(int row, int index) override;
    juce::String loadSetting(const char* key, const juce::String& fallback) const override;
    // Writes on the message thread; from any other thread (the controller's
    // input may arrive on the audio thread) the write is posted there.
    void saveSetting(const char* key, const juce::String& value) override;
    bool isEdited() const noexcept override;
    bool highQuality() const noexcept override;
    bool hasPatternClipboard() const noexcept override;
    bool hasTrackClipboard() const noexcept override;
    void undo(bool redo) override;
    void vary(int track, bool steps, float amount) override;
    void copyPattern(int pattern) override;
    void pastePattern(int pattern) override;
    void clearPattern(int pattern) override;
    void copyTrack(int track) override;
    void pasteTrack(int track) override;
    void clearTrack(int track) override;
    void randomTrack(int track) override;
    void initSet() override;
    void setFollowHost(bool on) override;
    void setHighQuality(bool on) override;
    bool saveCurrentAsUser(const juce::String& name, bool overwrite) override;

private:
    KorvaneProcessor& processor;
};
} // namespace kv
