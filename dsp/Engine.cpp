#include "dsp/Engine.h"
#include "dsp/StepRules.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kv::dsp
{
namespace
{
constexpr int kMinBlock = 16;

// Sample rates the engine accepts; anything else is clamped into this range.
constexpr double kMinSampleRate = 8000.0;
constexpr double kMaxSampleRate = 768000.0;

// The scheduler's window is at most one chunk at the fastest tempo, and visits
// a few steps more than the window covers (it starts one step early).
constexpr double kFastestTempo = 300.0;
constexpr int kMaxStepsPerBeat = 8;
constexpr int kWindowMargin = 4;

void zero(float* buffer, int n) noexcept
{
    std::fill(buffer, buffer + n, 0.0f);
}
} // namespace

Engine::Engine()
{
    values = sanitiser.defaults();
    for (auto& p : shared.playhead)
        p.store(-1, std::memory_order_relaxed);
    lastStep.fill(std::numeric_limits<int64_t>::min());
    scope.assign(kScopeSize, 0.0f);
    recStart.fill(-1.0);
    prepare(sampleRate, maxBlock, highQuality);
}

void Engine::prepare(double newSampleRate, int blockSize, bool newHighQuality)
{
    sampleRate = std::isfinite(newSampleRate) ? std::clamp(newSampleRate, kMinSampleRate, kMaxSampleRate) : 48000.0;
    maxBlock = std::max(blockSize, kMinBlock);
    highQuality = newHighQuality;

    const double longestWindowBeats = maxBlock / (60.0 / kFastestTempo * sampleRate);
    const int stepsPerTrack = static_cast<int>(std::ceil(longestWindowBeats * kMaxStepsPerBeat)) + kWindowMargin;
    candidates.assign(static_cast<size_t>(stepsPerTrack * kNumTracks), StepCandidate {});

    blockQueue.clear();
    pendingQueue.clear();
    wasPlaying = false;
    slideArmed.fill(false);
    silentCount = 0;
    liveStackCount.fill(0);
    for (auto& p : shared.playhead)
        p.store(-1, std::memory_order_release);
}

void Engine::process(float* left, float* right, int numSamples, const juce::MidiBuffer& midi,
                     const Snapshot& snapshot, const HostInfo& host, const PatternBank& bank) noexcept
{
    const int n = std::min(numSamples, maxBlock);
    if (n <= 0 || left == nullptr || right == nullptr)
        return;

    sanitiser.sanitise(snapshot, values);

    blockQueue.clear();

    if (shared.panicRequest.exchange(false, std::memory_order_acq_rel))
        reset();

    const ChunkClock clock = runTransport(n, host, bank);

    readMidi(midi, clock);

    // By sample, then by song position: events on one sample keep the order of
    // their times whichever chunk scheduled them; exact ties keep insertion order.
    blockQueue.stableSort([](const ScheduledHit& a, const ScheduledHit& b)
                          { return a.offset < b.offset || (a.offset == b.offset && a.beat < b.beat); });

    silentCount = chunkIsSilent(clock) ? silentCount + n : 0;
    if (silentCount > static_cast<int>(0.5 * sampleRate))
    {
        // Keep the counter from growing without bound while idle for hours.
        silentCount = static_cast<int>(0.5 * sampleRate) + 1;
        finishIdleChunk(left, right, n);
        return;
    }

    renderAndDispatch(n);

    // The mixer and master chain write the output; until they run, silence.
    zero(left, n);
    zero(right, n);
}

void Engine::renderAndDispatch(int n) noexcept
{
    int segStart = 0;
    for (int i = 0; i <= blockQueue.size(); ++i)
    {
        const bool last = i == blockQueue.size();
        const int segEnd = last ? n : std::clamp(blockQueue[i].offset, 0, n);
        if (segEnd > segStart)
        {
            renderStretch(segStart, segEnd);
            segStart = segEnd;
        }
        if (last)
            break;
        dispatch(blockQueue[i], segEnd);
    }
}

void Engine::renderStretch(int, int) noexcept
{
    // Each voice renders [from, to) into its track's buffers, in track order.
}

void Engine::dispatch(const ScheduledHit& hit, int offset) noexcept
{
    const int t = std::clamp(hit.track, 0, kNumTracks - 1);
    const auto ti = static_cast<size_t>(t);
    DispatchRecord record { hit, true, false, false };
    record.hit.offset = offset;
    record.hit.track = t;

    switch (hit.type)
    {
        case EventType::Trigger:
        {
            Hit h;
            h.velocity = hit.velocity;
            h.pitch = hit.pitch;
            h.lengthScale = std::exp2((trackValue(values, t, param::length) - 0.5f) * 4.0f);
            shared.hitCount[ti].fetch_add(1, std::memory_order_relaxed);
            break;
        }
        case EventType::NoteOn:
        {
            int id = hit.noteId;
            bool legato = slideArmed[ti];
            if (hit.live)
            {
                noteCounter[ti] = nextId(noteCounter[ti]);
                id = noteCounter[ti];
                legato = hit.legato;
            }
            soundingNoteId[ti] = id;
            liveNote[ti] = hit.live;
            record.legato = legato;
            if (! hit.live)
                slideArmed[ti] = hit.legato;
            shared.hitCount[ti].fetch_add(1, std::memory_order_relaxed);
            break;
        }
        case EventType::NoteOff:
        {
            record.applied = hit.live ? liveNote[ti] : hit.noteId == soundingNoteId[ti];
            if (record.applied)
                slideArmed[ti] = false;
            break;
        }
        case EventType::ChordOn:
            shared.hitCount[ti].fetch_add(1, std::memory_order_relaxed);
            break;
        case EventType::ChordOff:
            break;
        default:
            return;
    }
    tap(record);
}

void Engine::tap(const DispatchRecord& record) noexcept
{
    if (dispatchTap.record != nullptr)
        dispatchTap.record(dispatchTap.context, record);
}

void Engine::releaseSynthNotes() noexcept
{
    slideArmed.fill(false);
    pendingQueue.clear();
    liveStackCount.fill(0);
    DispatchRecord record;
    record.synthRelease = true;
    tap(record);
}

void Engine::reset() noexcept
{
    releaseSynthNotes();
    // Every voice and effect is cleared here as it joins the engine.
}

bool Engine::chunkIsSilent(const ChunkClock& clock) const noexcept
{
    if (clock.playing || blockQueue.size() > 0)
        return false;
    if (shared.strobeHold.load(std::memory_order_acquire) || boolValue(values, param::strOn))
        return false;
    return true;
}

void Engine::finishIdleChunk(float* left, float* right, int n) noexcept
{
    zero(left, n);
    zero(right, n);
    for (auto& peak : shared.trackPeak)
        peak.store(peak.load(std::memory_order_relaxed) * 0.8f, std::memory_order_relaxed);
    shared.peakLeft.store(0.0f, std::memory_order_release);
    shared.peakRight.store(0.0f, std::memory_order_release);
}

void Engine::readMidi(const juce::MidiBuffer&, const ChunkClock&) noexcept
{
    // Live notes and recording arrive with the processor: each MIDI event of the
    // chunk becomes a live event in blockQueue here, before the sort, so that a
    // note played into an idle engine wakes it in the same chunk.
}
} // namespace kv::dsp
