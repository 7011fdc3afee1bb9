// The BASS synth: glide and ties, accents, waveforms, the ladder's resonance,
// the ladders against their formulas, its life cycle, and high quality
// against normal quality.

#include "SynthRig.h"
#include "dsp/synths/BassTrack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kv::dsp
{
namespace
{
using Rig = test::MonoSynthRig<BassTrack>;

TEST(Bass, TiedNoteGlidesWithTheGlideTimeConstantAndLeavesTheEnvelopesAlone)
{
    for (const bool hq : { false, true })
    {
        Rig r(hq);
        r.set(param::bassGlide, 0.1f);
        r.track.noteOn(36, 0.5f, false);
        r.render(2400);
        const float filterEnv = r.track.filterEnvelope();
        const float amplitude = r.track.amplitudeEnvelope();

        r.track.noteOn(48, 0.5f, true);
        EXPECT_EQ(r.track.currentPitch(), 36.0f);
        EXPECT_EQ(r.track.filterEnvelope(), filterEnv);
        EXPECT_EQ(r.track.amplitudeEnvelope(), amplitude);

        // After one time constant (0.1 s) a fraction 1/e of the interval is left.
        r.render(4800);
        EXPECT_NEAR((r.track.currentPitch() - 48.0f) / (36.0f - 48.0f), std::exp(-1.0f), 0.005f) << hq;
        EXPECT_LT(r.track.filterEnvelope(), filterEnv);
    }
}

TEST(Bass, AKnobMovedDuringANoteTakesHoldAtOnce)
{
    // The coefficients from these knobs are kept from block to block while
    // the knob stands still; a move must reach the very next block.
    Rig r(true);
    r.set(param::bassGlide, 0.1f);
    r.set(param::bassDecay, 0.4f);
    r.track.noteOn(36, 0.5f, false);
    r.render(480);
    r.track.noteOn(48, 0.5f, true);
    r.render(480);
    r.set(param::bassGlide, 0.02f);
    r.set(param::bassDecay, 0.1f);
    const float interval = r.track.currentPitch() - 48.0f;
    const float filterEnv = r.track.filterEnvelope();
    r.render(960); // 0.02 s
    EXPECT_NEAR((r.track.currentPitch() - 48.0f) / interval, std::exp(-1.0f), 0.005f);
    // The filter envelope falls 60 dB in the decay time: 0.02 s of 0.1 s is 12 dB.
    EXPECT_NEAR(r.track.filterEnvelope() / filterEnv, std::pow(10.0f, -0.6f), 0.005f);
}

TEST(Bass, UntiedNoteJumpsAndRestartsTheFilterEnvelopeFromTheSoundingLevel)
{
    struct Case
    {
        bool legato;
        bool released; // the first note's gate is off when the second comes
    };
    // A tie needs a held note: a legato note after the release starts afresh.
    for (const Case c : { Case { false, false }, Case { true, true } })
    {
        Rig r;
        r.track.noteOn(36, 0.5f, false);
        r.render(4800);
        if (c.released)
        {
            r.track.noteOff();
            r.render(48);
        }
        const float amplitude = r.track.amplitudeEnvelope();
        ASSERT_GT(amplitude, 0.01f);
        r.track.noteOn(43, 0.5f, c.legato);
        EXPECT_EQ(r.track.currentPitch(), 43.0f);
        EXPECT_EQ(r.track.filterEnvelope(), 1.0f);
        EXPECT_EQ(r.track.amplitudeEnvelope(), amplitude) << "the attack rises from where the level is";
        r.render(8);
        EXPECT_GE(r.track.amplitudeEnvelope(), amplitude);
    }
}

TEST(Bass, ConsecutiveAccentsBuildUpToTheCeiling)
{
    Rig r;
    r.track.noteOn(36, 1.0f, false);
    EXPECT_EQ(r.track.accentEnvelope(), 1.0f);
    r.render(1);
    r.track.noteOn(38, 1.0f, false);
    EXPECT_EQ(r.track.accentEnvelope(), 1.6f);
    r.render(24000); // 0.5 s: -60 dB per 0.35 s
    const float decayed = r.track.accentEnvelope();
    EXPECT_NEAR(decayed, 1.6f * std::pow(10.0f, -3.0f * 0.5f / 0.35f), 1e-4f);
    r.track.noteOn(40, 0.5f, false); // no accent below velocity 0.7
    EXPECT_EQ(r.track.accentEnvelope(), decayed);
    r.track.noteOn(40, 0.85f, false); // half an accent
    EXPECT_FLOAT_EQ(r.track.accentEnvelope(), decayed + 0.5f);
}

TEST(Bass, SquarePulseHasOnlyOddHarmonicsSawHasAll)
{
    struct Case
    {
        float wave;
        float pulse;
        bool evenHarmonics;
    };
    for (const Case c : { Case { 0.0f, 0.5f, true }, Case { 0.5f, 0.5f, false }, Case { 1.0f, 0.5f, false } })
    {
        Rig r;
        // A filter wide open and no drive, so the oscillator shows through.
        r.set(param::bassWave, c.wave);
        r.set(param::bassPulse, c.pulse);
        r.set(param::bassFilter, 1.0f);
        r.set(param::bassReso, 0.0f);
        r.set(param::bassCutoff, 12000.0f);
        r.set(param::bassEnv, 0.0f);
        r.set(param::bassKtrk, 0.0f);
        r.set(param::bassDrive, 0.0f);
        r.set(param::bassAmp, 5.0f);
        r.track.noteOn(45, 0.5f, false); // 110 Hz
        r.render(36000);
        for (const int h : { 2, 4 })
        {
            const double db = test::harmonicDb(r.out, 110.0, h, 48000.0, 4800, 28800);
            if (c.evenHarmonics)
                EXPECT_GT(db, -15.0) << "wave " << c.wave << " harmonic " << h;
            else
                EXPECT_LT(db, -50.0) << "wave " << c.wave << " harmonic " << h;
        }
        EXPECT_GT(test::harmonicDb(r.out, 110.0, 3, 48000.0, 4800, 28800), -15.0) << c.wave;
    }
}

// Impulse into the filter alone at fc = 1 kHz, then silence: how it rings.
struct Ringing
{
    double lateRms = 0.0; // over the last quarter second of one second
    double peak = 0.0;
    double hz = 0.0;      // from the late zero crossings
};

Ringing ring(int type, double rate)
{
    const float R = static_cast<float>(rate);
    const float g = std::tan(3.14159265f * 1000.0f / R);
    const BassFilterSettings st = BassFilterSettings::of(static_cast<BassFilterType>(type), 1.0f,
                                                         OnePole::gain(std::tan(3.14159265f * 180.0f / R)));
    BassFilter f;
    const int n = static_cast<int>(rate);
    std::vector<float> y(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        const float x = i == 0 ? 1.0f : 0.0f;
        y[static_cast<size_t>(i)] = type == 0 ? f.process<BassFilterType::Acid>(x, g, st)
                                              : f.process<BassFilterType::Ladder>(x, g, st);
    }
    Ringing out;
    out.lateRms = test::rms(y, static_cast<size_t>(n * 3 / 4));
    out.peak = test::peak(y);
    int crossings = 0;
    for (size_t i = static_cast<size_t>(n / 2) + 1; i < y.size(); ++i)
        crossings += (y[i - 1] < 0.0f) != (y[i] < 0.0f) ? 1 : 0;
    out.hz = crossings / 2.0 / 0.5;
    return out;
}

TEST(Bass, LadderAtFullResonanceSelfOscillatesAtItsCutoffAcidDoesNot)
{
    for (const double rate : { 48000.0, 96000.0 })
    {
        const Ringing ladder = ring(1, rate);
        EXPECT_GT(ladder.lateRms, 0.02) << rate; // sustained: it settles where the clip holds it
        EXPECT_NEAR(ladder.hz, 1000.0, 50.0) << rate;
        EXPECT_LT(ladder.peak, 2.0) << rate;

        const Ringing acid = ring(0, rate);
        EXPECT_LT(acid.lateRms, 1e-6) << rate;
    }
}

TEST(Bass, FilterRunGivesTheBitsOfOneSampleAtATime)
{
    // The bass filters a stretch at a time from terms taken four samples at
    // once; that must be the per-sample filter exactly, with a swept cutoff
    // and an input hot enough for the clip to bite, wherever the stretches
    // begin.
    BassFilterSettings st;
    st.feedback = 3.9f;
    st.inputGain = 1.0f + 0.5f * st.feedback;
    st.clipDrive = 1.6f;
    st.inverseClipDrive = 1.0f / st.clipDrive;
    st.outputGain = 1.35f;
    st.roundDamping = 0.3f;
    st.feedbackHighpass = 0.006f;
    constexpr int n = 101; // not a whole number of groups of four
    std::vector<float> x(BassFilterTerms::kLength, 0.0f), g(BassFilterTerms::kLength, 0.0f), gain(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        const auto at = static_cast<size_t>(i);
        x[at] = 2.5f * std::sin(0.3f * static_cast<float>(i)) + (i % 17 == 0 ? 3.0f : 0.0f);
        g[at] = 0.01f + 0.9f * static_cast<float>(i) / n;
        gain[at] = 1.0f - 0.004f * static_cast<float>(i);
    }
    auto check = [&]<BassFilterType Type>()
    {
        BassFilter one, run;
        std::vector<float> expected(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
        {
            const auto at = static_cast<size_t>(i);
            expected[at] = one.process<Type>(x[at], g[at], st) * gain[at];
        }
        // In two stretches, cut off a group of four: the ladders carry their
        // states a sample behind across the cut.
        BassFilterTerms terms;
        std::vector<float> y(static_cast<size_t>(n));
        constexpr int cut = 37;
        for (const auto& [from, length] : { std::pair { 0, cut }, std::pair { cut, n - cut } })
        {
            terms.fill<Type>(g.data() + from, x.data() + from, length, st, run.lastGain);
            run.processRun<Type>(y.data() + from, length, terms, st, gain.data() + from);
        }
        EXPECT_EQ(y, expected) << static_cast<int>(Type);
    };
    check.operator()<BassFilterType::Acid>();
    check.operator()<BassFilterType::Ladder>();
    check.operator()<BassFilterType::Round>();
}

// The ladders as their formulas put them, one sample at a time in float32
// with nothing worked out ahead: the feedback solved for the stage-4 output
// y4 the unclipped stage input would give, the clipped input through the
// stages, the ACID high-pass following y4, and y4 as the output.
struct LadderFormulas
{
    bool acid;
    float k, Gh, drive, outputGain;
    float s[4] {};
    float h = 0.0f;

    LadderFormulas(bool isAcid, float reso, float rate)
        : acid(isAcid),
          k(isAcid ? 3.95f * reso : 4.1f * reso),
          Gh(0.0f),
          drive(isAcid ? 1.6f : 1.2f),
          outputGain(isAcid ? 1.35f : 1.1f)
    {
        const float gh = std::tan(3.14159265f * std::min(0.49f * rate, 180.0f) / rate);
        Gh = gh / (1.0f + gh);
    }

    static float softclip(float v)
    {
        return v > 3.0f ? 1.0f : v < -3.0f ? -1.0f : v * (v * v + 27.0f) / (9.0f * v * v + 27.0f);
    }

    float process(float x, float g)
    {
        const float G = g / (1.0f + g);
        const float S = (1.0f - G) * (s[3] + G * s[2] + G * G * s[1] + G * G * G * s[0]);
        const float u = (1.0f + 0.5f * k) * x;
        const float G4 = G * G * G * G;
        float y4, feedback;
        if (acid)
        {
            const float kh = k * (1.0f - Gh);
            y4 = (S + G4 * u + (1.0f - Gh) * k * G4 * h) / (1.0f + kh * G4);
            feedback = kh * (y4 - h);
        }
        else
        {
            y4 = (S + G4 * u) / (1.0f + k * G4);
            feedback = k * y4;
        }
        float in = softclip(drive * (u - feedback)) / drive;
        for (float& state : s)
        {
            const float w = G * (in - state);
            in = state + w;
            state = in + w;
        }
        if (acid)
            h += 2.0f * Gh * (y4 - h);
        return outputGain * y4;
    }
};

TEST(Bass, LaddersGiveTheOutputTheirFormulasSolveFor)
{
    // One note of a quarter second: a saw at note 36 under a cutoff that
    // falls from 300 Hz * 2^5.5 (clamped) to 300 Hz, through the filter the
    // way the track runs it (terms filled a stretch at a time). A level of 3
    // is hot enough for the clip to bite hard at every resonance.
    for (const BassFilterType type : { BassFilterType::Acid, BassFilterType::Ladder })
        for (const double rate : { 48000.0, 96000.0 })
            for (const float reso : { 0.0f, 0.6f, 1.0f })
                for (const float level : { 1.0f, 3.0f })
                {
                    const float R = static_cast<float>(rate);
                    const int n = static_cast<int>(rate / 4) + 29; // not whole stretches
                    const size_t slack = BassFilterTerms::kLength;
                    std::vector<float> x(static_cast<size_t>(n) + slack, 0.0f), g(x.size(), 0.0f);
                    double phase = 0.0;
                    for (size_t i = 0; i < static_cast<size_t>(n); ++i)
                    {
                        phase += 65.406 / rate;
                        phase -= std::floor(phase);
                        x[i] = level * (2.0f * static_cast<float>(phase) - 1.0f);
                        const float envelope = std::exp(-static_cast<float>(i) / (0.1f * R));
                        const float hz = std::min(300.0f * std::exp2(5.5f * envelope), 0.42f * R);
                        g[i] = std::tan(3.14159265f * hz / R);
                    }

                    LadderFormulas formulas(type == BassFilterType::Acid, reso, R);
                    const BassFilterSettings st = BassFilterSettings::of(type, reso, formulas.Gh);
                    BassFilter filter;
                    BassFilterTerms terms;
                    const std::vector<float> unity(slack, 1.0f);
                    std::vector<float> y(x.size(), 0.0f);
                    for (int from = 0; from < n; from += BassFilterTerms::kLength)
                    {
                        const int length = std::min(BassFilterTerms::kLength, n - from);
                        auto run = [&]<BassFilterType T>()
                        {
                            terms.fill<T>(g.data() + from, x.data() + from, length, st, filter.lastGain);
                            filter.processRun<T>(y.data() + from, length, terms, st, unity.data());
                        };
                        if (type == BassFilterType::Acid)
                            run.operator()<BassFilterType::Acid>();
                        else
                            run.operator()<BassFilterType::Ladder>();
                    }

                    double worst = 0.0, peak = 0.0;
                    for (size_t i = 0; i < static_cast<size_t>(n); ++i)
                    {
                        const float expected = formulas.process(x[i], g[i]);
                        worst = std::max(worst, static_cast<double>(std::abs(y[i] - expected)));
                        peak = std::max(peak, static_cast<double>(std::abs(expected)));
                    }
                    EXPECT_LT(worst, 1e-5) << "type " << static_cast<int>(type) << " rate " << rate << " reso " << reso
                                           << " level " << level << " (output peak " << peak << ")";
                }
}

TEST(Bass, LaddersStayBoundedUnderAHotInput)
{
    for (const float type : { 0.0f, 1.0f })
    {
        Rig r;
        r.set(param::bassFilter, type);
        r.set(param::bassReso, 1.0f);
        r.set(param::bassWave, 1.0f);
        r.set(param::bassSub, 1.0f);
        r.set(param::bassDetune, 1.0f);
        r.set(param::bassEnv, 1.0f);
        r.set(param::bassDrive, 0.0f);
        for (int note = 0; note < 8; ++note)
        {
            r.track.noteOn(24 + 9 * note, 1.0f, false);
            r.render(6000);
        }
        EXPECT_LT(test::peak(r.out), 4.0) << type;
        EXPECT_GT(test::rms(r.out), 0.05) << type;
    }
}

TEST(Bass, ReleasedNoteEndsWithinItsReleaseAndResetSilencesAtOnce)
{
    Rig r;
    r.track.noteOn(36, 1.0f, false);
    r.render(4800);
    r.track.noteOff();
    EXPECT_TRUE(r.track.isActive());
    r.render(576); // 12 ms: the 8 ms release reaches -80 dB in under 11 ms
    EXPECT_FALSE(r.track.isActive());
    r.out.clear();
    r.render(512);
    EXPECT_EQ(test::peak(r.out), 0.0);

    r.track.noteOn(36, 1.0f, false);
    r.render(480);
    r.track.reset();
    EXPECT_FALSE(r.track.isActive());
    EXPECT_FALSE(r.track.isGated());
    EXPECT_EQ(r.track.amplitudeEnvelope(), 0.0f);
}

TEST(Bass, HighQualityKeepsTheLevelOfNormalQuality)
{
    for (int type = 0; type < 3; ++type)
        for (const int note : { 33, 57 })
        {
            double level[2] = {};
            for (const bool hq : { false, true })
            {
                Rig r(hq);
                r.set(param::bassFilter, static_cast<float>(type));
                r.set(param::bassReso, 0.8f);
                r.track.noteOn(note, 0.9f, false);
                r.render(24000);
                level[hq ? 1 : 0] = test::rms(r.out);
            }
            EXPECT_NEAR(test::toDb(level[1]), test::toDb(level[0]), 0.5) << "filter " << type << " note " << note;
        }
}
} // namespace
} // namespace kv::dsp
