#pragma once

#include "controller/SurfaceHost.h"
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
        const auto& catalogue = params();
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = catalogue[i].def;
    }

    PatternBank& patternBank() noexcept override { return bank; }
    dsp::EngineShared& engineShared() noexcept override { return shared; }

    float rawValue(int index) const noexcept override
    {
        return index >= 0 && index < kNumParams ? values[(size_t) index].load() : 0.0f;
    }

    void setValue(int index, float value, bool) override
    {
        if (index < 0 || index >= kNumParams)
            return;
        const ParamInfo& info = params()[(size_t) index];
        float v = std::isfinite(value) ? value : info.def;
        v = std::clamp(v, info.min, info.max);
        if (info.kind != Kind::Float)
            v = std::round(v);
        values[(size_t) index] = v;
    }

    void changeTrack(int pattern, int track, const std::function<void(TrackData&)>& edit) override
    {
        TrackData data = bank.copyTrack(pattern, track);
        const TrackData before = data;
        edit(data);
        data.length = std::clamp(data.length, 1, kMaxSteps);
        data.rate = std::clamp(data.rate, 0, kNumRates - 1);
        if (! (data == before))
            bank.setTrack(pattern, track, data);
    }

    CurrentSet currentSet() const override
    {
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
        current.name = name.isNotEmpty() ? name : juce::String(row) + "/" + juce::String(index);
    }

    juce::String loadSetting(const char* key, const juce::String& fallback) const override
    {
        const auto found = settings.find(key);
        return found == settings.end() ? fallback : found->second;
    }

    void saveSetting(const char* key, const juce::String& value) override { settings[key] = value; }

    // Sets the length of one track of the current pattern.
    void setLength(int track, int length)
    {
        changeTrack(shared.currentPattern.load(), track, [length](TrackData& t) { t.length = length; });
    }

    PatternBank bank;
    dsp::EngineShared shared;
    std::array<std::atomic<float>, kNumParams> values;
    std::map<std::string, juce::String> settings;
    juce::CriticalSection currentLock;
    CurrentSet current;
    std::vector<std::pair<int, int>> loads; // every loadSet, in order
};
} // namespace kv::test
