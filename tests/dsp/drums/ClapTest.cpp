// The CLAP track's models: burst timing, stereo image and the room.

#include "DrumRig.h"
#include "dsp/SignalTools.h"
#include "dsp/drums/ClapTrack.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kv::dsp
{
namespace
{
using Rig = test::DrumRig<ClapTrack>;

constexpr double kRate = 48000.0;

// First sample at which two renders differ, -1 when they never do.
int firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return static_cast<int>(i);
    return -1;
}

Rig clapWith(float spread, float decay = 0.25f, float body = 0.0f, double rate = kRate)
{
    Rig rig(rate);
    rig.set(param::clapModel, ClapVoice::kClap).set(param::clapSpread, spread).set(param::clapDecay, decay);
    rig.set(param::clapBody, body);
    return rig;
}

TEST(Clap, SecondBurstStartsOneSpacingAfterTheFirst)
{
    // The left channel's noise and filters do not depend on the spread, only
    // the burst envelope does: against a clap whose bursts are spaced further
    // apart, the output is identical until the closer second burst comes in.
    // A burst starts from zero, so it shows one sample after its start.
    Rig wide = clapWith(1.0f);
    wide.hit();
    wide.render(2000);
    for (const float spread : { 0.0f, 0.25f, 0.5f, 0.8f })
    {
        Rig rig = clapWith(spread);
        rig.hit();
        rig.render(2000);
        const float spacing = (0.0045f + 0.011f * spread) * static_cast<float>(kRate);
        EXPECT_EQ(firstDifference(rig.left, wide.left), static_cast<int>(std::floor(spacing)) + 1) << spread;
    }
}

TEST(Clap, ShortestDecayStillPlaysAllFourBursts)
{
    Rig rig = clapWith(0.5f, 0.03f);
    rig.hit(1.0f, 0.0f, 0.25f);
    const int spacing = 480;
    rig.render(3 * spacing + 10);
    EXPECT_TRUE(rig.track.voice(0).isActive()) << "alive up to 10 samples past the fourth burst";

    rig.render(2000);
    // Each burst lifts the level again after the previous one has fallen.
    for (int j = 1; j <= 3; ++j)
    {
        const size_t start = static_cast<size_t>(j * spacing);
        EXPECT_GT(test::rms(rig.left, start + 16, start + 80), 1.5 * test::rms(rig.left, start - 64, start)) << j;
    }
    EXPECT_FALSE(rig.track.voice(0).isActive());
}

TEST(Clap, StereoImageByModelAndSpread)
{
    struct Case
    {
        int model;
        float spread;
        float body;
        bool identical;
    };
    const Case cases[] = {
        { ClapVoice::kRim, 1.0f, 1.0f, true },     // mono whatever the knobs
        { ClapVoice::kSnare, 0.0f, 0.4f, true },   // spread 0: one noise for both sides
        { ClapVoice::kSnap, 0.0f, 0.0f, true },
        { ClapVoice::kSnare, 0.5f, 0.4f, false },
        { ClapVoice::kSnap, 0.0f, 0.5f, false },   // the room is stereo
        { ClapVoice::kClap, 0.0f, 0.0f, false },   // a clap keeps some decorrelation
    };
    for (const Case& c : cases)
    {
        Rig rig(kRate);
        rig.set(param::clapModel, static_cast<float>(c.model)).set(param::clapSpread, c.spread);
        rig.set(param::clapBody, c.body).set(param::clapDrive, 0.6f);
        rig.hit();
        rig.render(6000);
        ASSERT_GT(test::peak(rig.left), 0.01) << c.model;
        EXPECT_EQ(rig.left == rig.right, c.identical) << "model " << c.model << " spread " << c.spread;
    }
}

TEST(Clap, RoomEchoesAtItsTapsAtEveryRate)
{
    // Room on against room off: the left side first hears the 7.1 ms tap, the
    // right side 36 samples later. At 192 kHz the 17.3 ms tap is longer than
    // 2048 samples; a ring of that size would wrap it onto a shorter delay and
    // echo early.
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        Rig dry = clapWith(0.5f, 0.25f, 0.0f, rate);
        Rig wet = clapWith(0.5f, 0.25f, 0.6f, rate);
        dry.hit();
        wet.hit();
        dry.render(static_cast<int>(rate * 0.05));
        wet.render(static_cast<int>(rate * 0.05));
        // The first sample of a clap is silent, so the echo of the second comes first.
        const int t1 = static_cast<int>(0.0071f * static_cast<float>(rate));
        EXPECT_EQ(firstDifference(dry.left, wet.left), t1 + 1) << rate;
        EXPECT_EQ(firstDifference(dry.right, wet.right), t1 + 37) << rate;
    }
    EXPECT_EQ(ClapVoice::roomSizeFor(96000.0f), 2048);
    EXPECT_EQ(ClapVoice::roomSizeFor(192000.0f), 4096);
}

TEST(Clap, BodyAtOrBelowOnePercentLeavesTheRoomOut)
{
    for (const int model : { ClapVoice::kClap, ClapVoice::kSnap })
    {
        Rig none(kRate), faint(kRate);
        for (Rig* rig : { &none, &faint })
            rig->set(param::clapModel, static_cast<float>(model));
        none.set(param::clapBody, 0.0f);
        faint.set(param::clapBody, 0.01f);
        none.hit();
        faint.hit();
        none.render(20000);
        faint.render(20000);
        EXPECT_EQ(none.left, faint.left) << model;
        EXPECT_EQ(none.right, faint.right) << model;
    }
}
} // namespace
} // namespace kv::dsp
