#include "dsp/drums/KickVoice.h"

#include "dsp/SnapshotValues.h"
#include "dsp/blocks/Coefficients.h"
#include "dsp/blocks/Dispatch.h"
#include "dsp/blocks/FastMath.h"

#include <algorithm>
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
    baseHz = value(s, param::kickTune) * std::exp2(hit.pitch / 12.0f);
    bendSemitones = value(s, param::kickBend);
    pitchMul = std::exp(-1.0f / std::max(rate * value(s, param::kickBtime), 1.0f));
    phase = 0.0;
    pitchEnv = 1.0f;
    amplitude = 1.0f;
    amplitudeMul = decayPerSample(value(s, param::kickDecay) * hit.lengthScale, rate);
    attack = 0.0f;
    attackStep = 1.0f / std::max(rate * kAttackSeconds, 1.0f);

    const float tone = value(s, param::kickTone);
    clickLevel = value(s, param::kickClick);
    tonePhase = 0.0f;
    toneHz = 1800.0f + 4200.0f * tone;
    toneCounter = rate * kToneBurstSeconds;
    noiseEnv = 1.0f;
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

KV_WIDE_DISPATCH
void KickVoice::render(float* out, float* env, int n) noexcept
{
    // In chunks, each in passes: first the click, then the envelopes and the
    // end of the voice, a sample at a time (cheap recurrences), then the sweep
    // and the body's phase, then what waits on nothing but its own sample (the
    // sine two at a time, the shaper and the drive, whose inputs never depend
    // on their outputs). Every sample gets the operations of a sample-by-sample
    // loop in the same order, so chunks and host blocks of any size give the
    // same bits.
    constexpr int kChunk = 64;
    const float r = sampleRate;
    const float toneBurst = r * kToneBurstSeconds;
    const bool clickOn = clickLevel > kClickOff;
    for (int done = 0; active && done < n; done += kChunk)
    {
        const int chunk = std::min(kChunk, n - done);
        float sweep[kChunk], attacks[kChunk], amplitudes[kChunk], gains[kChunk], clicks[kChunk], t[kChunk];
        double phases[kChunk];

        // The click first, on its own recurrences, while either part still
        // sounds; it never depends on the body. Samples past the voice's end
        // are let go (a start sets the click up afresh).
        int clicked = 0;  // the click sounds on samples [0, clicked)
        int doneFrom = 0; // from this sample on the click no longer holds the voice
        if (clickOn)
        {
            float noiseLevel = noiseEnv, counter = toneCounter, toneAt = tonePhase;
            OnePole low = noiseLow, high = noiseHigh;
            Rng rng = noise;
            for (; clicked < chunk && (noiseLevel > kEndLevel || counter > 0.0f); ++clicked)
            {
                float w = 0.0f;
                if (counter > 0.0f)
                {
                    w = std::sin(2.0f * kPi * toneAt) * counter / toneBurst;
                    toneAt += toneHz / r;
                    if (toneAt >= 1.0f)
                        toneAt -= 1.0f;
                    counter -= 1.0f;
                }
                const float white = rng.bipolar();
                const float highPassed = white - low.lowpass(white, noiseLowG);
                const float band = high.lowpass(highPassed, noiseHighG);
                clicks[clicked] = kClickGain * clickLevel * (kNoiseGain * noiseLevel * band + w);
                noiseLevel *= noiseMul;
            }
            noiseEnv = noiseLevel;
            toneCounter = counter;
            tonePhase = toneAt;
            noiseLow = low;
            noiseHigh = high;
            noise = rng;
            // The click holds the voice while it runs. Once it has stopped its
            // state stays put: it lets the voice go from its last sample on,
            // except a noise envelope stopped exactly at the end level, which
            // is neither running nor done and holds the voice for good.
            const bool over = noiseEnv < kEndLevel && toneCounter <= 0.0f;
            doneFrom = over ? std::max(clicked - 1, 0) : chunk;
        }

        // Then the body's envelopes and the end of the voice.
        int m = chunk; // samples this chunk writes
        float bend = pitchEnv, ramp = attack, level = amplitude;
        StealFade steal = fade;
        auto sweepAndAttack = [&](int i)
        {
            sweep[i] = bendSemitones * bend / 12.0f;
            bend *= pitchMul;
            if (ramp < 1.0f)
                ramp = std::min(ramp + attackStep, 1.0f);
            attacks[i] = ramp;
        };
        if (! steal.fading)
        {
            // No fade: the gain holds, and as the level only falls (its step
            // is at most 1) the voice can end in this chunk only if the level
            // is below the end by the chunk's end. Its states past the end are
            // never read again (a start sets them afresh).
            for (int i = 0; i < chunk; ++i)
            {
                sweepAndAttack(i);
                amplitudes[i] = level;
                level *= amplitudeMul;
            }
            std::fill_n(gains, chunk, velocityGain * steal.gain);
            for (int i = doneFrom; level < kEndLevel && i < chunk; ++i)
            {
                const float after = i + 1 < chunk ? amplitudes[i + 1] : level;
                if (after < kEndLevel)
                {
                    active = false;
                    m = i + 1;
                    break;
                }
            }
        }
        else
        {
            for (int i = 0; i < chunk; ++i)
            {
                sweepAndAttack(i);
                if (! steal.tick())
                {
                    active = false;
                    m = i;
                    break;
                }
                gains[i] = velocityGain * steal.gain;
                amplitudes[i] = level;
                level *= amplitudeMul;
                // A click at or below its off level no longer holds the voice: it
                // ends with its body, so the engine can go idle after a clickless
                // kick.
                if (level < kEndLevel && i >= doneFrom)
                {
                    active = false;
                    m = i + 1;
                    break;
                }
            }
        }
        pitchEnv = bend;
        attack = ramp;
        amplitude = level;
        fade = steal;
        clicked = std::min(clicked, m);

        // The sweep dies away for good: below 1e-8 octaves 2^x rounds to 1 in
        // float, so from there on the body sits exactly on its base.
        int swept = m;
        while (swept > 0 && std::abs(sweep[swept - 1]) < 1e-8f)
            --swept;
        float hz[kChunk];
        int i = 0;
        for (; i + 3 < swept; i += 4)
        {
            const lanes::D4 power = fastExp2(__builtin_convertvector(lanes::load(sweep + i), lanes::D4));
            lanes::store(hz + i, baseHz * __builtin_convertvector(power, lanes::F4));
        }
        for (; i + 1 < swept; i += 2)
        {
            const lanes::D2 power = fastExp2(lanes::D2 { sweep[i], sweep[i + 1] });
            hz[i] = baseHz * static_cast<float>(power[0]);
            hz[i + 1] = baseHz * static_cast<float>(power[1]);
        }
        if (i < swept)
            hz[i] = baseHz * fastExp2(sweep[i]);
        std::fill(hz + swept, hz + m, baseHz);
        // The steps first (the divisions run side by side), then the phase,
        // the only recurrence.
        const double rate = r;
        for (i = 0; i < m; ++i)
            phases[i] = static_cast<double>(hz[i]) / rate;
        double ph = phase;
        for (i = 0; i < m; ++i)
        {
            ph += phases[i];
            if (ph >= 1.0)
                ph -= std::floor(ph);
            phases[i] = kTwoPi * ph;
        }
        phase = ph;

        for (i = 0; i + 3 < m; i += 4)
            lanes::store(t + i, __builtin_convertvector(sinNearPhase(lanes::D4 { phases[i], phases[i + 1], phases[i + 2], phases[i + 3] }), lanes::F4));
        for (; i + 1 < m; i += 2)
        {
            const lanes::D2 body = sinNearPhase(lanes::D2 { phases[i], phases[i + 1] });
            t[i] = static_cast<float>(body[0]);
            t[i + 1] = static_cast<float>(body[1]);
        }
        if (i < m)
            t[i] = static_cast<float>(sinNearPhase(phases[i]));
        if (shapeOn)
            shapeSat.processRun(t, m, shapeGain, shapeMakeUp);
        for (i = 0; i < m; ++i)
            t[i] = attacks[i] * t[i] * amplitudes[i];
        for (i = 0; i < clicked; ++i)
            t[i] += clicks[i];
        if (drive.on)
            driveSat.processRun(t, m, drive.gain, drive.makeUp);

        float* o = out + done;
        float* e = env + done;
        for (i = 0; i < m; ++i)
        {
            o[i] += t[i] * gains[i];
            e[i] += attacks[i] * amplitudes[i] * gains[i];
        }
    }
}
} // namespace kv::dsp
