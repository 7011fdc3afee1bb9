#pragma once

#include "dsp/EngineShared.h"
#include "dsp/blocks/Coefficients.h"
#include "dsp/blocks/Filters.h"
#include "dsp/blocks/Saturation.h"
#include "dsp/synths/BassFilter.h"
#include "dsp/synths/Oversampler.h"

#include <array>

namespace kv::dsp
{
// The BASS track: a monophonic acid bass. A PolyBLEP saw/pulse with an optional
// detuned saw and sub-octave square, one of three filters with a decaying
// envelope and an accent envelope that builds over consecutive accents, glide
// on tied notes, an amplitude envelope, drive and a DC blocker. Renders at
// twice the output rate in high quality. Audio thread except prepare.
class BassTrack
{
public:
    // Message thread, audio held off: rates, work buffer, every state cleared.
    void prepare(double sampleRate, int maxBlock, bool highQuality);

    // note: MIDI note number; legato: the note continues the sounding one and
    // only moves the glide target.
    void noteOn(int note, float velocity, bool legato) noexcept;
    void noteOff() noexcept { gate = false; } // the note releases
    void reset() noexcept;                    // silent at once

    // Adds n output samples into both buffers; nothing when inactive.
    void render(float* left, float* right, int n, const Snapshot& s) noexcept;

    bool isActive() const noexcept { return active; }
    // After the voice ended, its decimator rings for a few samples more; an
    // event the engine dispatches ends that.
    bool isRinging() const noexcept { return over.isRinging(); }
    void cutRing() noexcept { over.cutRing(); }
    bool isGated() const noexcept { return gate; }
    float currentPitch() const noexcept { return current; }
    float filterEnvelope() const noexcept { return filterEnv; }
    float amplitudeEnvelope() const noexcept { return amplitude; }
    float accentEnvelope() const noexcept { return accentEnv; }
    int oversampling() const noexcept { return over.getFactor(); }

    struct ChunkSettings; // the knobs as per-sample coefficients of one chunk

private:
    // Renders one chunk of n output samples (n at most the chunk capacity) into
    // the work buffer, at the output rate once it returns.
    void renderInternal(int n, const Snapshot& s, float lengthScale) noexcept;

    template <BassFilterType Type, bool Detune, bool Sub, bool Drive>
    void renderOversampled(float* out, int count, const ChunkSettings& st) noexcept;

    // Per-sample control values of one stretch of the oversampled loop: the
    // increments and phases of the three oscillators, the cutoff, the amplitude.
    static constexpr int kLane = BassFilterTerms::kLength;
    std::array<float, kLane> laneDt {}, laneDt2 {}, laneCutoff {}, laneAmp {};
    std::array<float, kLane> lanePhase {}, lanePhase2 {}, lanePhase3 {};
    BassFilterTerms laneTerms;

    float rate = 48000.0f; // oversampled

    // The set-up's library calls, made again only when their knob moves.
    KeptCoefficient glideCoefficient, filterDecayCoefficient, amplitudeDecayCoefficient, driveMakeUp, detuneRatio,
        lengthScaleOf;

    // Fixed by the rate, taken in prepare.
    float releaseDecay = 0.0f, accentDecay = 0.0f, feedbackHighpassGain = 0.0f, dcGain = 0.0f;
    float velocityLevel = 0.0f; // velocity^1.3, taken at the note

    bool active = false;
    bool gate = false;
    float current = 36.0f; // MIDI note, glides towards target
    float target = 36.0f;
    float velocity = 0.0f;
    float accent = 0.0f;   // how far above 0.7 the velocity is, 0..1

    double mainPhase = 0.0;
    double detunePhase = 0.0;
    double subPhase = 0.0;

    float filterEnv = 0.0f;
    float amplitude = 0.0f;
    float accentEnv = 0.0f; // sums consecutive accents, up to 1.6
    float attackRamp = 0.0f;

    BassFilter filter;
    OnePole dcBlocker;
    AdaaTanh drive;
    Oversampler over;
};
} // namespace kv::dsp
