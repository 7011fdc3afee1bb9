// The built VST3, loaded through JUCE's own VST3 hosting as a host loads it.
// The plug-in runs its own message thread here (a host without a run loop for
// it), so the host's calls arrive on threads that are not the plug-in's
// message thread, as they do in hosts on Linux.

#include "model/ParamLayout.h"
#include "model/Params.h"
#include "support/TempHome.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#ifndef KORVANE_VST3_PATH
#define KORVANE_VST3_PATH ""
#endif

namespace kv
{
namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kBpm = 120;

// The bundle built next to this test; KORVANE_VST3 names another one.
juce::String pluginPath()
{
    const juce::String given = juce::SystemStats::getEnvironmentVariable("KORVANE_VST3", {});
    return given.isNotEmpty() ? given : juce::String(KORVANE_VST3_PATH);
}

void pump(int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

// A host's transport: playing at 120 BPM from the start, moved on by every block.
class Transport final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(kBpm);
        info.setIsPlaying(true);
        info.setTimeInSamples(samples.load());
        info.setPpqPosition(static_cast<double>(samples.load()) / kSampleRate * kBpm / 60.0);
        return info;
    }

    std::atomic<juce::int64> samples { 0 };
};

// The state as the plug-in wrote it: the host keeps it, base64-encoded, in an
// element of its own.
std::unique_ptr<juce::XmlElement> pluginState(const juce::MemoryBlock& hostState)
{
    const auto host = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize()));
    if (host == nullptr || host->getChildByName("IComponent") == nullptr)
        return {};
    juce::MemoryBlock component;
    if (! component.fromBase64Encoding(host->getChildByName("IComponent")->getAllSubText()))
        return {};
    return juce::AudioProcessor::getXmlFromBinary(component.getData(), static_cast<int>(component.getSize()));
}

// One loaded instance of the plug-in, prepared, with its transport.
class Plugin
{
public:
    Plugin()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile(types, pluginPath());
        if (types.isEmpty())
            return;
        juce::String error;
        instance = format.createInstanceFromDescription(*types[0], kSampleRate, kBlock, error);
        if (instance == nullptr)
            return;
        instance->setPlayHead(&transport);
        instance->enableAllBuses();
        instance->prepareToPlay(kSampleRate, kBlock);
    }

    ~Plugin()
    {
        if (instance != nullptr)
            instance->releaseResources();
    }

    bool loaded() const { return instance != nullptr && instance->getParameters().size() > kNumParams; }
    juce::AudioProcessorParameter& parameter(int index) const { return *instance->getParameters()[index]; }

    juce::MemoryBlock save() const
    {
        juce::MemoryBlock block;
        instance->getStateInformation(block);
        return block;
    }
    void restore(const juce::MemoryBlock& block) const
    {
        instance->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    }
    std::unique_ptr<juce::XmlElement> state() const { return pluginState(save()); }

    // `blocks` blocks of the host's transport, appended into one buffer.
    juce::AudioBuffer<float> render(int blocks)
    {
        juce::AudioBuffer<float> all(2, blocks * kBlock);
        juce::AudioBuffer<float> buffer(2, kBlock);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            midi.clear();
            instance->processBlock(buffer, midi);
            transport.samples += kBlock;
            for (int ch = 0; ch < 2; ++ch)
                all.copyFrom(ch, b * kBlock, buffer, ch, 0, kBlock);
        }
        return all;
    }

    Transport transport;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

class VstHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(juce::File(pluginPath()).exists()) << "no plug-in at '" << pluginPath() << "'";
        plugin = std::make_unique<Plugin>();
        ASSERT_TRUE(plugin->loaded());
        // The host's parameters come in the catalogue's order.
        for (int i = 0; i < kNumParams; ++i)
            ASSERT_EQ(plugin->parameter(i).getName(100), params()[static_cast<size_t>(i)].name) << i;
    }

    void TearDown() override
    {
        plugin.reset();
        pump(20);
    }

    // The normalised value the plug-in gives each parameter of `state`.
    static std::vector<float> normalisedOf(const juce::XmlElement& state)
    {
        std::vector<float> values;
        const auto* stored = state.getChildByName("PARAMS");
        for (int i = 0; i < kNumParams; ++i)
        {
            const auto* entry = stored != nullptr ? stored->getChildByAttribute("id", params()[static_cast<size_t>(i)].id)
                                                  : nullptr;
            EXPECT_NE(entry, nullptr) << params()[static_cast<size_t>(i)].id;
            const float value = entry != nullptr ? static_cast<float>(entry->getDoubleAttribute("value")) : 0.0f;
            values.push_back(createParameter(i)->convertTo0to1(value));
        }
        return values;
    }

    // What the host shows of every parameter equals what the plug-in holds.
    void expectHostShowsThePlugin(const char* when) const
    {
        const auto state = plugin->state();
        ASSERT_NE(state, nullptr) << when;
        const std::vector<float> expected = normalisedOf(*state);
        int differing = 0;
        for (int i = 0; i < kNumParams; ++i)
            if (plugin->parameter(i).getValue() != expected[static_cast<size_t>(i)])
            {
                if (++differing <= 5)
                    ADD_FAILURE() << when << ": " << params()[static_cast<size_t>(i)].id << " shows "
                                  << plugin->parameter(i).getValue() << ", plays " << expected[static_cast<size_t>(i)];
            }
        EXPECT_EQ(differing, 0) << when;
    }

    test::TempHome home;
    std::unique_ptr<Plugin> plugin;
};

// Edited, saved, restored into a fresh instance: the same state, the same
// values on the host's side and the same sound, block for block.
TEST_F(VstHost, StateRoundTripsThroughAFreshInstance)
{
    // The host hands a program change on after the parameter changes made
    // with it, so the program goes first.
    plugin->instance->setCurrentProgram(40);
    (void) plugin->save();
    juce::Random random(40);
    for (int n = 0; n < 30; ++n)
        plugin->parameter(random.nextInt(kNumParams)).setValueNotifyingHost(random.nextFloat());
    const juce::MemoryBlock saved = plugin->save();
    const auto savedState = pluginState(saved);
    ASSERT_NE(savedState, nullptr);

    Plugin fresh;
    ASSERT_TRUE(fresh.loaded());
    fresh.restore(saved);
    const auto restored = fresh.state();
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->toString(), savedState->toString()) << "saved back byte for byte";
    const std::vector<float> expected = normalisedOf(*savedState);
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_EQ(fresh.parameter(i).getValue(), expected[static_cast<size_t>(i)]) << params()[static_cast<size_t>(i)].id;

    // Three seconds of the playing set from both.
    const int blocks = static_cast<int>(3.0 * kSampleRate) / kBlock;
    const juce::AudioBuffer<float> original = plugin->render(blocks);
    const juce::AudioBuffer<float> again = fresh.render(blocks);
    EXPECT_GT(original.getMagnitude(0, original.getNumSamples()), 0.01f) << "the set plays";
    int differing = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int s = 0; s < original.getNumSamples(); ++s)
            differing += original.getSample(ch, s) != again.getSample(ch, s) ? 1 : 0;
    EXPECT_EQ(differing, 0);
}

// The host leaves every switch between its two values; restoring a state
// with the switch off or on sets it back exactly, on the host's side too.
TEST_F(VstHost, SwitchesLeftOffTheirValuesAreRestoredExactly)
{
    std::vector<int> switches;
    for (int i = 0; i < kNumParams; ++i)
        if (params()[static_cast<size_t>(i)].kind == Kind::Bool)
            switches.push_back(i);
    ASSERT_FALSE(switches.empty());

    for (const float stored : { 0.0f, 1.0f })
        for (const float offGrid : { 0.23f, 0.77f })
        {
            for (int i : switches)
                plugin->parameter(i).setValueNotifyingHost(stored);
            const juce::MemoryBlock saved = plugin->save();
            for (int i : switches)
                plugin->parameter(i).setValueNotifyingHost(offGrid);
            (void) plugin->save(); // the plug-in takes the values in
            plugin->restore(saved);
            for (int i : switches)
                EXPECT_EQ(plugin->parameter(i).getValue(), stored)
                    << params()[static_cast<size_t>(i)].id << " left at " << offGrid;
        }
}

// A program change reaches the host for every parameter it changes: after it
// and one audio block the host shows what the plug-in plays.
TEST_F(VstHost, AfterAProgramChangeTheHostShowsEveryValue)
{
    for (int program : { 17, 64, 127, 3, 90 })
    {
        plugin->instance->setCurrentProgram(program);
        (void) plugin->save(); // hands the program change to the plug-in
        const juce::String name = plugin->instance->getProgramName(program).fromFirstOccurrenceOf(" - ", false, false);
        ASSERT_EQ(plugin->state()->getStringAttribute("setName"), name);
        plugin->render(1);
        expectHostShowsThePlugin(("program " + juce::String(program)).toRawUTF8());
    }
}

// A host sets programs through its program parameter, saves, moves to
// another program and reloads its project: the program parameter reads back
// the program that was saved, as a plug-in validator checks it.
TEST_F(VstHost, TheProgramParameterIsRestoredWithTheState)
{
    juce::AudioProcessorParameter* program = nullptr;
    for (auto* parameter : plugin->instance->getParameters())
        if (parameter->getName(100) == "Program")
            program = parameter;
    ASSERT_NE(program, nullptr);
    const int last = plugin->instance->getNumPrograms() - 1;
    ASSERT_EQ(last, 127);
    const auto valueOf = [last](int p) { return static_cast<float>(p) / static_cast<float>(last); };

    juce::Random random(31);
    for (const int p : { 0, 31, 77, 127 })
    {
        program->setValueNotifyingHost(valueOf(p));
        const juce::MemoryBlock saved = plugin->save();
        const int q = (p + 1 + random.nextInt(last)) % (last + 1);
        program->setValueNotifyingHost(valueOf(q));
        plugin->restore(saved);
        EXPECT_NEAR(program->getValue(), valueOf(p), 0.5f / static_cast<float>(last)) << p << " after " << q;
        EXPECT_EQ(plugin->instance->getCurrentProgram(), p);
        EXPECT_EQ(plugin->state()->getStringAttribute("setName"),
                  plugin->instance->getProgramName(p).fromFirstOccurrenceOf(" - ", false, false));
    }
}

// A host's thread restores states and changes programs thousands of times
// while the host's message thread pumps (its own dispatcher hands the program
// changes on from there), the plug-in's message thread runs its timers and
// the undo records of the parameter changes, and the audio thread plays and
// automates. Nothing may crash, and the last restore holds.
TEST_F(VstHost, RestoresAndProgramChangesFromAHostThread)
{
    constexpr int kCalls = 2000;
    std::vector<juce::MemoryBlock> states;
    for (int program : { 5, 33, 70, 101 })
    {
        plugin->instance->setCurrentProgram(program);
        (void) plugin->save();
        plugin->parameter(program).setValueNotifyingHost(0.3f);
        states.push_back(plugin->save());
    }

    std::atomic<bool> stop { false };
    std::thread audio([&]
                      {
                          juce::Random random(9);
                          while (! stop)
                          {
                              plugin->parameter(random.nextInt(kNumParams)).setValueNotifyingHost(random.nextFloat());
                              plugin->render(1);
                              std::this_thread::sleep_for(std::chrono::microseconds(300));
                          }
                      });
    auto onHostThread = [](const std::function<void()>& calls)
    {
        std::atomic<bool> done { false };
        std::thread host([&] { calls(); done = true; });
        while (! done)
            pump(1);
        host.join();
    };
    onHostThread([&]
                 {
                     for (int i = 0; i < kCalls; ++i)
                     {
                         if (i % 2 == 0)
                             plugin->restore(states[static_cast<size_t>(i / 2) % states.size()]);
                         else
                             plugin->instance->setCurrentProgram((i * 7) % 128);
                     }
                 });
    stop = true;
    audio.join();

    // The host's own dispatcher is left to settle first: it hands values the
    // plug-in reported back to the plug-in's controller later, and one that
    // arrives after a restore would stand in the host's view.
    pump(200);
    onHostThread([&] { plugin->restore(states[1]); });
    const auto expected = pluginState(states[1]);
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(plugin->state()->toString(), expected->toString());
    expectHostShowsThePlugin("after the last restore");
}

// The bundle opens the program's own editor: the panel at scale 1 (a host
// without a display), not a list of parameters.
TEST_F(VstHost, OpensTheProgramsOwnEditor)
{
    ASSERT_TRUE(plugin->instance->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->instance->createEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getWidth(), 1480);
    EXPECT_EQ(editor->getHeight(), 920);
    editor.reset();
    pump(20);
}
} // namespace
} // namespace kv
