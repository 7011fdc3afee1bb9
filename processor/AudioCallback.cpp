// The audio callback: parameters into a snapshot, the play head into host
// information, controller messages queued for the surface, the on-screen keys
// merged in, everything else to the engine in chunks no longer than the
// prepared block. Nothing here allocates, locks or calls the system.
//
// Its own cost per call is fixed whatever the block holds, so it shows most at
// small blocks: only the parameters that moved are read, empty MIDI is passed
// over without a scan, and a block that is one chunk hands its MIDI to the
// engine as it stands.

#include "processor/PluginProcessor.h"

#include <algorithm>

namespace kv
{
namespace
{
// Weight of the newest block in the smoothed load figure.
constexpr double kLoadSmoothing = 0.1;

// While the host plays and drives the transport, the own transport stands
// down, so stopping the host stops the program too.
void standDownForHost(const dsp::HostInfo& info, dsp::EngineShared& shared) noexcept
{
    if (info.hasTempo && info.playing && shared.followHost.load())
        shared.playRequest = false;
}
} // namespace

void KorvaneProcessor::routeMidi(juce::MidiBuffer& midi, int numSamples) noexcept
{
    if (! routedMidi.isEmpty())
        routedMidi.clear();
    if (! midi.isEmpty())
    {
        // The controller's messages never reach the engine. When the link
        // holds the device's ports it receives them itself and copies in the
        // host's MIDI are dropped; otherwise the surface's frame thread
        // applies them (what a controller message does may allocate or wait,
        // so not here).
        for (const auto event : midi)
        {
            if (surface->isControllerMessage(event.data, event.numBytes))
            {
                if (! surface->link->isConnected())
                    surface->queueFromAudio(event.data, event.numBytes);
                continue;
            }
            keyboardInput.heardFromHost(event.data, event.numBytes);
            // An event outside the block falls into no chunk.
            if (event.samplePosition >= 0 && event.samplePosition < numSamples)
                routedMidi.addEvent(event.data, event.numBytes, event.samplePosition);
        }
        midi.clear();
    }
    // The on-screen keys join after the host's events, as the framework's merge adds them.
    keyboardInput.mergeInto(routedMidi, numSamples);
}

const juce::MidiBuffer& KorvaneProcessor::chunkOfMidi(int pos, int n, int numSamples) noexcept
{
    if (n == numSamples || routedMidi.isEmpty())
        return routedMidi; // the whole block, or nothing to cut
    if (! chunkMidi.isEmpty())
        chunkMidi.clear();
    for (auto it = routedMidi.findNextSamplePosition(pos); it != routedMidi.cend(); ++it)
    {
        const auto event = *it;
        if (event.samplePosition >= pos + n)
            break;
        chunkMidi.addEvent(event.data, event.numBytes, event.samplePosition - pos);
    }
    return chunkMidi;
}

void KorvaneProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) KV_NONBLOCKING
{
    const juce::ScopedNoDenormals noDenormals;
    const double startMs = juce::Time::getMillisecondCounterHiRes();
    blocksStarted.fetch_add(1, std::memory_order_relaxed);

    if (scratch.getNumSamples() == 0)
    {
        buffer.clear();
        midi.clear();
        return;
    }

    const int numSamples = buffer.getNumSamples();
    paramChanges.take([this](int i) { snapshot.values[static_cast<size_t>(i)] = rawValues[static_cast<size_t>(i)]->load(); });

    dsp::HostInfo hostInfo = hostClock.blockStart(getPlayHead(), numSamples, sampleRate,
                                                  snapshot.values[static_cast<size_t>(param::grvTempo)]);
    standDownForHost(hostInfo, engine.shared);
    routeMidi(midi, numSamples);

    scratch.setNotClear();
    const int numOut = buffer.getNumChannels();
    float* left = scratch.getWritePointer(0);
    float* right = scratch.getWritePointer(1);

    if (numSamples >= 1)
    {
        const double bpmDiv = std::max(hostInfo.bpm, 1.0);
        const double samplesPerQuarter = std::max(sampleRate * 60.0 / bpmDiv, 1.0);
        for (int pos = 0; pos < numSamples;)
        {
            const int n = std::min({ numSamples - pos, scratch.getNumSamples(), blockSize });

            engine.process(left, right, n, chunkOfMidi(pos, n, numSamples), snapshot, hostInfo, bank);

            if (numOut >= 2)
            {
                buffer.copyFrom(0, pos, left, n);
                buffer.copyFrom(1, pos, right, n);
            }
            else if (numOut == 1)
            {
                buffer.copyFrom(0, pos, left, n, 0.5f);
                buffer.addFrom(0, pos, right, n, 0.5f);
            }

            // The next chunk sees the position of its own first sample.
            hostInfo.ppq += n / samplesPerQuarter;
            pos += n;
        }
    }

    for (int ch = 2; ch < numOut; ++ch)
        buffer.clear(ch, 0, numSamples);

    // A block of no samples has no duration to measure against; the figure stays.
    if (numSamples > 0)
    {
        const double elapsedMs = juce::Time::getMillisecondCounterHiRes() - startMs;
        const double blockMs = numSamples * 1000.0 / std::max(sampleRate, 1.0);
        cpuLoad = static_cast<float>((1.0 - kLoadSmoothing) * cpuLoad.load() + kLoadSmoothing * (elapsedMs / blockMs));
    }
}
} // namespace kv
