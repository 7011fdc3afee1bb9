// The PERC track's models: pitches and sweeps, bends and the stereo scatter.

#include "DrumRig.h"
#include "dsp/SignalTools.h"
#include "dsp/drums/PercTrack.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kv::dsp
{
namespace
{
using Rig = test::DrumRig<PercTrack>;

constexpr double kRate = 48000.0;

// Frequency from the rising zero crossings in [from, to), interpolated
// between samples; `maxCycles` limits it to the first few cycles.
double crossingHz(const std::vector<float>& x, size_t from, size_t to, int maxCycles = 1 << 30)
{
    double first = -1.0, last = -1.0;
    int cycles = -1;
    for (size_t i = from + 1; i < to && cycles < maxCycles; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = double(i - 1) + double(x[i - 1]) / double(x[i - 1] - x[i]);
            if (first < 0.0)
                first = t;
            last = t;
            ++cycles;
        }
    return cycles > 0 ? cycles * kRate / (last - first) : 0.0;
}

Rig percWith(int model, float tune, float bend, float tone)
{
    Rig rig(kRate);
    rig.set(param::percModel, static_cast<float>(model)).set(param::percTune, tune).set(param::percBend, bend);
    rig.set(param::percTone, tone).set(param::percNoise, 0.0f);
    rig.hit();
    rig.render(24000);
    return rig;
}

TEST(Perc, ModelPitchesAndSweeps)
{
    // Early: the first three cycles; late: 250 to 350 ms, after the sweep.
    struct Case
    {
        int model;
        float tune, bend, tone;
        double earlyLow, earlyHigh; // Hz
        double lateHz;
    };
    const Case cases[] = {
        { PercVoice::kTom, 0, 0, 0.5f, 104.5, 105.5, 105.0 },
        { PercVoice::kTom, 12, 0, 0.5f, 209, 211, 210.0 },
        { PercVoice::kTom, 0, 12, 0.5f, 170, 210, 105.0 },   // falls from an octave up
        { PercVoice::kTom, 0, -12, 0.5f, 52.5, 90, 105.0 },  // rises into pitch
        { PercVoice::kConga, 0, 12, 0.5f, 212, 250, 210.0 }, // a quarter of the bend
        { PercVoice::kConga, 0, -12, 0.5f, 176, 208, 210.0 },
        { PercVoice::kBlip, 0, 12, 0.0f, 600, 1040, 520.0 },
        { PercVoice::kBlip, 0, -12, 0.0f, 260, 500, 520.0 },
        { PercVoice::kZap, 0, 12, 0.0f, 600, 760, 95.0 },   // two octaves plus the bend above
        { PercVoice::kZap, 0, -12, 0.0f, 600, 760, 95.0 },  // the bend's size, not its sign
        { PercVoice::kClave, 0, 0, 0.5f, 2440, 2460, 0.0 },  // the ring ends before 250 ms
        { PercVoice::kClave, -12, 0, 0.5f, 1220, 1230, 0.0 },
    };
    for (const Case& c : cases)
    {
        const Rig rig = percWith(c.model, c.tune, c.bend, c.tone);
        const double early = crossingHz(rig.left, 0, 6000, 3);
        EXPECT_GE(early, c.earlyLow) << "model " << c.model << " bend " << c.bend;
        EXPECT_LE(early, c.earlyHigh) << "model " << c.model << " bend " << c.bend;
        if (c.lateHz > 0.0)
        {
            EXPECT_NEAR(crossingHz(rig.left, 12000, 16800), c.lateHz, c.lateHz * 0.003) << "model " << c.model;
        }
    }
    // ZAP reads only the size of the bend.
    EXPECT_EQ(percWith(PercVoice::kZap, 0, 12, 0.3f).left, percWith(PercVoice::kZap, 0, -12, 0.3f).left);
}

TEST(Perc, CowbellAndMetalSoundTheirPartials)
{
    struct Case
    {
        int model;
        std::vector<double> hz;
    };
    const Case cases[] = {
        { PercVoice::kCowbell, { 540.0, 540.0 * 1.4815 } },
        { PercVoice::kMetal, { 310.0, 310.0 * 2.756, 310.0 * 5.404, 310.0 * 8.933 } },
    };
    for (const Case& c : cases)
    {
        Rig rig(kRate);
        rig.set(param::percModel, static_cast<float>(c.model)).set(param::percBend, 0.0f);
        rig.set(param::percNoise, 0.0f).set(param::percDecay, 2.0f);
        rig.hit();
        rig.render(4800);
        for (const double hz : c.hz)
        {
            const double on = test::magnitudeAt(rig.left, hz, kRate, 0, 4800);
            for (const double off : { hz * 0.9, hz * 1.1 })
                EXPECT_GT(on, 10.0 * test::magnitudeAt(rig.left, off, kRate, 0, 4800))
                    << "model " << c.model << " at " << hz << " against " << off;
        }
    }
}

TEST(Perc, ScatterPlacesEachHitFromTheTrackGenerator)
{
    // Scatter off: centred, exactly equal sides, one draw (the noise seed).
    Rig centre(kRate);
    centre.hit();
    centre.render(4000);
    EXPECT_EQ(centre.left, centre.right);
    EXPECT_EQ(centre.track.voice(0).leftGain(), 1.0f);
    EXPECT_EQ(centre.track.voice(0).rightGain(), 1.0f);
    EXPECT_EQ(centre.track.seedGenerator().state, 0x3f65649eu);

    // Full scatter: the first draw of 4004 is -0.5047, left of centre at
    // constant power; the seed is the second draw.
    Rig placed(kRate);
    placed.set(param::percScatter, 1.0f);
    placed.hit();
    placed.render(4000);
    EXPECT_NEAR(placed.track.voice(0).leftGain(), 1.30856, 1e-4);
    EXPECT_NEAR(placed.track.voice(0).rightGain(), 0.53635, 1e-4);
    EXPECT_EQ(placed.track.seedGenerator().state, 0xed2b41c5u);
    for (size_t i = 0; i < 4000; i += 97)
        EXPECT_NEAR(placed.right[i], placed.left[i] * (0.53635f / 1.30856f), 1e-5f);
}
} // namespace
} // namespace kv::dsp
