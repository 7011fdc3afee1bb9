#pragma once

#include "dsp/EngineShared.h"
#include "dsp/blocks/Filters.h"
#include "dsp/blocks/Rng.h"
#include "dsp/blocks/Saturation.h"
#include "dsp/blocks/StealFade.h"
#include "dsp/sequencer/Events.h"

#include <array>

namespace kv::dsp
{
// One PERC hit: eight small percussion models sharing an amplitude envelope, a
// pitch envelope with a bend, a noise source, drive and a random stereo place
// per hit (scatter).
class PercVoice
{
public:
    enum Model
    {
        kTom = 0,
        kConga,
        kCowbell,
        kBlip,
        kMetal,
        kZap,
        kClave,
        kNoise
    };

    // Audio thread. Reads the perc_ parameters; draws the scatter position
    // (only when scatter is on) and then the noise seed from rng.
    void start(const Hit& hit, const Snapshot& s, float sampleRate, Rng& rng) noexcept;

    // Adds n samples, placed by the voice's left and right gains.
    void render(float* left, float* right, int n) noexcept;

    void beginStealFade() noexcept { fade.begin(sampleRate); }
    void stop() noexcept { active = false; }
    bool isActive() const noexcept { return active; }
    float leftGain() const noexcept { return gainLeft; }
    float rightGain() const noexcept { return gainRight; }

private:
    static constexpr int kChunk = 64;

    // One chunk's per-sample values: the noise, the envelopes before each
    // sample's step (SIDE: the noise level of TOM, CONGA and COWBELL, BLIP's
    // own noise), the attack after it, the fade gains and the model's output.
    struct ChunkValues
    {
        alignas(32) float noise[kChunk];
        alignas(32) float amplitude[kChunk];
        alignas(32) float pitch[kChunk];
        alignas(32) float side[kChunk];
        alignas(32) float attack[kChunk];
        alignas(32) float fades[kChunk];
        alignas(32) float out[kChunk];
    };

    // Fills c for up to `chunk` samples and steps the envelopes, the noise and
    // the fade, calling step(i) on each; returns how many samples sound (fewer
    // where the voice ends).
    template <int M, typename Step>
    int runEnvelopes(ChunkValues& c, int chunk, Step step) noexcept;

    template <int M>
    void renderModel(float* left, float* right, int n) noexcept;

    bool active = false;
    float sampleRate = 48000.0f;
    int model = kTom;
    float velocityGain = 1.0f;
    float gainLeft = 1.0f;
    float gainRight = 1.0f;

    double carrier = 0.0;
    double modulator = 0.0;
    float baseHz = 100.0f;
    float bend = 0.0f;
    float pitchEnv = 1.0f;
    float pitchMul = 1.0f;
    float amplitude = 1.0f;
    float amplitudeMul = 0.0f;
    float noiseEnv = 1.0f;
    float noiseMul = 0.0f;
    float attack = 0.0f;
    float attackStep = 1.0f;
    float noiseAmount = 0.0f;
    float tone = 0.0f;
    float fmDepth = 0.0f;
    float blipNoise = 1.0f; // BLIP's own fast-falling noise level
    float shapeDrive = 1.0f; // TOM and CONGA: soft clip input gain and its normalisation
    float shapeNorm = 1.0f;

    std::array<float, 4> partialPhase {};
    std::array<float, 4> partialStep {}; // frequency / rate
    std::array<float, 4> partialAmp {};
    std::array<float, 4> partialMul {};

    std::array<float, 2> squarePhase {};
    std::array<float, 2> squareStep {};

    Svf resonant;
    Svf noiseLow;
    float resonantG = 0.0f;
    float resonantK = 1.0f;
    float noiseLowG = 0.0f;
    float impulse = 0.0f;
    float lastNoiseHz = -1.0f; // NOISE: the corner resonantG was computed for

    DriveLaw drive;
    AdaaTanh saturation;
    Rng noise;
    StealFade fade;
};
} // namespace kv::dsp
