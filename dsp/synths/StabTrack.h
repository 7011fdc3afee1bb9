#pragma once

#include "dsp/EngineShared.h"
#include "dsp/blocks/Filters.h"
#include "dsp/blocks/Saturation.h"

#include <array>
#include <cstdint>

namespace kv::dsp
{
// The notes of a chord as semitone offsets from its root: row `chord` of the
// chord table (clamped to 0..15), spread over octaves by `voicing` 0..1.
// Returns the number of notes, 1..6.
int stabChordOffsets(int chord, float voicing, std::array<int, 6>& offsets) noexcept;

// The STAB track: a 16-voice chord synth. Each voice has two detuned
// oscillators morphing from saw to a narrow pulse, spread across the stereo
// field, a resonant low-pass with its own envelope and an ADSR level; the sum
// passes one stereo drive. Audio thread except prepare.
class StabTrack
{
public:
    static constexpr int kVoices = 16;

    enum Stage : int
    {
        attackStage = 0,
        decayStage = 1, // decay, then sustain
        releaseStage = 2
    };

    struct Voice
    {
        bool active = false;
        bool held = false; // the chord is still on
        int chordId = 0;
        int strumDelay = 0; // samples still to wait before sounding
        uint64_t serial = 0; // larger = started later
        int note = 0;        // MIDI note before the octave shift
        float velocity = 0.0f;
        float phase1 = 0.0f;
        float phase2 = 0.0f;
        float filterEnv = 0.0f;
        float level = 0.0f;
        int stage = attackStage;
        Svf left, right;
    };

    // Message thread, audio held off: every voice and the drive cleared; the
    // serial counter keeps counting.
    void prepare(double sampleRate);

    // Starts one voice per chord note; chord, voicing and strum come from the
    // snapshot now.
    void chordOn(int root, float velocity, int chordId, const Snapshot& s) noexcept;
    void chordOff(int chordId) noexcept;
    void allOff() noexcept; // every sounding voice into its release
    void reset() noexcept;  // silent at once

    // Adds n samples into the two buffers; nothing when no voice sounds.
    void render(float* left, float* right, int n, const Snapshot& s) noexcept;

    bool busy() const noexcept;
    const Voice& voice(int i) const noexcept { return voices[static_cast<size_t>(i & (kVoices - 1))]; }

    struct SegmentSettings; // the knobs as per-sample coefficients of one segment

private:
    // The voices run eight at a time, one per lane of the eight-lane type
    // (blocks/WideLanes.h): a group is eight voices of consecutive index, and a
    // group with no voice sounding costs nothing. Voices are taken lowest index
    // first, so a part of a few voices keeps to the first group.
    static constexpr int kLanes = 8;
    static constexpr int kGroups = kVoices / kLanes;
    static constexpr int kChunk = 64; // samples per pass
    struct GroupBlock;                // one group's per-voice values for the block
    struct GroupState;                // one group's envelopes, oscillators and filters
    struct Groups;                    // the groups that sound this block

    int chooseVoice() const noexcept;
    void renderChunk(int from, int to, Groups& groups, const SegmentSettings& st, float* left,
                     float* right) noexcept;
    template <bool General>
    void groupControl(GroupState& g, const GroupBlock& gb, int slot, int from, int length,
                      const SegmentSettings& st) noexcept;
    template <bool Masked, bool Accumulate>
    void groupAudio(GroupState& g, const GroupBlock& gb, int slot, int length, const SegmentSettings& st) noexcept;

    // Per-sample filter coefficients and output gains of each sounding group
    // over one pass (sample-major: eight lanes per sample), the lanes that run
    // on each sample where some wait for their strum, and every lane's output
    // summed over the groups.
    alignas(32) std::array<float, kGroups * kChunk * kLanes> laneKeep {}, laneCross {}, laneFeed {}, laneGain {};
    alignas(32) std::array<int32_t, kGroups * kChunk * kLanes> laneRun {};
    alignas(32) std::array<float, kChunk * kLanes> productLeft {}, productRight {};

    float sampleRate = 48000.0f;
    std::array<Voice, kVoices> voices {};
    uint64_t serialCounter = 0;
    AdaaTanh driveLeft, driveRight;
};
} // namespace kv::dsp
