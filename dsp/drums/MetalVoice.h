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
// One HAT or OPEN hit: six band-limited squares at inharmonic ratios (summed,
// or multiplied in pairs), stereo noise, a resonant band-pass into a
// high-pass, an envelope, and for RIDE four decaying sine partials.
class MetalVoice
{
public:
    enum HatModel
    {
        kHat808 = 0,
        kHat909,
        kHatMetal,
        kHatNoise
    };
    enum OpenModel
    {
        kOpenOpen = 0,
        kOpenRide,
        kOpenCrash,
        kOpenShaker
    };

    // Audio thread. Reads the hat_ or open_ parameters and draws six
    // oscillator phases and two noise seeds from rng, in that order.
    void start(const Hit& hit, const Snapshot& s, float sampleRate, Rng& rng, bool open) noexcept;

    // Adds n stereo samples; nothing when inactive.
    void render(float* left, float* right, int n) noexcept;

    void beginStealFade() noexcept { fade.begin(sampleRate); }
    // Fades to silence over `seconds` from wherever the voice is.
    void beginFade(float seconds) noexcept { fade.begin(sampleRate, seconds); }
    void stop() noexcept { active = false; }
    bool isActive() const noexcept { return active; }

private:
    template <bool Oscillators, bool RingMod, bool Partials>
    void renderWith(float* left, float* right, int n) noexcept;

    bool active = false;
    float sampleRate = 48000.0f;
    int model = 0;
    bool ringMod = false;
    bool partials = false;

    std::array<float, 6> phase {};
    std::array<float, 6> increment {};
    float amplitude = 1.0f;
    float amplitudeMul = 0.0f;
    float attack = 0.0f;
    float attackStep = 1.0f;
    float velocityGain = 1.0f;
    float noiseLevel = 0.0f;
    float width = 0.0f;
    float oscLevel = 1.0f;
    // The squares' mix for each of their 64 sign patterns, when none is
    // near an edge (bit k set: square k at +1).
    std::array<float, 64> squareMixes {};

    std::array<Svf, 2> first {}; // left, right
    std::array<Svf, 2> second {};
    float firstG = 0.0f;
    float firstK = 1.0f;
    float secondG = 0.0f;

    // RIDE's partials: each a unit phasor (cos, sin of 2 pi phase) turned by
    // its fixed step every sample, in double so it stays on the circle for
    // minutes; it gives sin(2 pi phase) without a sine per sample.
    std::array<double, 4> partialCos {};
    std::array<double, 4> partialSin {};
    std::array<double, 4> stepCos {};
    std::array<double, 4> stepSin {};
    std::array<float, 4> partialAmp {};
    std::array<float, 4> partialMul {};

    DriveLaw drive;
    std::array<AdaaTanh, 2> saturation {};
    std::array<Rng, 2> noise { Rng { 1 }, Rng { 1 } };
    StealFade fade;
};
} // namespace kv::dsp
