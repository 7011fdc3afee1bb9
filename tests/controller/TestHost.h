/*
 * Lets a test drive the surface without a processor and then look at what it asked for. Parameter
 * and track edits take real effect, in the atomics and the pattern bank, once they are brought
 * into range. Undo, vary, paste, clear and random requests only leave a text in the call log, so
 * the bank stays as it was. The current set is read and replaced under its own lock, while the
 * flags are plain atomics.
 */
#pragma once

#include "controller/surface/SurfaceHost.h"
#include "model/Params.h"

#include <array>
#include <atomic>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kv::test
{
// A processor stand-in for the surface: a real pattern bank and engine block,
// parameters as plain atomics at their defaults, settings in memory.
class TestHost final : public SurfaceHost
{
public:
    TestHost()
    {
        // Entry i of the catalogue supplies value i, so both must run in the same parameter order.
        const auto& catalogue = params();
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = catalogue[i].def;
    }

    PatternBank& patternBank() noexcept override { return bank; }
    dsp::EngineShared& engineShared() noexcept override { return shared; }

    float rawValue(int index) const noexcept override
    {
        // An index outside the table reads as 0, which a caller can't tell from a parameter that
        // really is at 0.
        return index >= 0 && index < kNumParams ? values[(size_t) index].load() : 0.0f;
    }

    void setValue(int index, float value, bool) override
    {
        if (index < 0 || index >= kNumParams)
            return;
        const ParamInfo& info = params()[(size_t) index];
        // Replaced before the clamp because NaN fails both of its comparisons and would pass
        // through. Infinity also becomes the default, not the end of the range.
        float v = std::isfinite(value) ? value : info.def;
        v = std::clamp(v, info.min, info.max);
        // Parameters of other kinds hold whole numbers: 2.6 in a range of 0 to 4 is stored as 3.
        if (info.kind != Kind::Float)
            v = std::round(v);
        values[(size_t) index] = v;
    }

    void changeTrack(int pattern, int track, const std::function<void(TrackData&)>& edit) override
    {
        // The edit works on a copy, so the bank never holds a length or rate that hasn't been
        // clamped yet.
        TrackData data = bank.copyTrack(pattern, track);
        const TrackData before = data;
        edit(data);
        data.length = std::clamp(data.length, 1, kMaxSteps);
        data.rate = std::clamp(data.rate, 0, kNumRates - 1);
        // Compared after clamping: asking for length 0 on a track of length 1 changes nothing and
        // isn't stored.
        if (! (data == before))
            bank.setTrack(pattern, track, data);
    }

    CurrentSet currentSet() const override
    {
        // Returned as a copy made under the lock, so row, index and name belong to the same set.
        const juce::ScopedLock sl(currentLock);
        return current;
    }

    // Records the load and makes (row, index) the current set, named "row/index".
    void loadSet(int row, int index) override
    {
        loads.emplace_back(row, index);
        setCurrent(row, index);
    }

    void setCurrent(int row, int index, const juce::String& name = {})
    {
        const juce::ScopedLock sl(currentLock);
        current.row = row;
        current.index = index;
        // An empty name falls back to the position: row 3, index 9 becomes "3/9".
        current.name = name.isNotEmpty() ? name : juce::String(row) + "/" + juce::String(index);
    }

    juce::String loadSetting(const char* key, const juce::String& fallback) const override
    {
        // Looked up with find, which adds no entry for a missing key. A stored empty text is
        // returned as it is, not replaced by the fallback.
        const auto found = settings.find(key);
        return found == settings.end() ? fallback : found->second;
    }

    void saveSetting(const char* key, const juce::String& value) override { settings[key] = value; }

    bool isEdited() const noexcept override { return edited.load(); }
    bool highQuality() const noexcept override { return quality.load(); }
    bool hasPatternClipboard() const noexcept override { return patternCopied.load(); }
    bool hasTrackClipboard() const noexcept override { return trackCopied.load(); }

    void setEdited(bool on) { edited = on; }
    void setHighQualityFlag(bool on) { quality = on; }
    void setClipboards(bool pattern, bool track)
    {
        patternCopied = pattern;
        trackCopied = track;
    }

    // The message-thread operations are recorded in `calls`, one text each
    // ("undo", "vary 6 steps 0.15", "clearPattern 2", ...). The copies fill
    // their clipboard flags, setHighQuality sets the flag and a save names
    // the current set as the real one does.
    void undo(bool redo) override { calls.push_back(redo ? "redo" : "undo"); }
    void vary(int track, bool steps, float amount) override
    {
        calls.push_back("vary " + juce::String(track) + (steps ? " steps " : " sound ") + juce::String(amount, 2));
    }
    void copyPattern(int pattern) override
    {
        // Only the flag is kept, no pattern data; a later paste is just recorded.
        patternCopied = true;
        calls.push_back("copyPattern " + juce::String(pattern));
    }
    void pastePattern(int pattern) override { calls.push_back("pastePattern " + juce::String(pattern)); }
    void clearPattern(int pattern) override { calls.push_back("clearPattern " + juce::String(pattern)); }
    void copyTrack(int track) override
    {
        trackCopied = true;
        calls.push_back("copyTrack " + juce::String(track));
    }
    void pasteTrack(int track) override { calls.push_back("pasteTrack " + juce::String(track)); }
    void clearTrack(int track) override { calls.push_back("clearTrack " + juce::String(track)); }
    void randomTrack(int track) override { calls.push_back("randomTrack " + juce::String(track)); }
    void initSet() override
    {
        calls.push_back("initSet");
        // Index -1 sets this apart from a loaded set, whose index counts from 0.
        setCurrent(0, -1, "INIT");
    }
    void setFollowHost(bool on) override
    {
        shared.followHost = on;
        calls.push_back(on ? "followHost 1" : "followHost 0");
    }
    void setHighQuality(bool on) override
    {
        quality = on;
        calls.push_back(on ? "highQuality 1" : "highQuality 0");
    }
    bool saveCurrentAsUser(const juce::String& name, bool overwrite) override
    {
        calls.push_back("save " + name + (overwrite ? " overwrite" : " new"));
        // A refused save is still in the call log, but the current set keeps its place and name.
        if (saveSucceeds)
            setCurrent(8, 0, name);
        return saveSucceeds;
    }

    // Sets the length of one track of the current pattern.
    void setLength(int track, int length)
    {
        // Goes through the clamp above, so length 0 is stored as 1.
        changeTrack(shared.currentPattern.load(), track, [length](TrackData& t) { t.length = length; });
    }

    PatternBank bank;
    dsp::EngineShared shared;
    std::array<std::atomic<float>, kNumParams> values;
    std::map<std::string, juce::String> settings;
    juce::CriticalSection currentLock;
    CurrentSet current;
    std::vector<std::pair<int, int>> loads; // every loadSet, in order
    std::atomic<bool> edited { false };
    std::atomic<bool> quality { true };
    std::atomic<bool> patternCopied { false };
    std::atomic<bool> trackCopied { false };
    bool saveSucceeds = true;
    std::vector<juce::String> calls; // message thread
};
} // namespace kv::test
