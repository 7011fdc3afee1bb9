/*
 * Renders one chunk of audio at a time from sequenced and live events. The transport and the MIDI
 * reader fill blockQueue, which is sorted and then used to cut the chunk into stretches: the
 * voices render up to an event, the event changes their state, and rendering resumes from that
 * sample. Kick hits noted on the way shape the duck envelope, so the mixer, the master effects and
 * the display values can only follow once the last event is dispatched. Buffers are sized by
 * prepare, which has to run before any chunk and never alongside one; after a long enough silence
 * the rendering is skipped altogether.
 */
#include "dsp/Engine.h"
#include "dsp/blocks/Lanes.h"
#include "dsp/sequencer/StepRules.h"

#include "model/Choices.h"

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
// With 512 samples at 48 kHz the fastest tempo has 9600 samples per beat, so a chunk spans about
// 0.053 beats or 0.43 steps; that rounds up to 1, and the margin makes it 5 candidates per track.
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
    // The lowest value there is, so no real step index can compare as earlier than the last one
    // played.
    lastStep.fill(std::numeric_limits<int64_t>::min());
    for (auto& sample : scope)
        sample.store(0.0f, std::memory_order_relaxed);
    recStart.fill(-1.0);
    // Runs with the member defaults, so the buffers already have a size before a caller supplies
    // its own rate and block length.
    prepare(sampleRate, maxBlock, highQuality);
}

void Engine::prepare(double newSampleRate, int blockSize, bool newHighQuality)
{
    // The finite test has to come first, because clamping a NaN would hand the NaN back. An
    // infinite rate becomes 48000, while a rate of 0 is raised to 8000.
    sampleRate = std::isfinite(newSampleRate) ? std::clamp(newSampleRate, kMinSampleRate, kMaxSampleRate) : 48000.0;
    maxBlock = std::max(blockSize, kMinBlock);
    highQuality = newHighQuality;

    const double longestWindowBeats = maxBlock / (60.0 / kFastestTempo * sampleRate);
    const int stepsPerTrack = static_cast<int>(std::ceil(longestWindowBeats * kMaxStepsPerBeat)) + kWindowMargin;
    candidates.assign(static_cast<size_t>(stepsPerTrack * kNumTracks), StepCandidate {});

    const auto rate = static_cast<float>(sampleRate);
    const auto block = static_cast<size_t>(maxBlock);
    kick.prepare(sampleRate);
    clap.prepare(sampleRate);
    hat.prepare(sampleRate);
    open.prepare(sampleRate);
    perc.prepare(sampleRate);
    bass.prepare(sampleRate, maxBlock, highQuality);
    stab.prepare(sampleRate);
    signal.prepare(sampleRate, maxBlock, highQuality);
    for (int t = 0; t < kNumTracks; ++t)
    {
        trackLeft[static_cast<size_t>(t)].assign(block, 0.0f);
        trackRight[static_cast<size_t>(t)].assign(block, 0.0f);
        channelTone[static_cast<size_t>(t)].prepare(rate);
        strips[static_cast<size_t>(t)].gain = -1.0f;
    }
    for (auto* bus : { &echoSendLeft, &echoSendRight, &halleSendLeft, &halleSendRight, &echoReturnLeft,
                       &echoReturnRight, &duckEnvelope })
        bus->assign(block, 0.0f);
    // Clearing the list in process keeps this capacity, which is what lets dispatch append up to
    // kDuckTriggerRoom offsets on the audio thread without allocating.
    if (duckTriggers.capacity() < static_cast<size_t>(kDuckTriggerRoom))
        duckTriggers.reserve(static_cast<size_t>(kDuckTriggerRoom));
    djFilter.prepare(rate);
    halle.prepare(rate);
    echo.prepare(rate);
    strobe.prepare(rate);
    master.prepare(rate);

    blockQueue.clear();
    pendingQueue.clear();
    wasPlaying = false;
    duck.reset();
    slideArmed.fill(false);
    // A freshly prepared engine has to count its half second of silence anew before chunks are
    // skipped.
    silentCount = 0;
    liveStackCount.fill(0);
    for (auto& p : shared.playhead)
        p.store(-1, std::memory_order_release);
}

void Engine::process(float* left, float* right, int numSamples, const juce::MidiBuffer& midi,
                     const Snapshot& snapshot, const HostInfo& host, const PatternBank& bank) noexcept KV_NONBLOCKING
{
    const int n = std::min(numSamples, maxBlock);
    // Leaves before the panic flag is taken, so a request made now still waits for the next chunk
    // that has samples to render.
    if (n <= 0 || left == nullptr || right == nullptr)
        return;

    sanitiser.sanitiseChanges(snapshot, values);

    blockQueue.clear();
    duckTriggers.clear();

    // Taken before the transport and MIDI run: the reset drops the old pending events, while
    // whatever this chunk queues afterwards still plays. The exchange clears the flag as it reads
    // it, so one request causes one reset.
    if (shared.panicRequest.exchange(false, std::memory_order_acq_rel))
        reset();

    const ChunkClock clock = runTransport(n, host, bank);
    // A separate load and store is enough as long as only the audio thread writes this counter; a
    // second writer would need fetch_add.
    shared.blocks.store(shared.blocks.load(std::memory_order_relaxed) + 1u, std::memory_order_relaxed);

    readMidi(midi, clock, bank);

    // By sample, then by song position: events on one sample keep the order of
    // their times whichever chunk scheduled them; exact ties keep insertion order.
    blockQueue.stableSort([](const ScheduledHit& a, const ScheduledHit& b)
                          { return a.offset < b.offset || (a.offset == b.offset && a.beat < b.beat); });

    // At 48 kHz the count has to pass 24000, so with 512-sample chunks the 47th silent one in a
    // row (24064) is the first to be skipped. A chunk with queued events is not silent and
    // restarts the count at 0, so the early return below cannot lose an event.
    silentCount = chunkIsSilent(clock) ? silentCount + n : 0;
    if (silentCount > static_cast<int>(0.5 * sampleRate))
    {
        // Keep the counter from growing without bound while idle for hours.
        silentCount = static_cast<int>(0.5 * sampleRate) + 1;
        finishIdleChunk(left, right, n);
        return;
    }

    chunkTempo = clock.tempo;
    // Forgets last chunk's marks, so each track's buffers are cleared again before its first sound
    // in this one.
    trackSounding.fill(false);
    renderAndDispatch(n);

    renderDuckEnvelope(n);
    mixTracks(left, right, n);
    runMaster(left, right, n, clock);
    publishTelemetry(left, right, n);
}

// Splits the chunk at the event offsets. With 64 samples and events at 10, 10 and 40, it renders
// [0, 10), dispatches both events at 10 with nothing rendered between them, then renders [10, 40),
// dispatches the third, and the extra pass after the last event renders [40, 64). The queue must
// already be sorted, as segStart only moves forward.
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
        // Every event ends a stretch, and with it the ring of a synth's
        // decimator after its voice ended (as when the stretch had been cut
        // there by the block).
        bass.cutRing();
        signal.cutRing();
        dispatch(blockQueue[i], segEnd);
    }
}

void Engine::renderStretch(int from, int to) noexcept
{
    // Each voice renders [from, to) into its track's buffers, in track order;
    // the other voices join after the kick.
    const int n = to - from;
    // Marking comes before rendering for every voice, since it may clear the buffers and would
    // otherwise wipe what was just written. The test is repeated in each stretch because an event
    // may have started the voice since the last one.
    markSounding(kTrackKick, ! kick.isSilent());
    kick.render(trackLeft[kTrackKick].data() + from, trackRight[kTrackKick].data() + from, n, values, chunkTempo);
    renderDrum(clap, kTrackClap, from, n);
    renderDrum(hat, kTrackHat, from, n);
    renderDrum(open, kTrackOpen, from, n);
    renderDrum(perc, kTrackPerc, from, n);
    // The ring after the voice has ended still produces output, so it counts as sounding too.
    markSounding(kTrackBass, bass.isActive() || bass.isRinging());
    bass.render(trackLeft[kTrackBass].data() + from, trackRight[kTrackBass].data() + from, n, values);
    markSounding(kTrackStab, stab.busy());
    stab.render(trackLeft[kTrackStab].data() + from, trackRight[kTrackStab].data() + from, n, values);
    markSounding(kTrackSignal, signal.isActive() || signal.isRinging());
    signal.render(trackLeft[kTrackSignal].data() + from, trackRight[kTrackSignal].data() + from, n, values);
}

void Engine::markSounding(int t, bool sounding) noexcept
{
    const auto ti = static_cast<size_t>(t);
    if (! sounding || trackSounding[ti])
        return;
    // Clears the whole chunk and not just the current stretch: a voice that starts at sample 200
    // must leave zeros in 0 to 199, not audio from an earlier chunk.
    zero(trackLeft[ti].data(), chunkSamples);
    zero(trackRight[ti].data(), chunkSamples);
    trackSounding[ti] = true;
}

// Applies one event to its voice, between two stretches. The record starts as a copy of the event
// with the offset and track actually used, and the cases correct its flags before it goes to the
// tap.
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
            // Two octaves either way around the middle: 0.5 gives a scale of 1, 0 gives a quarter
            // and 1 gives four times the length.
            h.lengthScale = std::exp2((trackValue(values, t, param::length) - 0.5f) * 4.0f);
            if (t == kTrackKick)
            {
                // Events arrive in sample order, so the offsets collected here ascend, as
                // DuckEnvelope::render requires. Once the list is full the kick still sounds but
                // adds no further duck trigger.
                kick.trigger(h, values);
                // The duck list never grows past its room, so it never allocates.
                if (duckTriggers.size() < static_cast<size_t>(kDuckTriggerRoom))
                    duckTriggers.push_back(offset);
            }
            else if (t == kTrackClap)
                clap.trigger(h, values);
            else if (t == kTrackHat)
            {
                // An open hit dispatched later on the same sample starts after this choke call, so
                // the queue order of the two decides the result.
                hat.trigger(h, values);
                if (boolValue(values, param::openChoke))
                    open.choke();
            }
            else if (t == kTrackOpen)
                open.trigger(h, values);
            else if (t == kTrackPerc)
                perc.trigger(h, values);
            shared.hitCount[ti].fetch_add(1, std::memory_order_relaxed);
            break;
        }
        case EventType::NoteOn:
        {
            int id = hit.noteId;
            // A sequenced note slides if the note before it armed the slide; its own legato flag,
            // stored further down, is meant for the note after it. A live note carries its own
            // answer and leaves the armed state alone.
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
            if (t == kTrackBass)
                bass.noteOn(hit.note, hit.velocity, legato);
            else if (t == kTrackSignal)
                signal.noteOn(hit.note, hit.velocity, legato);
            if (! hit.live)
                slideArmed[ti] = hit.legato;
            shared.hitCount[ti].fetch_add(1, std::memory_order_relaxed);
            break;
        }
        case EventType::NoteOff:
        {
            // A sequenced note-off must match the sounding id. If note 7 overlaps note 8, the late
            // note-off for 7 is ignored and 8 keeps sounding with its slide still armed. A live
            // note-off applies only while a live note holds the track, so it cannot end a
            // sequenced one.
            record.applied = hit.live ? liveNote[ti] : hit.noteId == soundingNoteId[ti];
            if (record.applied)
            {
                if (t == kTrackBass)
                    bass.noteOff();
                else if (t == kTrackSignal)
                    signal.noteOff();
                slideArmed[ti] = false;
            }
            break;
        }
        case EventType::ChordOn:
            stab.chordOn(hit.note, hit.velocity, hit.chordId, values);
            shared.hitCount[ti].fetch_add(1, std::memory_order_relaxed);
            break;
        case EventType::ChordOff:
            stab.chordOff(hit.chordId);
            break;
        // Unknown types return before the tap, so they leave no record.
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

// Lets the synths go through their normal release and leaves the drums ringing. Pending events are
// dropped with the notes, so nothing scheduled earlier can start or end a note afterwards.
void Engine::releaseSynthNotes() noexcept
{
    bass.noteOff();
    signal.noteOff();
    stab.allOff();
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
    // Every voice and effect is cleared; the transport, the strips, the duck and
    // the master chain keep their state.
    kick.reset();
    clap.reset();
    hat.reset();
    open.reset();
    perc.reset();
    bass.reset();
    stab.reset();
    signal.reset();
    halle.reset();
    echo.reset();
    strobe.reset();
}

// True only when nothing plays, nothing is queued, and voices, effect tails and strobe have all
// died away. A strobe that is switched on or held keeps the engine rendering even without sound.
bool Engine::chunkIsSilent(const ChunkClock& clock) const noexcept
{
    if (clock.playing || blockQueue.size() > 0)
        return false;
    if (shared.strobeHold.load(std::memory_order_acquire) || boolValue(values, param::strOn)
        || strobe.wetLevel() > 1e-4f)
        return false;
    if (! clap.isSilent() || ! hat.isSilent() || ! open.isSilent() || ! perc.isSilent())
        return false;
    if (bass.isActive() || stab.busy() || signal.isActive())
        return false;
    return kick.isSilent() && halle.isIdle() && echo.isIdle();
}

void Engine::finishIdleChunk(float* left, float* right, int n) noexcept
{
    zero(left, n);
    zero(right, n);
    // The meters fall by a fifth per skipped chunk, from 1 to about 0.11 after ten, instead of
    // freezing at their last level. The scope ring is not advanced here.
    for (auto& peak : shared.trackPeak)
        peak.store(peak.load(std::memory_order_relaxed) * 0.8f, std::memory_order_relaxed);
    shared.peakLeft.store(0.0f, std::memory_order_release);
    shared.peakRight.store(0.0f, std::memory_order_release);
}

// Works in place on the mix. The master chain comes last so that its limiter acts on what the
// filter and strobe put out.
void Engine::runMaster(float* left, float* right, int n, const ChunkClock& clock) noexcept
{
    djFilter.process(left, right, n, value(values, param::mstFilter), value(values, param::mstFilterres), true);

    Strobe::Settings st;
    st.active = boolValue(values, param::strOn) || shared.strobeHold.load(std::memory_order_acquire);
    st.mode = choiceIndex(values, param::strMode, choice::kStrobeModes);
    st.rateBeats = choice::kStrobeRateBeats[choiceIndex(values, param::strRate, choice::kStrobeRateBeats)];
    st.depth = value(values, param::strDepth);
    st.tempo = clock.tempo;
    st.position = clock.start;
    st.playing = clock.playing;
    strobe.process(left, right, n, st);

    master.process(left, right, n, values);
}

void Engine::publishTelemetry(const float* left, const float* right, int n) noexcept
{
    using namespace lanes;
    // Four samples at a time. The largest magnitude does not depend on the
    // order it is looked for in, and each lane keeps the scalar rule (a NaN
    // never replaces the peak), so the peaks are the scalar loop's.
    const auto largerOf = [](F4 peak, F4 x) noexcept
    {
        const F4 magnitude = absOf(x);
        return peak < magnitude ? magnitude : peak;
    };
    F4 peaksLeft = splat(0.0f);
    F4 peaksRight = splat(0.0f);
    int w = scopeWrite.load(std::memory_order_relaxed);
    int i = 0;
    for (; i + kWidth <= n; i += kWidth)
    {
        const F4 l = load(left + i);
        const F4 r = load(right + i);
        peaksLeft = largerOf(peaksLeft, l);
        peaksRight = largerOf(peaksRight, r);
        alignas(16) float mono[kWidth];
        store(mono, (l + r) * 0.5f);
        for (const float sample : mono)
        {
            scope[static_cast<size_t>(w)].store(sample, std::memory_order_relaxed);
            // The mask wraps the index only because kScopeSize is a power of two: 8191 + 1 = 8192,
            // and 8192 & 8191 = 0.
            w = (w + 1) & (kScopeSize - 1);
        }
    }
    float peakL = 0.0f;
    float peakR = 0.0f;
    for (int k = 0; k < kWidth; ++k)
    {
        peakL = std::max(peakL, peaksLeft[k]);
        peakR = std::max(peakR, peaksRight[k]);
    }
    // Takes the samples that do not fill a group of four: for 103 samples the lanes cover 100 and
    // this loop the last 3.
    for (; i < n; ++i)
    {
        // The running peak has to stay the first argument: std::max returns its first argument
        // when the comparison fails, which is how a NaN sample is passed over.
        peakL = std::max(peakL, std::abs(left[i]));
        peakR = std::max(peakR, std::abs(right[i]));
        scope[static_cast<size_t>(w)].store((left[i] + right[i]) * 0.5f, std::memory_order_relaxed);
        w = (w + 1) & (kScopeSize - 1);
    }
    // Stored once, after all samples, with release order: a reader that acquires this index also
    // sees the samples written before it.
    scopeWrite.store(w, std::memory_order_release);
    shared.peakLeft.store(peakL, std::memory_order_relaxed);
    shared.peakRight.store(peakR, std::memory_order_relaxed);
    shared.limiterReduction.store(1.0f - master.limiterGain(), std::memory_order_relaxed);
    const float wet = strobe.wetLevel();
    shared.strobeLevel.store(wet < 1e-4f ? 0.0f : wet, std::memory_order_relaxed);
}
} // namespace kv::dsp
