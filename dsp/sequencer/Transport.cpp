// Transport, tempo and pattern switching: the first thing every chunk decides.

#include "dsp/Engine.h"
#include "dsp/sequencer/StepRules.h"
#include "model/Choices.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv::dsp
{
namespace
{
constexpr double kMinTempo = 30.0;
constexpr double kMaxTempo = 300.0;

// A chunk start further than this from where the previous chunk ended is a
// jump (host loop, locate, or a host tempo outside the engine's range).
constexpr double kJumpThresholdBeats = 0.05;

// Guards floor() against a position computed a hair below a whole step.
constexpr double kStepEpsilon = 1e-9;

// Host positions beyond this are treated as bad input; it keeps every step
// index far inside 64 bits.
constexpr double kMaxHostPosition = 1.0e9;

int64_t stepAt(double beats, int stepsPerBeat) noexcept
{
    return static_cast<int64_t>(std::floor(beats * stepsPerBeat + kStepEpsilon));
}

int stepsPerBeat(int rate) noexcept
{
    return static_cast<int>(kRateStepsPerBeat[std::clamp(rate, 0, kNumRates - 1)]);
}

int trackLength(const BankTrack& track) noexcept
{
    return std::clamp(track.length.load(std::memory_order_relaxed), 1, kMaxSteps);
}
} // namespace

ChunkClock Engine::runTransport(int n, const HostInfo& host, const PatternBank& bank) noexcept
{
    ChunkClock clock;
    clock.n = n;

    const bool hostDrives = shared.followHost.load(std::memory_order_acquire) && host.hasTempo && host.playing;
    shared.hostPlaying.store(hostDrives, std::memory_order_relaxed);

    // The host's tempo wins whenever it gives one, even when it does not drive.
    const bool hostTempo = host.hasTempo && std::isfinite(host.bpm) && host.bpm > 1.0;
    clock.tempo = std::clamp(hostTempo ? host.bpm : static_cast<double>(value(values, param::grvTempo)), kMinTempo,
                             kMaxTempo);
    clock.samplesPerBeat = 60.0 / clock.tempo * sampleRate;
    ownClock.setSamplesPerBeat(clock.samplesPerBeat);

    if (shared.rewindRequest.exchange(false, std::memory_order_acq_rel))
    {
        // A rewind restarts playing like a start; notes sounding at the old
        // position are released as on a jump, or a held chord would never end.
        if (wasPlaying)
            releaseSynthNotes();
        ownClock.restart(0.0);
        wasPlaying = false;
    }

    const bool play = hostDrives || shared.playRequest.load(std::memory_order_acquire);

    if (hostDrives)
    {
        const double ppq = std::isfinite(host.ppq) ? host.ppq : expectedPosition;
        clock.start = std::clamp(ppq, -kMaxHostPosition, kMaxHostPosition);
        clock.end = clock.start + n / clock.samplesPerBeat;
    }
    else
    {
        // The end is the next chunk's start to the last bit, so the windows tile.
        clock.start = ownClock.beats();
        clock.end = ownClock.beatsAfter(n);
    }
    clock.playing = play;
    ownClockDrives = ! hostDrives;
    chunkSamples = n;

    if (play)
    {
        const bool jump = wasPlaying && std::abs(clock.start - expectedPosition) > kJumpThresholdBeats;
        if (jump)
            releaseSynthNotes();
        if (! wasPlaying || jump)
            startPlaying(clock.start, bank);

        // While playing on, the window starts where the last one ended, so a
        // host position that differs from it by rounding neither skips nor
        // repeats a step on the seam (offsets still count from the chunk start).
        const double from = wasPlaying && ! jump ? expectedPosition : clock.start;

        // Events held over from earlier chunks go first: they come from earlier
        // steps, so events on one sample keep the order of their steps however
        // the chunks fall.
        movePendingEvents(clock);

        const int queued = shared.queuedPattern.load(std::memory_order_acquire);
        bool switched = false;
        if (queued >= 0)
        {
            const double quantum = choice::kQuantizeBeats[choiceIndex(values, param::grvQuant, choice::kQuantizeBeats)];
            const double boundary = std::ceil(clock.start / quantum - 1e-9) * quantum;
            if (boundary < clock.end)
            {
                if (boundary > clock.start)
                    schedule(from, boundary, clock.start, clock.samplesPerBeat, patternInUse, values, bank);
                int expected = queued;
                shared.queuedPattern.compare_exchange_strong(expected, -1, std::memory_order_acq_rel);
                patternInUse = std::min(queued, kNumPatterns - 1);
                shared.currentPattern.store(patternInUse, std::memory_order_release);
                setLoopOrigins(boundary, bank);
                schedule(boundary, clock.end, clock.start, clock.samplesPerBeat, patternInUse, values, bank);
                switched = true;
            }
        }
        if (! switched)
            schedule(from, clock.end, clock.start, clock.samplesPerBeat, patternInUse, values, bank);

        if (! hostDrives)
            ownClock.advance(n);

        publishPlayheads(clock.start, bank);
    }
    else
    {
        if (wasPlaying)
        {
            releaseSynthNotes();
            for (auto& p : shared.playhead)
                p.store(-1, std::memory_order_relaxed);
        }
        takeQueuedPatternNow();
    }

    expectedPosition = clock.end;
    wasPlaying = play;
    shared.playing.store(play, std::memory_order_relaxed);
    shared.positionBeats.store(clock.start, std::memory_order_relaxed);
    shared.tempo.store(static_cast<float>(clock.tempo), std::memory_order_relaxed);
    shared.playingPattern.store(patternInUse, std::memory_order_relaxed);
    return clock;
}

void Engine::startPlaying(double position, const PatternBank& bank) noexcept
{
    pendingQueue.clear();
    takeQueuedPatternNow();
    setLoopOrigins(position, bank);
    lastStep.fill(std::numeric_limits<int64_t>::min());
    slideArmed.fill(false);
}

void Engine::takeQueuedPatternNow() noexcept
{
    const int queued = shared.queuedPattern.exchange(-1, std::memory_order_acq_rel);
    if (queued >= 0)
        shared.currentPattern.store(std::min(queued, kNumPatterns - 1), std::memory_order_release);
    patternInUse = PatternBank::clampPattern(shared.currentPattern.load(std::memory_order_acquire));
}

void Engine::setLoopOrigins(double position, const PatternBank& bank) noexcept
{
    for (int t = 0; t < kNumTracks; ++t)
    {
        const BankTrack& track = bank.track(patternInUse, t);
        const auto ti = static_cast<size_t>(t);
        loopLength[ti] = trackLength(track);
        loopRate[ti] = stepsPerBeat(track.rate.load(std::memory_order_relaxed));
        loopOrigin[ti] = floorDiv(stepAt(position, loopRate[ti]), loopLength[ti]);
    }
}

void Engine::movePendingEvents(const ChunkClock& clock) noexcept
{
    pendingQueue.keepIf(
        [&](const PendingHit& pending)
        {
            const double offset = eventOffset(pending.beat, clock.start, clock.samplesPerBeat);
            if (pending.beat >= clock.end || offset >= static_cast<double>(clock.n))
                return true;
            ScheduledHit hit = pending.hit;
            hit.offset = static_cast<int>(std::clamp(offset, 0.0, static_cast<double>(clock.n - 1)));
            blockQueue.push(hit); // a full queue drops it
            return false;
        });
}

void Engine::publishPlayheads(double position, const PatternBank& bank) noexcept
{
    // A playhead moves once a step, and a chunk is a small part of one: the
    // divisions run only when the step, the length or the shift moved.
    for (int t = 0; t < kNumTracks; ++t)
    {
        const auto ti = static_cast<size_t>(t);
        const BankTrack& track = bank.track(patternInUse, t);
        const int len = trackLength(track);
        const int64_t step = stepAt(position, stepsPerBeat(track.rate.load(std::memory_order_relaxed)));
        const int shift = intValue(values, param::track(t, param::shift));
        Playhead& shown = playheadShown[ti];
        if (step != shown.step || len != shown.length || shift != shown.shift)
        {
            const auto k = static_cast<int>(floorMod(step, len));
            const auto s = static_cast<int>(floorMod(shift, len));
            shown = { step, len, shift, k >= s ? k - s : k - s + len };
        }
        shared.playhead[ti].store(shown.index, std::memory_order_relaxed);
    }
}
} // namespace kv::dsp
