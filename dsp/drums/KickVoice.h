#pragma once

#include "dsp/EngineShared.h"
#include "dsp/blocks/Filters.h"
#include "dsp/blocks/Rng.h"
#include "dsp/blocks/Saturation.h"
#include "dsp/blocks/StealFade.h"
#include "dsp/sequencer/Events.h"

namespace kv::dsp
{
// One kick: a sine swept down from tune + bend to tune, optionally shaped and
// driven, with a click of a short sine burst and band-passed noise.
class KickVoice
{
public:
    // Audio thread. Parameters are taken from the snapshot now and held for the hit.
    void start(const Hit& hit, const Snapshot& s, float sampleRate, uint32_t noiseSeed) noexcept;

    // Adds n samples into out and the amplitude envelope into env.
    void render(float* out, float* env, int n) noexcept;

    void beginStealFade() noexcept { fade.begin(sampleRate); }
    void stop() noexcept { active = false; }
    bool isActive() const noexcept { return active; }

private:
    // At or below this the click is off: it neither sounds nor keeps the voice alive.
    static constexpr float kClickOff = 0.001f;
    static constexpr float kToneBurstSeconds = 0.0012f;

    bool active = false;
    float sampleRate = 48000.0f;
    double phase = 0.0;
    float baseHz = 48.0f;
    float bendSemitones = 0.0f;
    float pitchMul = 0.0f;
    float pitchEnv = 1.0f;
    float amplitude = 1.0f;
    float amplitudeMul = 0.0f;
    float attack = 0.0f;
    float attackStep = 1.0f;
    float clickLevel = 0.0f;
    float noiseEnv = 1.0f;
    float noiseMul = 0.0f;
    float tonePhase = 0.0f;
    float toneHz = 0.0f;
    float toneCounter = 0.0f;
    float shapeGain = 1.0f;
    float shapeMakeUp = 1.0f;
    DriveLaw drive;
    float velocityGain = 1.0f;
    bool shapeOn = false;
    OnePole noiseLow, noiseHigh;
    float noiseLowG = 0.0f;
    float noiseHighG = 0.0f;
    AdaaTanh shapeSat, driveSat;
    Rng noise;
    StealFade fade;
};
} // namespace kv::dsp
