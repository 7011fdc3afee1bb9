#pragma once

#include "dsp/EngineShared.h"
#include "dsp/SnapshotValues.h"
#include "dsp/blocks/Rng.h"
#include "dsp/drums/ClapTrack.h"
#include "dsp/drums/KickTrack.h"
#include "dsp/drums/MetalTrack.h"
#include "dsp/drums/PercTrack.h"
#include "dsp/effects/DuckEnvelope.h"
#include "dsp/effects/Echo.h"
#include "dsp/effects/Halle.h"
#include "dsp/effects/MasterChain.h"
#include "dsp/effects/Strobe.h"
#include "dsp/effects/TiltFilter.h"
#include "dsp/sequencer/Euclid.h"
#include "dsp/sequencer/Events.h"
#include "dsp/sequencer/OwnClock.h"
#include "dsp/sequencer/Recording.h"
#include "dsp/synths/BassTrack.h"
#include "dsp/synths/SignalTrack.h"
#include "dsp/synths/StabTrack.h"
#include "model/Realtime.h"
#include "model/pattern/Pattern.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace kv::dsp
{
// What the dispatch did with one event, as a DispatchTap sees it.
struct DispatchRecord
{
    ScheduledHit hit;          // offset clamped into the rendered chunk
    bool applied = true;       // false for a note-off that matched no sounding note
    bool legato = false;       // note-ons: the note was played legato
    bool synthRelease = false; // no event: every synth note was released before the chunk
};

// A seam for tests and offline tools: called on the audio thread for every
// dispatched event, in dispatch order. Must not allocate when used for timing.
struct DispatchTap
{
    void (*record)(void* context, const DispatchRecord& record) = nullptr;
    void* context = nullptr;
};

// The song-time facts of one chunk, as the transport decided them.
struct ChunkClock
{
    int n = 0;                 // samples rendered
    double start = 0.0;        // song position of the first sample, beats
    double end = 0.0;          // song position just after the last sample
    double samplesPerBeat = 1.0;
    double tempo = 128.0;      // BPM
    bool playing = false;
};

// The audio engine: turns the pattern bank, a parameter snapshot, the host's
// transport and MIDI into stereo audio, one chunk at a time. Plain object, no
// virtual calls. prepare (message thread, audio held off) is the only place
// that allocates; process (audio thread) never allocates, locks or calls the
// system.
class Engine
{
public:
    Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Message thread, never while process runs. blockSize is raised to 16.
    void prepare(double sampleRate, int blockSize, bool highQuality);

    // Audio thread. Renders min(numSamples, maxBlock) samples into left and right,
    // overwriting them; MIDI positions are relative to the chunk start.
    void process(float* left, float* right, int numSamples, const juce::MidiBuffer& midi,
                 const Snapshot& snapshot, const HostInfo& host, const PatternBank& bank) noexcept KV_NONBLOCKING;

    // Message thread: the oldest waiting recording, false when none waits.
    bool popRecording(Recording& out) noexcept { return recordFifo.pop(out); }

    // Message thread, while process is held off (or before audio starts).
    void setDispatchTap(DispatchTap tap) noexcept { dispatchTap = tap; }

    double getSampleRate() const noexcept { return sampleRate; }
    int getMaxBlock() const noexcept { return maxBlock; }
    bool isHighQuality() const noexcept { return highQuality; }

    // Monitor ring of the mono output; read scopeWriteIndex (acquire) first,
    // then the samples before it.
    static constexpr int kScopeSize = 8192;
    float scopeSample(int index) const noexcept
    {
        return scope[static_cast<size_t>(index & (kScopeSize - 1))].load(std::memory_order_relaxed);
    }
    int scopeWriteIndex() const noexcept { return scopeWrite.load(std::memory_order_acquire); }

    static constexpr int kBlockQueueSize = 1024;
    static constexpr int kPendingQueueSize = 512;
    static constexpr int kDuckTriggerRoom = 256;
    // Latency the processor reports to the host. The limiter itself delays by
    // one sample less (63): the reported figure is kept as the product has it.
    static constexpr int kReportedLatency = MasterChain::kLookAhead;

    // Read-only views for tests and tools (audio thread or while processing is held off).
    const KickTrack& kickTrack() const noexcept { return kick; }
    const ClapTrack& clapTrack() const noexcept { return clap; }
    const MetalTrack& hatTrack() const noexcept { return hat; }
    const MetalTrack& openTrack() const noexcept { return open; }
    const PercTrack& percTrack() const noexcept { return perc; }
    const BassTrack& bassTrack() const noexcept { return bass; }
    const StabTrack& stabTrack() const noexcept { return stab; }
    const SignalTrack& signalTrack() const noexcept { return signal; }
    const MasterChain& masterChain() const noexcept { return master; }
    const Strobe& strobeUnit() const noexcept { return strobe; }
    const Halle& halleUnit() const noexcept { return halle; }
    const Echo& echoUnit() const noexcept { return echo; }

    EngineShared shared;

private:
    // One step that falls inside the scheduling window, before its condition,
    // chance and events are decided.
    struct StepCandidate
    {
        double time = 0.0; // beats
        int64_t index = 0; // absolute step index j
        int track = 0;
        int velocity = 100;
        uint64_t word = 0;
    };

    // Transport, tempo and pattern switching (Transport.cpp).
    ChunkClock runTransport(int n, const HostInfo& host, const PatternBank& bank) noexcept;
    void startPlaying(double position, const PatternBank& bank) noexcept;
    void takeQueuedPatternNow() noexcept;
    void setLoopOrigins(double position, const PatternBank& bank) noexcept;
    void movePendingEvents(const ChunkClock& clock) noexcept;
    void publishPlayheads(double position, const PatternBank& bank) noexcept;
    void releaseSynthNotes() noexcept;

    // Step scheduling (Scheduler.cpp). Event offsets are measured from chunkStart.
    void schedule(double fromBeat, double toBeat, double chunkStart, double samplesPerBeat, int pattern,
                  const Snapshot& snapshot, const PatternBank& bank) noexcept;
    void queueEvent(const ScheduledHit& hit, double beat, double toBeat, double chunkStart,
                    double samplesPerBeat) noexcept;
    // The sample offset in this chunk of song position `beat`.
    double eventOffset(double beat, double chunkStart, double samplesPerBeat) const noexcept;

    // Live MIDI input and recording: the phase after scheduling (LiveInput.cpp).
    void readMidi(const juce::MidiBuffer& midi, const ChunkClock& clock, const PatternBank& bank) noexcept;
    void liveNoteOn(int track, int channel, int note, int velocity, int offset, double time,
                    const ChunkClock& clock, const PatternBank& bank) noexcept;
    void liveNoteOff(int track, int note, int offset, double time, const ChunkClock& clock,
                     const PatternBank& bank) noexcept;
    void pushLive(ScheduledHit hit, int offset) noexcept;

    // Rendering and dispatch (Engine.cpp).
    void renderAndDispatch(int n) noexcept;
    void renderStretch(int from, int to) noexcept;
    // One drum track's voices over n samples of its buffers from `from`.
    template <typename Track>
    void renderDrum(Track& track, int t, int from, int n) noexcept
    {
        const auto ti = static_cast<size_t>(t);
        markSounding(t, ! track.isSilent());
        track.render(trackLeft[ti].data() + from, trackRight[ti].data() + from, n, values, chunkTempo);
    }
    // A track's buffers are cleared for the whole chunk when it first sounds
    // in it (its voices wrote nothing before); a track that stays silent
    // writes nothing, and the mixer reads its buffers only to filter them.
    void markSounding(int t, bool sounding) noexcept;
    void dispatch(const ScheduledHit& hit, int offset) noexcept;
    void tap(const DispatchRecord& record) noexcept;
    void reset() noexcept;
    bool chunkIsSilent(const ChunkClock& clock) const noexcept;
    void finishIdleChunk(float* left, float* right, int n) noexcept;

    // Mixer: duck envelope, channel strips, sends and returns (Mixer.cpp).
    void renderDuckEnvelope(int n) noexcept;
    void mixTracks(float* left, float* right, int n) noexcept;

    // DJ filter, strobe and master chain, then what the displays read.
    void runMaster(float* left, float* right, int n, const ChunkClock& clock) noexcept;
    void publishTelemetry(const float* left, const float* right, int n) noexcept;

    // Per-track strip values, smoothed towards their targets; gain below 0 = unset.
    struct StripState
    {
        float gain = -1.0f;
        float panLeft = 1.0f;
        float panRight = 1.0f;
        float echoSend = 0.0f;
        float halleSend = 0.0f;
    };
    // One step of every smoother of a strip towards its target.
    static void stepStrip(StripState& st, const StripState& target, float step) noexcept;
    // A strip whose every smoother is at its fixed point, and its loop then.
    static bool settled(const StripState& st, const StripState& target, float step) noexcept;
    // A strip whose every smoother is at its fixed point: a fixed gain per
    // channel and send, waiting to be mixed with its settled neighbours.
    struct SettledStrip
    {
        const float* inLeft;
        const float* inRight;
        StripState st;
        float duckAmount;
        int track;
    };
    // Adds count settled strips, in their order, into the mix and the sends
    // in one pass (fresh: the buses hold nothing yet and are written, not
    // added to); meters gets each strip's meter level.
    void mixSettled(const SettledStrip* run, int count, bool fresh, float* left, float* right, int n,
                    float* meters) noexcept;
    // One sample of a strip into the mix and the sends; returns its meter level.
    inline float stripSample(const StripState& st, int i, float inLeft, float inRight, float duck, float* left,
                             float* right) noexcept;

    double sampleRate = 48000.0;
    int maxBlock = 512;
    bool highQuality = true;

    // Voices, one plain member per track; the other tracks join here.
    KickTrack kick;
    ClapTrack clap;
    MetalTrack hat { false };
    MetalTrack open { true };
    PercTrack perc;
    BassTrack bass;
    StabTrack stab;
    SignalTrack signal;

    EventQueue<ScheduledHit, kBlockQueueSize> blockQueue;
    EventQueue<PendingHit, kPendingQueueSize> pendingQueue;

    bool wasPlaying = false;
    OwnClock ownClock; // the engine's own song position
    bool ownClockDrives = true; // this chunk's position comes from ownClock, not the host
    int chunkSamples = 0;       // this chunk's length
    double expectedPosition = 0.0;
    int patternInUse = 0;
    std::array<int64_t, kNumTracks> loopOrigin {};
    // The length and steps per beat loopOrigin was counted with, so a length or
    // rate change while playing can carry the loop count over.
    std::array<int, kNumTracks> loopLength {};
    std::array<int, kNumTracks> loopRate {};
    std::array<int64_t, kNumTracks> lastStep {};
    // Where each track's last scan began: its first step index, and that
    // index's position in a loop of `length` steps (length 0: none yet).
    struct ScanStart
    {
        int64_t first = 0;
        int pos = 0;
        int length = 0;
    };
    std::array<ScanStart, kNumTracks> scanStart {};
    // Each track's playhead as last published, and the step, length and
    // shift it was worked out from (length 0: none yet).
    struct Playhead
    {
        int64_t step = 0;
        int length = 0;
        int shift = 0;
        int index = 0;
    };
    std::array<Playhead, kNumTracks> playheadShown {};
    std::array<int, kNumTracks> noteCounter {};
    std::array<int, kNumTracks> soundingNoteId {};
    std::array<int, kNumTracks> chordCounter {};
    std::array<bool, kNumTracks> slideArmed {};
    std::array<bool, kNumTracks> liveNote {};
    std::array<int, kNumTracks> liveStackCount {};
    std::array<std::array<int, 16>, kNumTracks> liveStack {};
    std::array<double, 128> recStart {};
    std::array<int, 128> recStep {};
    std::array<int, 128> recTrack {};
    std::array<int, 128> recPattern {};
    // The track each held (channel, note) went to at its note-on, plus one
    // (0: not held), so its note-off reaches that track whatever changed since.
    std::array<std::array<uint8_t, 128>, 16> heldTrack {};
    std::array<EuclidCache, kNumTracks> euclidCache {};
    Rng rng { 48710 };

    std::vector<StepCandidate> candidates; // sized in prepare

    SnapshotSanitiser sanitiser;
    Snapshot values; // this chunk's snapshot, sanitised
    double chunkTempo = 128.0;

    std::array<std::vector<float>, kNumTracks> trackLeft, trackRight;
    std::array<bool, kNumTracks> trackSounding {}; // the track's voices wrote into its buffers this chunk
    std::vector<float> echoSendLeft, echoSendRight, halleSendLeft, halleSendRight;
    std::vector<float> echoReturnLeft, echoReturnRight, duckEnvelope;
    std::array<TiltFilter, kNumTracks> channelTone {};
    std::array<StripState, kNumTracks> strips {};
    // Each strip's pan law as last worked out, and the pan it was for.
    struct PanLaw
    {
        bool known = false;
        float pan = 0.0f;
        float left = 1.0f;
        float right = 1.0f;
    };
    std::array<PanLaw, kNumTracks> panLaws {};
    TiltFilter djFilter;
    Halle halle;
    Echo echo;
    Strobe strobe;
    MasterChain master;
    DuckEnvelope duck;
    std::vector<int> duckTriggers;

    int silentCount = 0;
    RecordFifo recordFifo;
    DispatchTap dispatchTap;

    // Samples are single atomics (relaxed), so a reader on another thread never
    // races with the writer; the write index publishes them.
    std::array<std::atomic<float>, kScopeSize> scope {};
    std::atomic<int> scopeWrite { 0 };
};
} // namespace kv::dsp
