// The HAT and OPEN tracks: choke and stereo width.

#include "DrumRig.h"
#include "dsp/SignalTools.h"
#include "dsp/drums/MetalTrack.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kv::dsp
{
namespace
{
using Rig = test::DrumRig<MetalTrack>;

constexpr double kRate = 48000.0;

TEST(Metal, ChokeFadesEveryRingingVoiceToSilenceIn5ms)
{
    constexpr int kChokeAt = 3000;
    constexpr int kFade = 240; // 5 ms
    // One ringing hit against the same render without the choke.
    Rig choked(kRate, true), free(kRate, true);
    for (Rig* rig : { &choked, &free })
    {
        rig->set(param::openDecay, 2.0f);
        rig->hit();
        rig->render(kChokeAt);
    }
    choked.track.choke();
    choked.render(8000);
    free.render(8000);
    EXPECT_TRUE(choked.track.isSilent());
    EXPECT_LE(choked.soundingLength(), kChokeAt + kFade + 1);
    // A straight fade: half way through, the choked output is half the free one.
    const size_t mid = kChokeAt + kFade / 2;
    EXPECT_NEAR(test::rms(choked.left, mid - 8, mid + 8) / test::rms(free.left, mid - 8, mid + 8), 0.5, 0.03);
    EXPECT_GT(test::rms(free.left, kChokeAt + 4000, kChokeAt + 8000), 0.01) << "the unchoked voice rings on";

    // A voice that is being stolen when the choke comes ends within the 5 ms too.
    Rig both(kRate, true);
    both.set(param::openDecay, 2.0f);
    both.hit();
    both.render(kChokeAt - 100);
    both.hit();
    both.render(100);
    ASSERT_TRUE(both.track.voice(0).isActive() && both.track.voice(1).isActive());
    both.track.choke();
    both.render(kFade + 1);
    EXPECT_TRUE(both.track.isSilent());
}

TEST(Metal, WidthZeroIsMonoAndWidthOneIsWide)
{
    for (const bool open : { false, true })
        for (int model = 0; model < 4; ++model)
            for (const float width : { 0.0f, 1.0f })
            {
                Rig rig(kRate, open);
                const int base = open ? param::openModel : param::hatModel;
                rig.set(base, static_cast<float>(model)).set(open ? param::openWidth : param::hatWidth, width);
                rig.set(open ? param::openDrive : param::hatDrive, 0.5f);
                rig.set(open ? param::openColor : param::hatColor, 0.6f);
                rig.hit();
                rig.render(4000);
                ASSERT_GT(test::peak(rig.left), 0.01);
                EXPECT_EQ(rig.left == rig.right, width == 0.0f) << "open " << open << " model " << model;
            }
}
TEST(Metal, RideBellPartialsFollowTheTune)
{
    // Measured 12 Hz to either side, the partial's own skirt; the six squares'
    // harmonics lie further off. The windows are 0.2 s.
    for (const float tune : { 0.0f, 12.0f })
    {
        Rig rig(kRate, true);
        rig.set(param::openModel, MetalVoice::kOpenRide).set(param::openColor, 0.0f).set(param::openTune, tune);
        rig.hit();
        rig.render(9600);
        const double ratio = std::exp2(tune / 12.0);
        for (const double base : { 3150.0, 3940.0, 5080.0, 6770.0 })
        {
            const double hz = base * ratio;
            const double on = test::magnitudeAt(rig.left, hz, kRate, 0, 9600);
            for (const double off : { hz - 12.0, hz + 12.0 })
                EXPECT_GT(on, 4.0 * test::magnitudeAt(rig.left, off, kRate, 0, 9600)) << hz << " tune " << tune;
        }
    }
}
} // namespace
} // namespace kv::dsp
