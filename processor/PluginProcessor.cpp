// The processor's construction and teardown, its buses and its preparation.

#include "processor/PluginProcessor.h"

#include "model/ParamLayout.h"
#include "model/Params.h"
#include "processor/EditorFactory.h"
#include "processor/MessageThreadCall.h"

#include <algorithm>
#include <cstdlib>

namespace kv
{
namespace
{
// The leading decimal integer of a text, as atoi reads it (no digits: 0),
// saturated instead of overflowing on a long run of digits.
long leadingInt(const juce::String& text)
{
    return std::strtol(text.toRawUTF8(), nullptr, 10);
}

// A stand-in value for a parameter the tree does not hold, so readers of
// rawValues never meet a null pointer. The layout is built from the same
// catalogue, so this is only ever used if the two fell out of step.
std::atomic<float>* standInValue(int index)
{
    struct Defaults
    {
        std::array<std::atomic<float>, kNumParams> values;
        Defaults()
        {
            for (size_t i = 0; i < values.size(); ++i)
                values[i].store(params()[i].def);
        }
    };
    static Defaults defaults;
    return &defaults.values[static_cast<size_t>(index)];
}
} // namespace

KorvaneProcessor::KorvaneProcessor()
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, &undoManager, "PARAMS", createLayout())
{
    bank.clearAll();

    const auto& catalogue = params();
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto ii = static_cast<size_t>(i);
        const juce::String& id = catalogue[ii].id;
        rawValues[ii] = apvts.getRawParameterValue(id);
        paramObjects[ii] = apvts.getParameter(id);
        if (rawValues[ii] == nullptr || paramObjects[ii] == nullptr)
        {
            jassertfalse;
            rawValues[ii] = standInValue(i);
            paramObjects[ii] = nullptr;
        }
        apvts.addParameterListener(id, this);
        changeMarkers[ii].changes = &paramChanges;
        changeMarkers[ii].processor = this;
        changeMarkers[ii].index = i;
        apvts.addParameterListener(id, &changeMarkers[ii]);
        appliedNormalised[ii] = -1.0f; // nothing applied yet: a save writes the parameter's own value
    }

    // Read before the surface exists, so the engine's modes are in place
    // before any controller input or audio block.
    removeStaleSettingsWrites();
    highQuality = loadSetting("highQuality", "1") == "1";
    engine.shared.followHost = loadSetting("followHost", "1") == "1";
    engine.shared.midiMode = leadingInt(loadSetting("midiMode", "0")) > 0 ? 1 : 0;

    // The surface's thread may run before the pointer is stored; it reaches
    // this processor only through the bridge it was given.
    surface = std::make_unique<Surface>(surfaceHost);

    // A host may create the processor on its own thread while the message
    // thread already runs the parameter tree's timer.
    callOnMessageThread(alive, [this] { loadSet(0, 0); });
    reportsReachHost = true;

    startTimer(kTimerMs);
}

KorvaneProcessor::~KorvaneProcessor()
{
    alive->store(false);
    stopTimer();
    // Stops the surface thread and leaves the link; no controller message
    // reaches this processor after this.
    surface.reset();
    const auto& catalogue = params();
    for (size_t i = 0; i < static_cast<size_t>(kNumParams); ++i)
    {
        apvts.removeParameterListener(catalogue[i].id, this);
        apvts.removeParameterListener(catalogue[i].id, &changeMarkers[i]);
    }
}

void KorvaneProcessor::prepareToPlay(double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    {
        const juce::ScopedLock prepare(prepareLock);
        // Hosts do not call back into processBlock while preparing, but the
        // callback lock makes sure of it.
        const juce::ScopedLock callback(getCallbackLock());
        sampleRate = newSampleRate;
        blockSize = std::max(maximumExpectedSamplesPerBlock, kMinBlockSize);
        engine.prepare(sampleRate, blockSize, highQuality.load());
        scratch.setSize(2, blockSize, false, true, true);
        scratch.clear();
        routedMidi.ensureSize(kMidiReserveBytes);
        chunkMidi.ensureSize(kMidiReserveBytes);
        hostClock.reset();
    }
    setLatencySamples(dsp::Engine::kReportedLatency);
    reportValuesToLv2Host();
}

bool KorvaneProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const juce::AudioChannelSet main = layouts.getMainOutputChannelSet();
    return main == juce::AudioChannelSet::stereo() || main == juce::AudioChannelSet::mono();
}

juce::AudioProcessorEditor* KorvaneProcessor::createEditor()
{
    // The editor claims the controller itself when it is created.
    const EditorFactory factory = installedEditorFactory();
    return factory != nullptr ? factory(*this) : nullptr;
}

bool KorvaneProcessor::hasEditor() const
{
    return installedEditorFactory() != nullptr;
}
} // namespace kv
