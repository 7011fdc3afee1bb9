// The same host cases for every format the plug-in is built in: a host that
// saves and restores projects, changes programs, automates and plays, and
// calls on threads of its own (HostedPlugin.h).

#include "host/HostedPlugin.h"
#include "model/Params.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>

namespace kv::host
{
namespace
{
class PluginHost : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        const juce::String bundle = format().bundle();
        ASSERT_TRUE(juce::File(bundle).exists()) << "no " << format().name << " plug-in at '" << bundle << "'";
        plugin = std::make_unique<Plugin>(format());
        ASSERT_TRUE(plugin->loaded()) << "the host does not find every parameter by its name";
        for (int i = 1; i < kNumParams && format().ordered; ++i)
            ASSERT_GT(plugin->parameter(i).getParameterIndex(), plugin->parameter(i - 1).getParameterIndex())
                << params()[static_cast<size_t>(i)].id;
    }

    void TearDown() override
    {
        plugin.reset();
        pump(20);
    }

    const Format& format() const { return GetParam(); }

    // The value the host shows of each parameter of `state`.
    std::vector<float> hostValuesOf(const juce::XmlElement& state) const
    {
        std::vector<float> values;
        const auto* stored = state.getChildByName("PARAMS");
        for (int i = 0; i < kNumParams; ++i)
        {
            const auto* entry = stored != nullptr ? stored->getChildByAttribute("id", params()[static_cast<size_t>(i)].id)
                                                  : nullptr;
            EXPECT_NE(entry, nullptr) << params()[static_cast<size_t>(i)].id;
            const float value = entry != nullptr ? static_cast<float>(entry->getDoubleAttribute("value")) : 0.0f;
            values.push_back(format().hostValue(i, value));
        }
        return values;
    }

    // The parameters of which the host shows another value than `shown`
    // holds, each with the value it should show (all of them when the
    // plug-in gives no state).
    std::vector<std::pair<int, float>> shownOtherwise(const Plugin& shown) const
    {
        std::vector<std::pair<int, float>> differing;
        const auto state = shown.state();
        const std::vector<float> expected = state != nullptr ? hostValuesOf(*state) : std::vector<float>(kNumParams, -1.0f);
        for (int i = 0; i < kNumParams; ++i)
            if (shown.parameter(i).getValue() != expected[static_cast<size_t>(i)])
                differing.emplace_back(i, expected[static_cast<size_t>(i)]);
        return differing;
    }
    bool hostShowsThePlugin(const Plugin& shown) const { return shownOtherwise(shown).empty(); }

    // What the host shows of every parameter of `shown` equals what the
    // plug-in holds.
    void expectHostShowsThePlugin(const Plugin& shown, const char* when) const
    {
        const auto differing = shownOtherwise(shown);
        for (size_t n = 0; n < std::min<size_t>(differing.size(), 5); ++n)
        {
            const auto [i, plays] = differing[n];
            ADD_FAILURE() << when << ": " << params()[static_cast<size_t>(i)].id << " shows "
                          << shown.parameter(i).getValue() << ", plays " << plays;
        }
        EXPECT_EQ(differing.size(), 0u) << when;
    }
    void expectHostShowsThePlugin(const char* when) const { expectHostShowsThePlugin(*plugin, when); }

    // A VST3 host sets programs through the plug-in's program parameter, as
    // a plug-in validator does; an LV2 host has none and loads presets.
    static juce::AudioProcessorParameter* programParameter(const Plugin& host)
    {
        for (auto* parameter : host.instance->getParameters())
            if (parameter->getName(100) == "Program")
                return parameter;
        return nullptr;
    }

    // The host chooses program `p`, in its own way.
    static void chooseProgram(const Plugin& host, int p)
    {
        if (auto* parameter = programParameter(host))
            parameter->setValueNotifyingHost(static_cast<float>(p) / static_cast<float>(host.instance->getNumPrograms() - 1));
        else
            host.setProgram(p);
    }

    // The number of samples of both channels in which `a` and `b` differ.
    static int differingSamples(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        int differing = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < a.getNumSamples(); ++s)
                differing += a.getSample(ch, s) != b.getSample(ch, s) ? 1 : 0;
        return differing;
    }

    test::TempHome home;
    std::unique_ptr<Plugin> plugin;
};

// Edited, saved, restored into a fresh instance: the same state, the same
// values on the host's side and the same sound, block for block.
TEST_P(PluginHost, StateRoundTripsThroughAFreshInstance)
{
    // The host hands a program change on after the parameter changes made
    // with it, so the program goes first.
    plugin->setProgram(40);
    plugin->settle();
    juce::Random random(40);
    for (int n = 0; n < 30; ++n)
        plugin->parameter(random.nextInt(kNumParams)).setValueNotifyingHost(random.nextFloat());
    plugin->settle();
    const juce::MemoryBlock saved = plugin->save();
    const auto savedState = format().pluginState(saved);
    ASSERT_NE(savedState, nullptr);

    Plugin fresh(format());
    ASSERT_TRUE(fresh.loaded());
    fresh.restore(saved);
    fresh.settle();
    const auto restored = fresh.state();
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->toString(), savedState->toString()) << "saved back byte for byte";
    expectHostShowsThePlugin(fresh, "restored");

    // Three seconds of the playing set from both, from the start: the blocks
    // that carried the values are not part of what is compared.
    plugin->prepareAgain();
    fresh.prepareAgain();
    const int blocks = static_cast<int>(3.0 * kSampleRate) / kBlock;
    const juce::AudioBuffer<float> original = plugin->render(blocks);
    const juce::AudioBuffer<float> again = fresh.render(blocks);
    EXPECT_GT(original.getMagnitude(0, original.getNumSamples()), 0.01f) << "the set plays";
    EXPECT_EQ(differingSamples(original, again), 0);
}

// A host that opens a project sets the program it saved, then restores the
// state saved with it before any block runs (Ardour does). A VST3 host takes
// the values the program load reported as edits and hands them back to the
// plug-in with its next block, after the restore: the restored edits must
// still be what plays and what the host shows. A program chosen after that
// is a program change.
TEST_P(PluginHost, AProjectSavedAfterAProgramReopensWithItsEdits)
{
    constexpr int kProgram = 55;
    chooseProgram(*plugin, kProgram);
    plugin->settle();
    for (const int index : { 0, 175, 245 }) // a level, a cutoff and the space send
        plugin->parameter(index).setValueNotifyingHost(0.2f);
    plugin->settle();
    const juce::MemoryBlock saved = plugin->save();
    const auto savedState = format().pluginState(saved);
    ASSERT_NE(savedState, nullptr);

    Plugin reopened(format());
    ASSERT_TRUE(reopened.loaded());
    const auto hostValues = [&reopened]
    {
        std::vector<float> values;
        for (int i = 0; i < kNumParams; ++i)
            values.push_back(reopened.parameter(i).getValue());
        return values;
    };
    const std::vector<float> before = hostValues();
    chooseProgram(reopened, kProgram);
    (void) reopened.save(); // the host hands the program to the plug-in when it asks for a state
    const std::vector<float> reported = hostValues();
    reopened.restore(saved);
    if (programParameter(reopened) != nullptr)
        for (size_t i = 0; i < reported.size(); ++i)
            if (reported[i] != before[i])
                reopened.parameter(static_cast<int>(i)).setValueNotifyingHost(reported[i]);
    // The plug-in's message thread runs on, as a host's does while a project
    // opens, until the restored edits hold on both sides (the first state
    // asked for hands the queued values to the plug-in).
    const auto asSaved = [&] { return reopened.state()->toString() == savedState->toString() && hostShowsThePlugin(reopened); };
    for (const double until = juce::Time::getMillisecondCounterHiRes() + kHangMs;
         ! asSaved() && juce::Time::getMillisecondCounterHiRes() < until;)
    {
        pump(20);
        reopened.settle();
    }
    EXPECT_EQ(reopened.state()->toString(), savedState->toString());
    expectHostShowsThePlugin(reopened, "reopened");

    plugin->prepareAgain();
    reopened.prepareAgain();
    const int blocks = static_cast<int>(2.0 * kSampleRate) / kBlock;
    EXPECT_EQ(differingSamples(plugin->render(blocks), reopened.render(blocks)), 0) << "the same sound";

    chooseProgram(reopened, 56);
    reopened.settle();
    EXPECT_EQ(reopened.state()->getStringAttribute("setName"),
              reopened.instance->getProgramName(56).fromFirstOccurrenceOf(" - ", false, false));
}

// LV2 hosts say where their transport is only when it starts, stops or
// moves, and jalv says it in bars and frames, not beats. Between those
// messages the plug-in keeps time itself, and plays exactly as for a host
// that describes its transport with every block: rolling on, after a move
// and after a stop and a new start.
TEST_P(PluginHost, PlaysAsTheHostsTransportMovesWhenTheHostSaysSoOnlyOnChanges)
{
    if (std::string(format().name) != "LV2")
        GTEST_SKIP() << "VST3 hosts describe their transport with every block";
    Plugin sparse(format());
    ASSERT_TRUE(sparse.loaded());
    sparse.transport.onlyChanges = true;
    plugin->prepareAgain();
    sparse.prepareAgain();

    const int second = static_cast<int>(kSampleRate) / kBlock;
    const auto both = [&](const std::function<void(Transport&)>& move, int blocks)
    {
        move(plugin->transport);
        move(sparse.transport);
        const auto every = plugin->render(blocks);
        const auto changes = sparse.render(blocks);
        EXPECT_GT(changes.getMagnitude(0, changes.getNumSamples() / 2, changes.getNumSamples() / 2), 0.01f)
            << "plays on to the end";
        return differingSamples(every, changes);
    };
    EXPECT_EQ(both([](Transport&) {}, 3 * second), 0) << "rolling from the start";
    EXPECT_EQ(both([](Transport& t) { t.samples = 17 * 2 * static_cast<juce::int64>(kSampleRate); }, 2 * second), 0)
        << "moved to bar 17";
    EXPECT_EQ(both([](Transport& t) { t.playing = false; }, second / 2), 0) << "stopped";
    EXPECT_EQ(both([](Transport& t) { t.playing = true; }, 2 * second), 0) << "started again";
}

// A tempo map that slows from 120 to 90 BPM on the bar line at beat 8. Told
// by the frame, the bar and the tempo, with every block as Ardour tells it or
// only on a change as jalv does, the LV2 plays exactly as for a host that
// gives the beat with every block.
TEST_P(PluginHost, PlaysAcrossAChangeOfTempoAsTheHostMovesIt)
{
    if (std::string(format().name) != "LV2")
        GTEST_SKIP() << "VST3 hosts give the beat with every block";
    Plugin bars(format());
    Plugin sparse(format());
    ASSERT_TRUE(bars.loaded() && sparse.loaded());
    bars.transport.barsNotBeats = true;
    sparse.transport.onlyChanges = true;
    for (Plugin* p : { plugin.get(), &bars, &sparse })
    {
        p->transport.slowsAtBeat = 8.0;
        p->prepareAgain();
    }

    const int sixSeconds = 6 * static_cast<int>(kSampleRate) / kBlock; // beat 8 comes at 4 s
    const auto every = plugin->render(sixSeconds);
    EXPECT_GT(every.getMagnitude(0, every.getNumSamples() * 5 / 6, every.getNumSamples() / 6), 0.01f)
        << "plays on after the change";
    EXPECT_EQ(differingSamples(every, bars.render(sixSeconds)), 0) << "told with every block";
    EXPECT_EQ(differingSamples(every, sparse.render(sixSeconds)), 0) << "told on a change";
}

// The host leaves every switch between its two values; restoring a state
// with the switch off or on sets it back exactly, on the host's side too.
TEST_P(PluginHost, SwitchesLeftOffTheirValuesAreRestoredExactly)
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
            plugin->settle();
            const juce::MemoryBlock saved = plugin->save();
            for (int i : switches)
                plugin->parameter(i).setValueNotifyingHost(offGrid);
            plugin->settle();
            plugin->restore(saved);
            plugin->settle();
            for (int i : switches)
                EXPECT_EQ(plugin->parameter(i).getValue(), stored)
                    << params()[static_cast<size_t>(i)].id << " left at " << offGrid;
        }
}

// A program change reaches the host for every parameter it changes: once the
// host has run on, it shows what the plug-in plays.
TEST_P(PluginHost, AfterAProgramChangeTheHostShowsEveryValue)
{
    for (int program : { 17, 64, 127, 3, 90 })
    {
        plugin->setProgram(program);
        plugin->settle();
        const juce::String name = plugin->instance->getProgramName(program).fromFirstOccurrenceOf(" - ", false, false);
        ASSERT_EQ(plugin->state()->getStringAttribute("setName"), name);
        expectHostShowsThePlugin(("program " + juce::String(program)).toRawUTF8());
    }
}

// A host sets programs, saves, moves to another program and reloads its
// project: the program that was saved comes back. A VST3 host sets programs
// through its program parameter, as a plug-in validator does, and reads it
// back there; an LV2 host loads them as presets and reads the program from
// the plug-in's state alone.
TEST_P(PluginHost, TheProgramIsRestoredWithTheState)
{
    juce::AudioProcessorParameter* const programParameter = PluginHost::programParameter(*plugin);
    const int last = plugin->instance->getNumPrograms() - 1;
    ASSERT_EQ(last, 127);
    const auto valueOf = [last](int p) { return static_cast<float>(p) / static_cast<float>(last); };
    const auto choose = [&](int p)
    {
        chooseProgram(*plugin, p);
        plugin->settle();
    };

    juce::Random random(31);
    for (const int p : { 0, 31, 77, 127 })
    {
        choose(p);
        const juce::MemoryBlock saved = plugin->save();
        const int q = (p + 1 + random.nextInt(last)) % (last + 1);
        choose(q);
        plugin->restore(saved);
        plugin->settle();
        EXPECT_EQ(plugin->state()->getStringAttribute("setName"),
                  plugin->instance->getProgramName(p).fromFirstOccurrenceOf(" - ", false, false))
            << p << " after " << q;
        if (programParameter != nullptr)
        {
            EXPECT_NEAR(programParameter->getValue(), valueOf(p), 0.5f / static_cast<float>(last)) << p << " after " << q;
            EXPECT_EQ(plugin->instance->getCurrentProgram(), p);
        }
    }
}

// A host's thread restores states and changes programs thousands of times
// while the host's message thread pumps (its own dispatcher hands the program
// changes on from there), the plug-in's message thread runs its timers and
// the undo records of the parameter changes, and the audio thread plays and
// automates. Nothing may crash, and the last restore holds.
TEST_P(PluginHost, RestoresAndProgramChangesFromAHostThread)
{
    constexpr int kCalls = 2000;
    std::vector<juce::MemoryBlock> states;
    for (int program : { 5, 33, 70, 101 })
    {
        plugin->setProgram(program);
        plugin->settle();
        plugin->parameter(program).setValueNotifyingHost(0.3f);
        plugin->settle();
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
                             plugin->setProgram((i * 7) % 128);
                     }
                 });
    stop = true;
    audio.join();

    // The host's own dispatcher is left to settle first: it hands values the
    // plug-in reported back to the plug-in's controller later, and one that
    // arrives after a restore would stand in the host's view.
    pump(200);
    onHostThread([&] { plugin->restore(states[1]); });
    plugin->settle();
    const auto expected = format().pluginState(states[1]);
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(plugin->state()->toString(), expected->toString());
    expectHostShowsThePlugin("after the last restore");
}

// A plug-in validator's restore check, as it makes it: from a thread of its
// own it sets each parameter the host lists in turn, its program parameter
// too, to a random value and has the host's message thread restore the
// state it saved before; the host then shows the saved value again, and the
// state asked for afterwards is the one restored. Setting the program
// parameter loads a program inside the restore call, and the values that
// load reported are still queued in the host when the call returns.
TEST_P(PluginHost, AValidatorsRestoresOfEveryParameterHold)
{
    if (std::string(format().name) == "LV2")
        GTEST_SKIP() << "an LV2 host learns the plug-in's values only from the blocks it runs";
    const auto onHostMessageThread = [](const std::function<void()>& call)
    {
        juce::WaitableEvent done;
        juce::MessageManager::callAsync([&] { call(); done.signal(); });
        done.wait();
    };
    std::vector<std::string> failures;
    std::atomic<bool> finished { false };
    std::thread validator([&]
                          {
                              juce::Random random(56);
                              for (int round = 0; round < 2; ++round)
                              {
                                  // As the validator's program check leaves it.
                                  for (int n = 0; n < 5; ++n)
                                      plugin->instance->setCurrentProgram(random.nextInt(128));
                                  juce::MemoryBlock saved;
                                  onHostMessageThread([&] { saved = plugin->save(); });
                                  for (auto* parameter : plugin->instance->getParameters())
                                  {
                                      if (! parameter->isAutomatable())
                                          continue;
                                      const float before = parameter->getValue();
                                      parameter->setValue(random.nextFloat());
                                      onHostMessageThread([&] { plugin->restore(saved); });
                                      if (parameter->getValue() != before)
                                          failures.push_back(parameter->getName(100).toStdString() + " not restored");
                                  }
                                  juce::MemoryBlock again;
                                  onHostMessageThread([&] { again = plugin->save(); });
                                  if (! again.matches(saved.getData(), saved.getSize()))
                                      failures.push_back("round " + std::to_string(round) + ": the state differs from the one restored");
                              }
                              finished = true;
                          });
    while (! finished)
        pump(1);
    validator.join();
    for (const std::string& failure : failures)
        ADD_FAILURE() << failure;
}

INSTANTIATE_TEST_SUITE_P(Formats, PluginHost, ::testing::ValuesIn(formats()), testName);
} // namespace
} // namespace kv::host
