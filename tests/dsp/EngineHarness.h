#pragma once

#include "dsp/Engine.h"
#include "model/pattern/Pattern.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kv::test
{
// One dispatched event at its absolute sample.
struct TraceEvent
{
    int64_t sample = 0;
    int track = 0;
    dsp::EventType type = dsp::EventType::Trigger;
    int note = 0;
    float velocity = 0.0f;
    int id = 0;           // noteId or chordId
    bool applied = true;  // note-offs: matched the sounding note
    bool legato = false;  // note-ons: played legato
    bool release = false; // not an event: every synth note was released

    bool operator==(const TraceEvent&) const = default;
};

// Runs an engine offline over a bank and records everything it dispatches.
// Timing defaults are plain: 48 kHz, 120 BPM, swing at 50% (straight), own clock, the
// rest of the snapshot at catalogue defaults.
class EngineHarness
{
public:
    explicit EngineHarness(double sampleRate = 48000.0, int maxBlock = 1024);

    dsp::Engine& engine() { return *enginePtr; }
    PatternBank& bank() { return *bankPtr; }

    void set(int paramIndex, float value) { snapshot.values[static_cast<size_t>(paramIndex)] = value; }
    void setTrack(int pattern, int track, int length, int rate);
    void setStep(int pattern, int track, int index, const Step& step);
    // Turns on the given steps with default fields (velocity 100).
    void setSteps(int pattern, int track, std::initializer_list<int> indices);

    void play() { engine().shared.playRequest.store(true); }
    void stop() { engine().shared.playRequest.store(false); }

    // Renders `samples` samples in chunks of `blockSize` (the last one shorter).
    void run(int64_t samples, int blockSize = 512);
    // Runs until the own song position reaches `beats` (at the default tempo), in chunks.
    void runToBeat(double beats, int blockSize = 512);

    // Host transport following: each chunk gets ppq = startPpq + elapsed / samplesPerBeat.
    void runHost(int64_t samples, int blockSize, double startPpq, double bpm);

    double samplesPerBeat() const;
    int64_t now() const { return samplePosition; }

    std::vector<TraceEvent> events(int track) const;
    std::vector<TraceEvent> eventsOfType(dsp::EventType type) const;
    int releases() const;

    Snapshot snapshot;
    dsp::HostInfo host;
    juce::MidiBuffer midi;
    std::vector<TraceEvent> trace;
    std::vector<float> left;
    std::vector<float> right;
    bool keepAudio = false; // append every rendered chunk to left/right

private:
    static void record(void* context, const dsp::DispatchRecord& record);
    void processChunk(int n);

    std::unique_ptr<dsp::Engine> enginePtr;
    std::unique_ptr<PatternBank> bankPtr;
    std::vector<float> chunkLeft;
    std::vector<float> chunkRight;
    int64_t samplePosition = 0;
};
} // namespace kv::test
