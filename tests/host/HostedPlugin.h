#pragma once

// The built plug-in loaded as a host loads it, in every format this build
// makes, through JUCE's own hosting of that format. The plug-in runs its own
// message thread here (a host without a run loop for it), so the host's calls
// arrive on threads that are not the plug-in's message thread, as they do in
// hosts on Linux.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace kv::host
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kBpm = 120;
constexpr int kSlowerBpm = 90; // the tempo from Transport::slowsAtBeat on

// One plug-in format as a host sees it.
struct Format
{
    const char* name; // names the tests run on it

    // The bundle built next to the tests, or the one the environment variable
    // `variable` names.
    const char* variable;
    const char* builtBundle;

    // Finds the plug-in in `bundle` and makes an instance of it.
    std::unique_ptr<juce::AudioPluginInstance> (*load)(const juce::String& bundle);

    // The plug-in's own state element inside a block the host saved.
    std::unique_ptr<juce::XmlElement> (*pluginState)(const juce::MemoryBlock& hostState);

    // What the host reads of parameter `index` while the plug-in holds the
    // plain value `plain`.
    float (*hostValue)(int index, float plain);

    // The host lists the parameters in the plug-in's order (an LV2 host knows
    // them by URI and lists them in an order of its own).
    bool ordered;

    juce::String bundle() const;
};

// Every format this build makes.
const std::vector<Format>& formats();

// Test names and failures name the format.
void PrintTo(const Format& format, std::ostream* out);
// The name generator of the suites instantiated over formats(): the format's
// name alone (Formats/PluginHost.SomeCase/VST3).
std::string testName(const ::testing::TestParamInfo<Format>& info);

void pump(int ms);

// How long a wait for an event goes on before the test counts it as never
// coming: only a hang gets near it, however loaded the machine.
constexpr int kHangMs = 60000;

// A host's transport at 120 BPM (90 BPM from `slowsAtBeat` on, when that is
// set): playing from the start and moved on by every block, or stopped where
// it stands.
class Transport final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override;

    std::atomic<juce::int64> samples { 0 };
    std::atomic<bool> playing { true };

    // As LV2 hosts say where the transport is: only in the block where it
    // starts, stops or moves (it is asked once a block), and as jalv says
    // it: the frame, the bar and the tempo, not the position in beats.
    std::atomic<bool> onlyChanges { false };
    // As Ardour says it: the frame, the bar and the tempo with every block,
    // not the position in beats.
    std::atomic<bool> barsNotBeats { false };
    // Where the tempo map changes to 90 BPM; never when negative.
    std::atomic<double> slowsAtBeat { -1.0 };

private:
    mutable juce::int64 expectedSamples = -1; // where the transport is if it did not move
    mutable bool wasPlaying = false;
    mutable double lastBpm = 0.0;
};

// One loaded instance of the plug-in, prepared, with its transport.
class Plugin
{
public:
    explicit Plugin(const Format& format);
    ~Plugin();

    // Loaded, with one host parameter for each catalogue entry.
    bool loaded() const;
    // The host's parameter of catalogue entry `index`, found by its name:
    // hosts of some formats list parameters of their own (an LV2 host's
    // bypass) among the plug-in's.
    juce::AudioProcessorParameter& parameter(int index) const { return *byCatalogue[static_cast<size_t>(index)]; }

    juce::MemoryBlock save() const;
    void restore(const juce::MemoryBlock& block) const;
    std::unique_ptr<juce::XmlElement> state() const { return format.pluginState(save()); }
    void setProgram(int program) const { instance->setCurrentProgram(program); }

    // `blocks` blocks of the host's transport, appended into one buffer. Each
    // block runs under the instance's callback lock, as JUCE's players run it:
    // a host restores no state while the plug-in plays a block unless the
    // plug-in says it may.
    juce::AudioBuffer<float> render(int blocks);

    // What a running host does between two of its calls: it hands the values
    // it set on to the plug-in and takes in those the plug-in reports. A VST3
    // host dispatches its controller's values when asked for the state (or on
    // its timer), an LV2 host carries values both ways in the messages of a
    // block; so: a state call and one block, with the transport stopped, so
    // the song position and what plays stay as they are.
    void settle();

    // Prepared afresh, as a host prepares a plug-in before it plays: the
    // plug-in starts from its state with nothing of the blocks before.
    void prepareAgain();

    const Format& format;
    Transport transport;
    std::unique_ptr<juce::AudioPluginInstance> instance;

private:
    std::vector<juce::AudioProcessorParameter*> byCatalogue;
};
} // namespace kv::host
