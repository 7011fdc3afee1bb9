// The built VST3's processBlock, loaded through JUCE's own VST3 hosting as a
// host loads it, on the processor benchmark's sets, blocks and automation
// (bench/PlayedSets.h): what a host pays per call for the plug-in, the
// wrapper's parameter and event handling included.
//
//   korvane_plugin_bench [Google Benchmark options]
//
// Each set is chosen as a host program and started at its densest pattern
// through the plug-in state, under a host transport playing at the set's
// tempo from the top, at 48 kHz. Every run plays the same 32 seconds of the
// set, so its mean matches the processor benchmark's engine_ns for the same
// arguments when the two run back to back on the same core. With automation
// on, the host moves one parameter before every block, as an automation lane
// would; the plug-in's wrapper applies it inside the timed call.

#include "host/HostedPlugin.h"
#include "model/Params.h"

#include "bench/BenchmarkCommandLine.h"
#include "bench/PlayedSets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

namespace
{
using kv::bench::kRate;
using kv::bench::PlayingHost;
constexpr int kWarmBlocks = 400;

// The host tests' VST3 format: the same bundle (KORVANE_VST3 names another),
// loaded and its state read the same way.
const kv::host::Format& vst3()
{
    const auto& all = kv::host::formats();
    return *std::find_if(all.begin(), all.end(),
                         [](const kv::host::Format& format) { return juce::String(format.name) == "VST3"; });
}

// `edit` changes the plug-in's XML inside the host's block. Writing it back is
// the bench's own: the host keeps the plug-in's state base64-encoded in an
// element of its own, the one the format's state reader takes it from.
template <typename Edit>
bool editPluginState(juce::MemoryBlock& hostState, Edit&& edit)
{
    const auto state = vst3().pluginState(hostState);
    if (state == nullptr || ! edit(*state))
        return false;
    const auto host = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize()));
    auto* component = host->getChildByName("IComponent");
    juce::MemoryBlock inner;
    juce::AudioProcessor::copyXmlToBinary(*state, inner);
    component->deleteAllTextElements();
    component->addTextElement(inner.toBase64Encoding());
    hostState.reset();
    juce::AudioProcessor::copyXmlToBinary(*host, hostState);
    return true;
}

// One loaded instance playing one set from the top.
struct HostedSet
{
    bool load(const kv::bench::PlayedSet& played, int block, std::string& error)
    {
        // The VST3 wrapper takes its rate and block from prepareToPlay alone,
        // so the host tests' loading (made for their own block) serves.
        const kv::host::Format& format = vst3();
        instance = format.load(format.bundle());
        if (instance == nullptr)
        {
            error = "no plug-in at " + format.bundle().toStdString();
            return false;
        }
        instance->setPlayHead(&host);
        instance->enableAllBuses();
        instance->prepareToPlay(kRate, block);

        int program = -1;
        for (int i = 0; i < instance->getNumPrograms() && program < 0; ++i)
            if (instance->getProgramName(i) == played.program)
                program = i;
        if (program < 0)
        {
            error = std::string("no program ") + played.program;
            return false;
        }
        instance->setCurrentProgram(program);

        juce::MemoryBlock state;
        instance->getStateInformation(state); // hands the program change to the plug-in first
        const auto started = editPluginState(state,
                                             [&](juce::XmlElement& xml)
                                             {
                                                 xml.setAttribute("pattern", played.pattern);
                                                 const auto* params = xml.getChildByName("PARAMS");
                                                 const auto* tempo = params != nullptr
                                                                         ? params->getChildByAttribute(
                                                                               "id", kv::params()[kv::param::grvTempo].id)
                                                                         : nullptr;
                                                 if (tempo == nullptr)
                                                     return false;
                                                 host.bpm = static_cast<float>(tempo->getDoubleAttribute("value"));
                                                 return true;
                                             });
        if (! started)
        {
            error = "the plug-in state could not be read";
            return false;
        }
        instance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        buffer.setSize(2, block);
        return true;
    }

    ~HostedSet()
    {
        if (instance != nullptr)
            instance->releaseResources();
    }

    void automate(long b) const
    {
        instance->getParameters()[kv::bench::kAutomatedParam]->setValueNotifyingHost(kv::bench::automatedValue(b));
    }

    void block(int n)
    {
        midi.clear();
        instance->processBlock(buffer, midi);
        host.advance(n);
    }

    PlayingHost host;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

void pluginBlock(benchmark::State& state)
{
    const kv::bench::PlayedSet& played = kv::bench::kPlayedSets[state.range(0)];
    const int block = static_cast<int>(state.range(1));
    const bool automation = state.range(2) != 0;

    HostedSet hosted;
    static std::string error;
    if (! hosted.load(played, block, error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    state.SetLabel(played.program);

    long b = 0;
    for (; b < kWarmBlocks; ++b)
    {
        if (automation)
            hosted.automate(b);
        hosted.block(block);
    }
    // The warm-up played past the start; the timed run starts from the top again.
    hosted.host.rewind();

    for (auto _ : state)
    {
        if (automation)
            hosted.automate(b);
        const auto start = std::chrono::steady_clock::now();
        hosted.block(block);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        ++b;
    }
}
} // namespace

int main(int argc, char** argv)
{
    kv::bench::parseBenchmarkArguments(argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    kv::bench::registerPlayedCases("pluginBlock", pluginBlock);
    return kv::bench::runSelectedBenchmarks();
}
