// The SIGNAL synth: FM and fold harmonics, filter modes, envelopes, ties,
// the pitch envelope, its noise source, and high quality against normal.

#include "SynthRig.h"
#include "dsp/synths/SignalTrack.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kv::dsp
{
namespace
{
using Rig = test::MonoSynthRig<SignalTrack>;

// A steady tone: long decay, full sustain, the filter far above the note.
void steady(Rig& r)
{
    r.set(param::sigSustain, 1.0f);
    r.set(param::sigDecay, 6.0f);
    r.set(param::sigCutoff, 18000.0f);
}

TEST(Signal, IndexZeroIsASineAndTheFoldAddsOnlyOddHarmonics)
{
    struct Case
    {
        float fold;
        double thirdAbove; // dB relative to the fundamental
    };
    for (const Case c : { Case { 0.0f, -300.0 }, Case { 1.0f, -20.0 } })
    {
        Rig r;
        steady(r);
        r.set(param::sigIndex, 0.0f);
        r.set(param::sigFold, c.fold);
        r.track.noteOn(57, 0.8f, false); // 220 Hz
        r.render(24000);
        for (const int h : { 2, 4 })
            EXPECT_LT(test::harmonicDb(r.out, 220.0, h, 48000.0, 2400, 24000), -60.0) << c.fold << " h" << h;
        const double third = test::harmonicDb(r.out, 220.0, 3, 48000.0, 2400, 24000);
        if (c.fold > 0.0f)
            EXPECT_GT(third, c.thirdAbove);
        else
            EXPECT_LT(third, -60.0);
    }
}

TEST(Signal, FilterModesPassAndRejectWhereTheyShould)
{
    // A 220 Hz sine against a corner at 4 kHz (velocity 0.5 leaves it there).
    struct Case
    {
        int mode;
        double minDb, maxDb; // level of the fundamental, relative to the low-pass
    };
    const Case cases[] = { { 0, -0.01, 0.01 }, { 1, -40.0, -15.0 }, { 2, -120.0, -40.0 } };
    double lowpass = 0.0;
    for (const Case& c : cases)
    {
        Rig r;
        steady(r);
        r.set(param::sigIndex, 0.0f);
        r.set(param::sigCutoff, 4000.0f);
        r.set(param::sigReso, 0.0f);
        r.set(param::sigMode, static_cast<float>(c.mode));
        r.track.noteOn(57, 0.5f, false);
        r.render(24000);
        const double level = test::magnitudeAt(r.out, 220.0, 48000.0, 2400, 24000);
        if (c.mode == 0)
            lowpass = level;
        const double db = test::toDb(level / lowpass);
        EXPECT_GE(db, c.minDb) << c.mode;
        EXPECT_LE(db, c.maxDb) << c.mode;
    }
}

TEST(Signal, WithSustainZeroAHeldNoteDecaysAndEnds)
{
    Rig r;
    r.set(param::sigSustain, 0.0f);
    r.set(param::sigDecay, 0.1f);
    r.track.noteOn(69, 1.0f, false);
    r.render(24000);
    EXPECT_FALSE(r.track.isActive());
    EXPECT_TRUE(r.track.isGated());
    r.out.clear();
    r.render(512);
    EXPECT_EQ(test::peak(r.out), 0.0);
}

TEST(Signal, NoteOffDuringTheAttackReleasesFromTheLevelReached)
{
    Rig r;
    r.set(param::sigAttack, 0.5f);
    r.track.noteOn(69, 1.0f, false);
    r.render(4800); // 0.1 s of a 0.5 s attack
    const float reached = r.track.level();
    EXPECT_NEAR(reached, 0.2f, 0.01f);
    r.track.noteOff();
    r.render(1);
    EXPECT_EQ(r.track.stage(), SignalTrack::releaseStage);
    EXPECT_LE(r.track.level(), reached + 1.0f / 24000.0f) << "one more attack step at most";
    r.render(240);
    EXPECT_LT(r.track.level(), reached);
    r.render(48000);
    EXPECT_FALSE(r.track.isActive());
}

TEST(Signal, TiedNotesGlideUntiedNotesJumpAndRestartTheEnvelopes)
{
    for (const bool hq : { false, true })
    {
        Rig r(hq);
        steady(r);
        r.set(param::sigGlide, 0.05f);
        r.track.noteOn(60, 0.8f, false);
        r.render(4800);
        const float mod = r.track.modulationEnvelope();
        const float pitchEnv = r.track.pitchEnvelope();
        const float level = r.track.level();
        r.track.noteOn(72, 0.8f, true);
        EXPECT_EQ(r.track.modulationEnvelope(), mod);
        EXPECT_EQ(r.track.pitchEnvelope(), pitchEnv);
        EXPECT_EQ(r.track.level(), level);
        r.render(2400); // one time constant
        EXPECT_NEAR((r.track.currentPitch() - 72.0f) / (60.0f - 72.0f), std::exp(-1.0f), 0.005f) << hq;

        r.track.noteOn(65, 0.8f, false);
        EXPECT_EQ(r.track.currentPitch(), 65.0f);
        EXPECT_EQ(r.track.modulationEnvelope(), 1.0f);
        EXPECT_EQ(r.track.pitchEnvelope(), 1.0f);
        EXPECT_EQ(r.track.stage(), SignalTrack::attackStage);
    }
}

TEST(Signal, NegativePitchEnvelopeStartsBelowAndRisesToTheNote)
{
    Rig r;
    steady(r);
    r.set(param::sigIndex, 0.0f);
    r.set(param::sigPenv, -12.0f);
    r.set(param::sigPdecay, 0.02f);
    r.track.noteOn(69, 1.0f, false);
    r.render(24000);
    // Rising zero crossings of the sine: the first cycle is near 220 Hz, the
    // late ones at 440 Hz.
    std::vector<int> rising;
    for (size_t i = 1; i < r.out.size(); ++i)
        if (r.out[i - 1] < 0.0f && r.out[i] >= 0.0f)
            rising.push_back(static_cast<int>(i));
    ASSERT_GT(rising.size(), 100u);
    EXPECT_GT(rising[1] - rising[0], 160); // 440 Hz would be 109 samples
    EXPECT_NEAR(rising.back() - rising[rising.size() - 2], 48000.0 / 440.0, 1.0);
}

TEST(Signal, NoiseRunsOnFromItsFixedSeedAcrossPrepares)
{
    auto noisy = [](Rig& r)
    {
        r.out.clear();
        r.set(param::sigNoise, 1.0f);
        r.set(param::sigIndex, 0.0f);
        r.track.noteOn(69, 1.0f, false);
        r.render(2048);
        r.track.reset();
        return r.out;
    };
    Rig a, b;
    const auto first = noisy(a);
    EXPECT_EQ(noisy(b), first) << "the same seed in every new voice";
    a.track.prepare(48000.0, 512, false);
    const auto again = noisy(a);
    EXPECT_NE(again, first) << "prepare does not reseed";

    // Half the tone is left next to the noise: the noise is what differs.
    double difference = 0.0;
    for (size_t i = 0; i < first.size(); ++i)
        difference = std::max(difference, std::abs(double(first[i]) - again[i]));
    EXPECT_GT(difference, 0.1);
}

// The voice renders in passes of a few samples with its filter a pass behind
// its modulator: a note with fold and noise that ends by its decay, cut into
// blocks of every kind, ends on the same sample with the same bits.
TEST(Signal, EveryBlockSizeGivesTheSameBitsThroughTheEnd)
{
    for (const bool hq : { false, true })
    {
        const auto play = [hq](int block)
        {
            Rig r(hq);
            r.set(param::sigSustain, 0.0f);
            r.set(param::sigDecay, 0.05f);
            r.set(param::sigIndex, 0.8f);
            r.set(param::sigFeedback, 1.0f);
            r.set(param::sigFold, 0.6f);
            r.set(param::sigNoise, 0.2f);
            r.track.noteOn(57, 0.9f, false);
            r.render(1000, block);
            r.track.noteOn(64, 0.9f, true);
            r.render(11000, block);
            EXPECT_FALSE(r.track.isActive()) << "blocks of " << block;
            return r.out;
        };
        const std::vector<float> reference = play(64);
        ASSERT_GT(test::peak(reference), 0.05);
        for (const int block : { 1, 37, 512, 4096 })
            EXPECT_EQ(play(block), reference) << "blocks of " << block << (hq ? ", high quality" : "");
    }
}

TEST(Signal, HighQualityKeepsTheLevelOfNormalQuality)
{
    // The sound sits in the filter's passband in every case: deep in a stop
    // band the trapezoidal filter's frequency warping differs between the two
    // rates by design (a 440 Hz tone 23 dB under a 6 kHz high-pass is 0.7 dB
    // apart), which says nothing about the voice's level.
    struct Case
    {
        int mode;
        float cutoff, index, fold, feedback;
        int note;
    };
    const Case cases[] = {
        { 0, 5000.0f, 0.35f, 0.0f, 0.0f, 69 }, { 0, 18000.0f, 1.0f, 0.0f, 0.0f, 81 },
        { 0, 5000.0f, 0.5f, 0.5f, 0.3f, 60 },  { 1, 500.0f, 0.6f, 0.3f, 0.2f, 57 },
        { 2, 200.0f, 0.8f, 0.0f, 0.5f, 69 },
    };
    for (const Case& c : cases)
    {
        double level[2] = {};
        for (const bool hq : { false, true })
        {
            Rig r(hq);
            r.set(param::sigMode, static_cast<float>(c.mode));
            r.set(param::sigCutoff, c.cutoff);
            r.set(param::sigIndex, c.index);
            r.set(param::sigFold, c.fold);
            r.set(param::sigFeedback, c.feedback);
            r.track.noteOn(c.note, 0.9f, false);
            r.render(24000);
            level[hq ? 1 : 0] = test::rms(r.out);
        }
        EXPECT_NEAR(test::toDb(level[1]), test::toDb(level[0]), 0.5) << "mode " << c.mode << " note " << c.note;
    }
}
} // namespace
} // namespace kv::dsp
