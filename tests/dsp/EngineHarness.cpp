/*
 * Drives an engine block by block and keeps what it dispatches. Setters edit the snapshot and the
 * bank; the run functions cut a length into chunks, and each chunk goes through processChunk,
 * which hands the engine the buffers, pending MIDI, snapshot, host info and bank. The engine
 * reports dispatches to record, which adds the hit's offset to samplePosition and appends to
 * trace. samplePosition is the chunk's start and moves on only after the chunk is rendered, so the
 * sum is an absolute sample.
 */
#include "EngineHarness.h"

#include "dsp/SnapshotValues.h"

#include <algorithm>
#include <cmath>

namespace kv::test
{
EngineHarness::EngineHarness(double sampleRate, int maxBlock)
    : enginePtr(std::make_unique<dsp::Engine>()), bankPtr(std::make_unique<PatternBank>())
{
    snapshot = dsp::SnapshotSanitiser().defaults();
    set(param::grvSwing, 0.5f);
    set(param::grvTempo, 120.0f); // 24000 samples a beat, 6000 a sixteenth
    enginePtr->prepare(sampleRate, maxBlock, true);
    enginePtr->shared.followHost.store(false);
    enginePtr->setDispatchTap({ &EngineHarness::record, this });
    trace.reserve(1 << 16);
    // Sized from the engine's own maximum, so prepare has to come first. No run function checks
    // its blockSize against this length.
    chunkLeft.assign(static_cast<size_t>(enginePtr->getMaxBlock()), 0.0f);
    chunkRight.assign(static_cast<size_t>(enginePtr->getMaxBlock()), 0.0f);
}

void EngineHarness::setTrack(int pattern, int track, int length, int rate)
{
    // The whole track is copied, changed and written back, so its steps survive a new length or
    // rate.
    TrackData data = bank().copyTrack(pattern, track);
    data.length = length;
    data.rate = rate;
    bank().setTrack(pattern, track, data);
}

void EngineHarness::setStep(int pattern, int track, int index, const Step& step)
{
    TrackData data = bank().copyTrack(pattern, track);
    data.steps[static_cast<size_t>(index)] = step.pack();
    bank().setTrack(pattern, track, data);
}

void EngineHarness::setSteps(int pattern, int track, std::initializer_list<int> indices)
{
    Step step;
    step.on = true;
    for (const int i : indices)
        setStep(pattern, track, i, step);
}

void EngineHarness::record(void* context, const dsp::DispatchRecord& r)
{
    auto* self = static_cast<EngineHarness*>(context);
    TraceEvent e;
    e.sample = self->samplePosition + r.hit.offset;
    e.track = r.hit.track;
    e.type = r.hit.type;
    e.note = r.hit.note;
    e.velocity = r.hit.velocity;
    e.id = r.hit.type == dsp::EventType::ChordOn || r.hit.type == dsp::EventType::ChordOff ? r.hit.chordId
                                                                                           : r.hit.noteId;
    e.applied = r.applied;
    e.legato = r.legato;
    e.release = r.synthRelease;
    // A release belongs to no note, so the fields copied from hit are dropped: track is -1 and the
    // time is the chunk's start, without an offset.
    if (e.release)
        e = TraceEvent { self->samplePosition, -1, dsp::EventType::Trigger, 0, 0.0f, 0, true, false, true };
    self->trace.push_back(e);
}

void EngineHarness::processChunk(int n)
{
    enginePtr->process(chunkLeft.data(), chunkRight.data(), n, midi, snapshot, host, bank());
    // Queued messages reach one chunk only, the next one rendered.
    midi.clear();
    if (keepAudio)
    {
        left.insert(left.end(), chunkLeft.begin(), chunkLeft.begin() + n);
        right.insert(right.end(), chunkRight.begin(), chunkRight.begin() + n);
    }
    samplePosition += n;
}

void EngineHarness::run(int64_t samples, int blockSize)
{
    while (samples > 0)
    {
        const int n = static_cast<int>(std::min<int64_t>(samples, blockSize));
        processChunk(n);
        samples -= n;
    }
}

void EngineHarness::runToBeat(double beats, int blockSize)
{
    // Beats count from construction, not from play(): at 48 kHz and 120 BPM beat 2.5 is sample
    // 60000. A target already passed renders nothing.
    const auto target = static_cast<int64_t>(std::llround(beats * samplesPerBeat()));
    run(target - samplePosition, blockSize);
}

void EngineHarness::runHost(int64_t samples, int blockSize, double startPpq, double bpm)
{
    // These host settings stay in force after the call returns.
    enginePtr->shared.followHost.store(true);
    host.hasTempo = true;
    host.playing = true;
    host.bpm = bpm;
    const double spb = 60.0 / bpm * enginePtr->getSampleRate();
    for (int64_t done = 0; done < samples;)
    {
        const int n = static_cast<int>(std::min<int64_t>(samples - done, blockSize));
        // Worked out afresh from done, so rounding does not build up over many chunks. At 120 BPM
        // and 48 kHz the second chunk of 512 starts 512 / 24000 = 0.0213 beats in.
        host.ppq = startPpq + static_cast<double>(done) / spb;
        processChunk(n);
        done += n;
    }
}

double EngineHarness::samplesPerBeat() const
{
    return 60.0 / std::clamp(static_cast<double>(snapshot.values[param::grvTempo]), 30.0, 300.0)
           * enginePtr->getSampleRate();
}

std::vector<TraceEvent> EngineHarness::events(int track) const
{
    std::vector<TraceEvent> out;
    std::copy_if(trace.begin(), trace.end(), std::back_inserter(out),
                 [&](const TraceEvent& e) { return ! e.release && e.track == track; });
    return out;
}

std::vector<TraceEvent> EngineHarness::eventsOfType(dsp::EventType type) const
{
    std::vector<TraceEvent> out;
    // Release entries carry Trigger as their type, so without the first test they would pass as
    // triggers.
    std::copy_if(trace.begin(), trace.end(), std::back_inserter(out),
                 [&](const TraceEvent& e) { return ! e.release && e.type == type; });
    return out;
}

int EngineHarness::releases() const
{
    return static_cast<int>(std::count_if(trace.begin(), trace.end(), [](const TraceEvent& e) { return e.release; }));
}
} // namespace kv::test
