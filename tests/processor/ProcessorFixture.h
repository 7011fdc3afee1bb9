#pragma once

#include "processor/PluginProcessor.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace kv::test
{
// Runs the message loop for `ms` milliseconds: timers fire, posted jobs run.
void pump(int ms);

// How long a wait for an event goes on before the test counts it as never
// coming. Only a hang gets near it: under the sanitizers, on two cores or
// beside as many busy processes as cores, events come late, and a test that
// gives up early fails where nothing is wrong.
constexpr int kHangMs = 60000;

// Polls `done` (running the message loop between polls) until it holds or
// `ms` milliseconds have passed; returns its last value.
bool waitUntil(const std::function<bool()>& done, int ms = kHangMs);

// Runs the message loop until every job posted to it so far has run: the
// loop takes jobs in the order they came, so they have once a job posted
// after them has. False when that did not happen within kHangMs.
bool runPostedJobs();

// Writes the settings file as given, creating its folders.
void writeSettingsFile(const juce::String& text);

// A play head that reports whatever the test puts in `position`.
class FakePlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return position; }

    // Playing (or not) at `bpm` from quarter note `ppq`.
    void set(double bpm, double ppq, bool playing);

    juce::Optional<PositionInfo> position;
};

// Counts what the host hears of parameter and program changes.
class HostEar final : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { log += "change "; }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        programChanges += details.programChanged ? 1 : 0;
    }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { log += "begin "; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { log += "end "; }

    // How many value changes the log holds.
    int changes() const
    {
        int n = 0;
        for (const auto& token : juce::StringArray::fromTokens(log, false))
            n += token == "change" ? 1 : 0;
        return n;
    }

    juce::String log;
    int programChanges = 0; // program change notifications
};

// Writes a user set file named `fileName` into the user folder (created when
// missing) holding `set`; the library sees it after a rescan.
juce::File putUserSet(const juce::String& fileName, const Set& set);
// The same, holding the INIT set under `setName`.
juce::File putUserSet(const juce::String& fileName, const juce::String& setName);

// Every event the engine dispatched, as the dispatch tap saw it.
struct DispatchLog
{
    static void record(void* context, const dsp::DispatchRecord& record)
    {
        static_cast<DispatchLog*>(context)->records.push_back(record);
    }
    dsp::DispatchTap tap() { return { &DispatchLog::record, this }; }

    std::vector<dsp::DispatchRecord> records;
};

// A real processor in a temporary home folder, built fresh for every test.
class ProcessorTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the processor now (tests that write a settings file first call
    // this themselves after writing it).
    void build();
    void prepare(double sampleRate = 48000.0, int blockSize = 512);
    // One block through processBlock with a buffer of `channels` x `samples`.
    juce::AudioBuffer<float> render(int channels, int samples, juce::MidiBuffer& midi);

    TempHome home;
    std::unique_ptr<KorvaneProcessor> processor;
    bool buildInSetUp = true;
};
} // namespace kv::test
