/*
 * Loads the built plug-in the way a host does and drives it block by block. The differences
 * between formats sit in a table of functions: loading, reading the plug-in's state out of the
 * host's, and the value a host shows for a parameter. Plugin loads through its table entry,
 * prepares the instance and matches its parameters to the catalogue; Transport is its play head
 * and moves on only as render() processes blocks. Check loaded() before using the other methods,
 * since they use the instance without a null check.
 */
#include "host/HostedPlugin.h"

#include "model/ParamLayout.h"
#include "model/Params.h"

#include <cmath>

namespace kv::host
{
namespace
{
// The block as the plug-in wrote it, from its base64 text in a host's block.
std::unique_ptr<juce::XmlElement> fromBase64(const juce::String& text)
{
    juce::MemoryBlock block;
    // Text that is empty or does not decode gives null, like a block that holds no XML.
    if (text.isEmpty() || ! block.fromBase64Encoding(text))
        return {};
    return juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
}

// Takes the first plug-in found under the identifier, which is a file for VST3 and a URI for LV2.
// The error text is dropped: callers see only a null instance.
std::unique_ptr<juce::AudioPluginInstance> instantiate(juce::AudioPluginFormat& format,
                                                       const juce::String& identifier)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, identifier);
    if (types.isEmpty())
        return {};
    juce::String error;
    return format.createInstanceFromDescription(*types[0], kSampleRate, kBlock, error);
}

// VST3: the bundle is the plug-in's file. The host keeps the plug-in's state
// base64-encoded in an element of its own, and shows each parameter in the
// plug-in's own normalised form.
std::unique_ptr<juce::AudioPluginInstance> loadVst3(const juce::String& bundle)
{
    juce::VST3PluginFormat format;
    return instantiate(format, bundle);
}

std::unique_ptr<juce::XmlElement> vst3State(const juce::MemoryBlock& hostState)
{
    // Each step may fail, and a failure at any of them ends in null.
    const auto host = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize()));
    const auto* component = host != nullptr ? host->getChildByName("IComponent") : nullptr;
    return component != nullptr ? fromBase64(component->getAllSubText()) : nullptr;
}

float vst3Value(int index, float plain)
{
    return createParameter(index)->convertTo0to1(plain);
}

#ifdef KORVANE_LV2_BUNDLE
// LV2: hosts find the plug-in by its URI among the bundles on their search
// path (here the folder holding the bundle). The host keeps the state as
// Turtle, the plug-in's block base64-encoded in one property, and reads each
// parameter as a plain value, which it shows linearly over the range the
// bundle declares.
std::unique_ptr<juce::AudioPluginInstance> loadLv2(const juce::String& bundle)
{
    juce::LV2PluginFormat format;
    const juce::File folder = juce::File(bundle).getParentDirectory();
    // Searches only the bundle's parent folder, without descending. The same format object then
    // looks the plug-in up by URI.
    if (! format.searchPathsForPlugins(juce::FileSearchPath(folder.getFullPathName()), false).contains(KORVANE_LV2_URI))
        return {};
    return instantiate(format, KORVANE_LV2_URI);
}

std::unique_ptr<juce::XmlElement> lv2State(const juce::MemoryBlock& hostState)
{
    // <uri:StateString> "...base64..." : the literal after the property.
    const juce::String turtle = hostState.toString();
    const juce::String property = juce::String(KORVANE_LV2_URI) + ":StateString>";
    const int at = turtle.indexOf(property);
    if (at < 0)
        return {};
    const juce::String rest = turtle.substring(at + property.length());
    const int open = rest.indexOfChar('"');
    // In ` "abc"` the quotes are at 1 and 5, so substring(2, 5) gives abc. With a quote missing,
    // `close` is -1 and the result is null.
    const int close = open >= 0 ? rest.indexOfChar(open + 1, '"') : -1;
    return close > open ? fromBase64(rest.substring(open + 1, close)) : nullptr;
}

float lv2Value(int index, float plain)
{
    // The plug-in reports the plain value of its parameter's normalised one.
    const auto parameter = createParameter(index);
    // The round trip gives the value the parameter really takes, which may differ from `plain` if
    // it is rounded to a step. Its place in the range is then linear, whatever curve the parameter
    // has: 2.5 in a range of 0 to 10 gives 0.25.
    const float reported = parameter->convertFrom0to1(parameter->convertTo0to1(plain));
    const ParamInfo& info = params()[static_cast<size_t>(index)];
    return juce::NormalisableRange<float>(info.min, info.max).convertTo0to1(reported);
}
#endif
} // namespace

juce::String Format::bundle() const
{
    // The environment variable, when set and not empty, wins over the path built in.
    const juce::String given = juce::SystemStats::getEnvironmentVariable(variable, {});
    return given.isNotEmpty() ? given : juce::String(builtBundle);
}

const std::vector<Format>& formats()
{
    // One vector for the whole run, so references to its entries last and iterators from separate
    // calls can be compared.
    static const std::vector<Format> all {
        { "VST3", "KORVANE_VST3", KORVANE_VST3_PATH, loadVst3, vst3State, vst3Value, true },
#ifdef KORVANE_LV2_BUNDLE
        { "LV2", "KORVANE_LV2", KORVANE_LV2_BUNDLE, loadLv2, lv2State, lv2Value, false },
#endif
    };
    return all;
}

// GoogleTest finds this by its name and prints the format's name in failures.
void PrintTo(const Format& format, std::ostream* out)
{
    *out << format.name;
}

std::string testName(const ::testing::TestParamInfo<Format>& info)
{
    return info.param.name;
}

// Must run on the message thread; messages posted to it are handled meanwhile.
void pump(int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

// By default reports the position in beats on every call. With `barsNotBeats` it gives the bar and
// time signature instead; with `onlyChanges` it does the same, but answers only when something
// changed.
juce::Optional<juce::AudioPlayHead::PositionInfo> Transport::getPosition() const
{
    const juce::int64 now = samples.load();
    const bool rolling = playing.load();
    const double change = slowsAtBeat.load();
    // The frame where the tempo drops; a negative beat means it never does. At 120 bpm and 48000
    // Hz, beat 4 would be frame 96000.
    const double changeFrame = change * 60.0 / kBpm * kSampleRate;
    const bool slower = change >= 0.0 && static_cast<double>(now) >= changeFrame;
    const double bpm = slower ? kSlowerBpm : kBpm;
    // Past the change, beats count on from `change` at the slower tempo, so the position does not
    // jump at that frame.
    const double beats = slower ? change + (static_cast<double>(now) - changeFrame) / kSampleRate * kSlowerBpm / 60.0
                                : static_cast<double>(now) / kSampleRate * kBpm / 60.0;
    PositionInfo info;
    info.setBpm(bpm);
    info.setIsPlaying(rolling);
    info.setTimeInSamples(now);
    if (! onlyChanges && ! barsNotBeats)
    {
        info.setPpqPosition(beats);
        return info;
    }

    // A change is a jump away from the position predicted last time, a start or stop, or a new
    // tempo. While rolling the prediction is one block ahead, so a second call within the same
    // block also counts as a change.
    const bool changed = now != expectedSamples || rolling != wasPlaying || bpm != lastBpm;
    expectedSamples = now + (rolling ? kBlock : 0);
    wasPlaying = rolling;
    lastBpm = bpm;
    if (onlyChanges && ! changed)
        return {};
    constexpr int kBeatsPerBar = 4;
    info.setTimeSignature(juce::AudioPlayHead::TimeSignature { kBeatsPerBar, 4 });
    // Bars count from zero: beat 7.5 lies in bar 1.
    info.setBarCount(static_cast<juce::int64>(std::floor(beats / kBeatsPerBar)));
    return info;
}

Plugin::Plugin(const Format& formatIn) : format(formatIn)
{
    instance = format.load(format.bundle());
    if (instance == nullptr)
        return;
    instance->setPlayHead(&transport);
    instance->enableAllBuses();
    instance->prepareToPlay(kSampleRate, kBlock);

    // Keeps the parameters in the catalogue's order, whatever order the host lists them in. A
    // missing or doubled name returns early and leaves the list short, which loaded() reports as a
    // failure.
    for (const ParamInfo& info : params())
    {
        juce::AudioProcessorParameter* found = nullptr;
        for (auto* candidate : instance->getParameters())
            if (candidate->getName(100) == info.name)
            {
                if (found != nullptr)
                    return; // two of one name: not the plug-in's
                found = candidate;
            }
        if (found == nullptr)
            return;
        byCatalogue.push_back(found);
    }
}

Plugin::~Plugin()
{
    if (instance != nullptr)
        instance->releaseResources();
}

bool Plugin::loaded() const
{
    return instance != nullptr && byCatalogue.size() == static_cast<size_t>(kNumParams);
}

juce::MemoryBlock Plugin::save() const
{
    juce::MemoryBlock block;
    instance->getStateInformation(block);
    return block;
}

void Plugin::restore(const juce::MemoryBlock& block) const
{
    instance->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

// Saves once, discarding the result, then renders one block with the transport stopped. The
// position stays where it was, and the transport is left playing, even if it was stopped before.
void Plugin::settle()
{
    (void) save();
    transport.playing = false;
    render(1);
    transport.playing = true;
}

// Starts the timeline again from sample 0; the transport's other settings stay as they are.
void Plugin::prepareAgain()
{
    instance->releaseResources();
    instance->prepareToPlay(kSampleRate, kBlock);
    transport.samples = 0;
}

juce::AudioBuffer<float> Plugin::render(int blocks)
{
    juce::AudioBuffer<float> all(2, blocks * kBlock);
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        // The buffer still holds the last block's output, which would otherwise be fed back as
        // input.
        buffer.clear();
        midi.clear();
        {
            // Holds the callback lock while processing, as a host's player does.
            const juce::ScopedLock playing(instance->getCallbackLock());
            instance->processBlock(buffer, midi);
        }
        // Advances only after the block, so the plug-in sees the position of the block's first
        // sample. A stopped transport stays put.
        if (transport.playing)
            transport.samples += kBlock;
        for (int ch = 0; ch < 2; ++ch)
            all.copyFrom(ch, b * kBlock, buffer, ch, 0, kBlock);
    }
    return all;
}
} // namespace kv::host
