#pragma once

#include "dsp/EngineShared.h"
#include "dsp/blocks/Filters.h"
#include "dsp/blocks/Rng.h"
#include "dsp/synths/Oversampler.h"

namespace kv::dsp
{
// The SIGNAL track: a monophonic two-operator FM voice for blips, bells and
// leads. A sine modulator with self-feedback drives a sine carrier; the index
// has its own decaying envelope; the carrier can be folded and mixed with
// noise, then filtered (low, band or high pass); an ADSR level and a decaying
// pitch envelope finish it. Tied notes glide. Renders at twice the output rate
// in high quality. Audio thread except prepare.
class SignalTrack
{
public:
    static constexpr uint32_t kNoiseSeed = 5005; // fixed: a zero seed would leave the noise silent

    // Message thread, audio held off: rates, work buffer, every state cleared
    // except the noise generator, which runs on across prepares and resets.
    void prepare(double sampleRate, int maxBlock, bool highQuality);

    // note: MIDI note number; legato: the note continues the sounding one and
    // only moves the glide target.
    void noteOn(int note, float velocity, bool legato) noexcept;
    void noteOff() noexcept { gate = false; } // the release starts inside the render
    void reset() noexcept;                    // silent at once

    // Adds n output samples into both buffers; nothing when inactive.
    void render(float* left, float* right, int n, const Snapshot& s) noexcept;

    enum Stage : int
    {
        attackStage = 0,
        decayStage = 1, // decay, then sustain
        releaseStage = 2
    };

    bool isActive() const noexcept { return active; }
    // After the voice ended, its decimator rings for a few samples more; an
    // event the engine dispatches ends that.
    bool isRinging() const noexcept { return over.isRinging(); }
    void cutRing() noexcept { over.cutRing(); }
    bool isGated() const noexcept { return gate; }
    float currentPitch() const noexcept { return current; }
    float level() const noexcept { return envelope; }
    int stage() const noexcept { return envelopeStage; }
    float modulationEnvelope() const noexcept { return modEnv; }
    float pitchEnvelope() const noexcept { return pitchEnv; }
    int oversampling() const noexcept { return over.getFactor(); }

    struct ChunkSettings; // the knobs as per-sample coefficients of one chunk

private:
    void renderChunk(int n, const Snapshot& s, float lengthScale) noexcept;

    template <int Mode, bool Fold, bool Noise>
    void renderOversampled(float* out, int count, const ChunkSettings& st) noexcept;

    float rate = 48000.0f; // oversampled

    bool active = false;
    bool gate = false;
    float current = 69.0f; // MIDI note, glides towards target
    float target = 69.0f;
    float velocity = 0.0f;

    double carrierPhase = 0.0;
    double modulatorPhase = 0.0;
    float previousModulator = 0.0f; // the feedback memory

    float modEnv = 0.0f;
    float pitchEnv = 0.0f;
    float envelope = 0.0f;
    int envelopeStage = attackStage;

    Svf filter;
    Rng noise { kNoiseSeed };
    Oversampler over;
};
} // namespace kv::dsp
