/*
 * Synthesises one kick hit as a sine body with a falling pitch plus a short click of tone and
 * filtered noise. Starting a hit turns the block's parameters into per-sample steps and
 * multipliers and restarts all running state, so later knob changes don't reach a sounding hit.
 * Rendering shapes the body, applies attack and decay, adds the click, drives the sum and mixes it
 * into the output until the voice ends itself.
 */
#include "dsp/KickVoice.h"

#include "dsp/SnapshotValues.h"
#include "dsp/blocks/Coefficients.h"
#include "dsp/blocks/Dispatch.h"
#include "dsp/blocks/FastMath.h"

#include <cmath>

namespace kv::dsp
{
namespace
{
constexpr float kAttackSeconds = 0.0004f; // long enough to hide the phase-0 start, short enough to keep the punch
constexpr float kClickGain = 0.55f;
constexpr float kNoiseGain = 1.4f;
constexpr float kEndLevel = 1e-4f;
// 2 pi as a float, widened: the body's phase is advanced and read in double.
constexpr double kTwoPi = static_cast<double>(6.2831855f);

float noiseEdgeGain(float hz, float sampleRate) noexcept
{
    return OnePole::gain(prewarp(hz, sampleRate, 1.0f, 0.49f));
}
} // namespace

void KickVoice::start(const Hit& hit, const Snapshot& s, float rate, uint32_t noiseSeed) noexcept
{
    sampleRate = rate;
    // Pitch is in semitones: +12 doubles the tuned frequency.
    baseHz = value(s, param::kickTune) * std::exp2(hit.pitch / 12.0f);
    bendSemitones = value(s, param::kickBend);
    // The bend falls to 1/e after the bend time: 0.05 s at 48 kHz is 2400 samples. The floor of
    // one sample prevents a division by zero.
    pitchMul = std::exp(-1.0f / std::max(rate * value(s, param::kickBtime), 1.0f));
    phase = 0.0;
    pitchEnv = 1.0f;
    amplitude = 1.0f;
    amplitudeMul = decayPerSample(value(s, param::kickDecay) * hit.lengthScale, rate);
    attack = 0.0f;
    // At 48 kHz the ramp spans 19.2 samples, so the attack reaches 1 on the 20th.
    attackStep = 1.0f / std::max(rate * kAttackSeconds, 1.0f);

    const float tone = value(s, param::kickTone);
    clickLevel = value(s, param::kickClick);
    tonePhase = 0.0f;
    toneHz = 1800.0f + 4200.0f * tone;
    toneCounter = rate * kToneBurstSeconds;
    noiseEnv = 1.0f;
    // A brighter tone gets a shorter noise burst: 0.02 s at tone 0, 0.006 s at tone 1.
    noiseMul = decayPerSample(0.006f + 0.014f * (1.0f - tone), rate);
    noiseLowG = noiseEdgeGain(700.0f + 4500.0f * tone, rate);
    noiseHighG = noiseEdgeGain(2500.0f + 11000.0f * tone, rate);
    noiseLow.reset();
    noiseHigh.reset();

    const float shape = value(s, param::kickShape);
    shapeOn = shape > 0.01f;
    shapeGain = 1.0f + 5.0f * shape;
    shapeMakeUp = 1.0f / std::tanh(shapeGain);
    drive.set(value(s, param::kickDrive));
    shapeSat.reset();
    driveSat.reset();

    velocityGain = kv::dsp::velocityGain(hit.velocity);
    noise = Rng { noiseSeed };
    fade.restart();
    active = true;
}

// Adds to both buffers, so the caller must have filled them beforehand; an inactive voice leaves
// them untouched.
KV_WIDE_DISPATCH
void KickVoice::render(float* out, float* env, int n) noexcept
{
    if (! active || n < 1)
        return;

    const float r = sampleRate;
    const float toneBurst = r * kToneBurstSeconds;
    const bool clickOn = clickLevel > kClickOff;
    for (int i = 0; i < n; ++i)
    {
        // With a bend of 24 semitones the body starts at four times its base frequency and passes
        // twice when the envelope is at one half.
        const float f = baseHz * fastExp2(bendSemitones * pitchEnv / 12.0f);
        pitchEnv *= pitchMul;

        phase += static_cast<double>(f) / r;
        // Phase counts cycles, so dropping the whole part keeps the waveform continuous.
        if (phase >= 1.0)
            phase -= std::floor(phase);
        float s = static_cast<float>(sinNearPhase(kTwoPi * phase));
        if (shapeOn)
            s = shapeSat.process(shapeGain * s) * shapeMakeUp;

        if (attack < 1.0f)
            attack = std::min(attack + attackStep, 1.0f);
        float t = attack * s * amplitude;

        // Tone and noise end separately; the block runs while either is left.
        if (clickOn && (noiseEnv > kEndLevel || toneCounter > 0.0f))
        {
            float w = 0.0f;
            if (toneCounter > 0.0f)
            {
                // The counter doubles as a linear fade, from full level at the first sample down
                // to zero.
                w = std::sin(2.0f * kPi * tonePhase) * toneCounter / toneBurst;
                tonePhase += toneHz / r;
                if (tonePhase >= 1.0f)
                    tonePhase -= 1.0f;
                toneCounter -= 1.0f;
            }
            const float white = noise.bipolar();
            // Subtracting the low-passed noise leaves the highs, and the second low-pass then caps
            // them, giving a band.
            const float highPassed = white - noiseLow.lowpass(white, noiseLowG);
            const float band = noiseHigh.lowpass(highPassed, noiseHighG);
            // The click joins after the attack and body decay, so neither softens it.
            t += kClickGain * clickLevel * (kNoiseGain * noiseEnv * band + w);
            noiseEnv *= noiseMul;
        }

        if (drive.on)
            t = drive.process(t, driveSat);

        if (! fade.tick())
        {
            active = false;
            return;
        }
        const float gain = velocityGain * fade.gain;
        out[i] += t * gain;
        // Follows the body's level only, without click, shaping or drive.
        env[i] += attack * amplitude * gain;
        amplitude *= amplitudeMul;

        // A click at or below its off level no longer holds the voice: it ends
        // with its body, so the engine can go idle after a clickless kick.
        const bool clickDone = ! clickOn || (noiseEnv < kEndLevel && toneCounter <= 0.0f);
        // Velocity is not part of this level, so a soft hit lasts as long as a hard one.
        if (amplitude < kEndLevel && clickDone)
        {
            active = false;
            return;
        }
    }
}
} // namespace kv::dsp
