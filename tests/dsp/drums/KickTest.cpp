// The kick voice and the Rumble, rendered through KickTrack at 48 kHz.

#include "dsp/SignalTools.h"
#include "dsp/SnapshotValues.h"
#include "dsp/drums/KickTrack.h"

#include <gtest/gtest.h>

namespace kv::dsp
{
namespace
{
using test::magnitudeAt;
using test::toDb;

constexpr double kRate = 48000.0;

struct KickRig
{
    KickTrack track;
    Snapshot s = SnapshotSanitiser().defaults();
    std::vector<float> left, right;

    KickRig() { track.prepare(kRate); }

    void render(int n, double tempo = 120.0)
    {
        std::vector<float> l(static_cast<size_t>(n)), r(static_cast<size_t>(n));
        track.render(l.data(), r.data(), n, s, tempo);
        left.insert(left.end(), l.begin(), l.end());
        right.insert(right.end(), r.begin(), r.end());
    }

    void hit(float velocity = 1.0f) { track.trigger({ velocity, 0.0f, 1.0f }, s); }
};

TEST(Kick, PitchSettlesOnTuneAndDecaysAtTheSetRate)
{
    KickRig k;
    k.hit();
    k.render(24000);
    EXPECT_EQ(k.left, k.right);

    // After the bend (35 ms) the body sits on kick_tune: the strongest
    // frequency between 30 and 100 Hz is 48 Hz.
    double best = 0.0, bestHz = 0.0;
    for (double hz = 30.0; hz <= 100.0; hz += 0.5)
    {
        const double m = magnitudeAt(k.left, hz, kRate, 4800, 19200);
        if (m > best)
        {
            best = m;
            bestHz = hz;
        }
    }
    EXPECT_NEAR(bestHz, 48.0, 1.0);

    // 0.5 s to -60 dB is 24 dB per 200 ms, measured on the quiet part where the
    // default shape and drive are nearly linear.
    const double early = test::peak(k.left, 7200, 9600);   // 150..200 ms
    const double late = test::peak(k.left, 16800, 19200);  // 350..400 ms
    EXPECT_NEAR(toDb(early) - toDb(late), 24.0, 1.0);

    // It ends by itself once body and click have died away.
    k.render(48000);
    EXPECT_FALSE(k.track.voice(0).isActive());
}

TEST(Kick, StealFadesTheOldVoiceAndIsBitExactAfterwards)
{
    // Track A: kick at 0, a second kick at 1000. Track B: the same second kick
    // alone, with the same voice and noise seed (a reset keeps both).
    KickRig a, b;
    a.hit();
    a.render(1000);
    a.hit();
    a.render(20000);

    b.hit();
    b.track.reset();
    b.render(1000);
    b.hit();
    b.render(20000);

    KickRig first;
    first.hit();
    first.render(1000);
    for (size_t i = 0; i < 1000; ++i)
        ASSERT_EQ(a.left[i], first.left[i]) << i;

    // Within 3 ms (144 samples) the first voice is gone and A is exactly B.
    const size_t faded = 1000 + 145;
    for (size_t i = faded; i < a.left.size(); ++i)
        ASSERT_EQ(a.left[i], b.left[i]) << i;
    bool differed = false;
    for (size_t i = 1000; i < faded; ++i)
        differed = differed || a.left[i] != b.left[i];
    EXPECT_TRUE(differed) << "the old voice fades instead of being cut";

    // A third kick goes to the first voice again.
    EXPECT_FALSE(a.track.voice(0).isActive());
    a.hit();
    EXPECT_TRUE(a.track.voice(0).isActive());
}

TEST(Kick, ClicklessKickEndsWithItsBody)
{
    for (const float click : { 0.0f, 0.001f })
    {
        KickRig k;
        k.s.values[param::kickClick] = click;
        k.hit();
        k.render(48000 * 2);
        EXPECT_FALSE(k.track.voice(0).isActive()) << "click " << click;
        EXPECT_TRUE(k.track.isSilent());
    }
}

TEST(Kick, VelocityScalesWithTheCurve)
{
    KickRig loud, soft;
    loud.hit(1.0f);
    loud.render(4800);
    soft.hit(0.5f);
    soft.render(4800);
    EXPECT_NEAR(test::peak(soft.left) / test::peak(loud.left), std::pow(0.5, 1.2), 1e-4);
}

// The Rumble alone, fed one full-scale sample of kick.
std::vector<float> rumbleOnly(float delayChoice, double tempo, int n)
{
    Rumble room;
    room.prepare(static_cast<float>(kRate));
    Snapshot s = SnapshotSanitiser().defaults();
    s.values[param::rumAmount] = 1.0f;
    s.values[param::rumDelay] = delayChoice;
    std::vector<float> kick(static_cast<size_t>(n), 0.0f), env(static_cast<size_t>(n), 0.0f),
        out(static_cast<size_t>(n), 0.0f);
    kick[0] = 1.0f;
    for (int done = 0; done < n; done += 4096)
    {
        const int m = std::min(4096, n - done);
        room.process(kick.data() + done, env.data() + done, out.data() + done, m, s, tempo);
    }
    return out;
}

TEST(Rumble, OnsetIsPreDelayPlusTheShortestRoomLine)
{
    struct Case
    {
        float delay;
        double tempo;
        int onset;
    };
    const int shortest = static_cast<int>(48000.0f * 0.0317f); // 1521
    const Case cases[] = {
        { 0.0f, 120.0, shortest },           // OFF
        { 1.0f, 120.0, 3000 + shortest },    // 1/32
        { 2.0f, 120.0, 6000 + shortest },    // 1/16
        { 5.0f, 120.0, 24000 + shortest },   // 1/4
        { 5.0f, 40.0, 65534 + shortest },    // a beat at 40 BPM is longer than the line: held at mask - 1
    };
    for (const Case& c : cases)
    {
        const auto diff = rumbleOnly(c.delay, c.tempo, c.onset + 2000);
        int first = -1;
        for (size_t i = 0; i < diff.size() && first < 0; ++i)
            if (diff[i] != 0.0f)
                first = static_cast<int>(i);
        EXPECT_EQ(first, c.onset) << "delay " << c.delay << " at " << c.tempo << " BPM";
    }
}

TEST(Rumble, TailStopsOneSecondAfterFallingSilent)
{
    KickRig k;
    k.s.values[param::rumAmount] = 1.0f;
    k.s.values[param::rumDecay] = 0.3f;
    k.hit();
    k.render(4800);
    EXPECT_LT(k.track.rumble().silence(), 48000);
    k.s.values[param::rumAmount] = 0.0f; // the room rings on, fed no more
    k.render(48000 * 6);
    EXPECT_GE(k.track.rumble().silence(), 48000);
    EXPECT_TRUE(k.track.isSilent());
    const auto tail = std::vector<float>(k.left.end() - 4800, k.left.end());
    EXPECT_EQ(test::peak(tail), 0.0);
}

TEST(Rumble, AKickIntoAQuietRunningRoomKeepsItAwakeThroughItsPreDelay)
{
    // The room's own output has gone quiet but it is not idle yet (idle takes
    // a second plus the pre-delay); a new kick must restart its silence at
    // once, or the room falls idle with the kick still in the pre-delay and
    // never lets it out.
    Rumble room;
    room.prepare(static_cast<float>(kRate));
    Snapshot s = SnapshotSanitiser().defaults();
    s.values[param::rumAmount] = 1.0f;
    s.values[param::rumDecay] = 0.3f;
    s.values[param::rumDelay] = 5.0f; // a quarter note: 24000 samples at 120 BPM
    const int block = 64;
    std::vector<float> kick(block, 0.0f), env(block, 0.0f), out(block, 0.0f);
    const auto step = [&](bool hit)
    {
        kick[0] = hit ? 1.0f : 0.0f;
        std::fill(out.begin(), out.end(), 0.0f);
        room.process(kick.data(), env.data(), out.data(), block, s, 120.0);
        return test::peak(out);
    };
    step(true);
    for (int n = 0; n < 10 * 48000 && room.silence() < 60000; n += block)
        step(false);
    ASSERT_GE(room.silence(), 60000);
    ASSERT_FALSE(room.isIdle());

    step(true);
    EXPECT_EQ(room.silence(), 0);
    double later = 0.0;
    for (int n = 0; n < 24000 + 4000; n += block)
        later = std::max(later, step(false));
    EXPECT_GT(later, 1e-3);
}

TEST(Rumble, GivesTheSameBitsHoweverTheSamplesAreCut)
{
    // At 1 kHz the shortest room line (31 samples) is shorter than the room's
    // chunk of 64 and the lines wrap often; at 48 kHz the pre-delay (1/32 at
    // 300 BPM, 300 samples) is longer than a chunk. One sample at a time is
    // the reference for calls of 7, 64 and 4096. The kick never stops, so the
    // room never falls idle (which happens at the end of a call).
    struct Case
    {
        float rate;
        float delay;
        double tempo;
    };
    const Case cases[] = {
        { 1000.0f, 1.0f, 300.0 }, // 1/32 of 25 samples: shorter than a chunk
        { 1000.0f, 0.0f, 120.0 },
        { 48000.0f, 1.0f, 300.0 },
        { 48000.0f, 5.0f, 40.0 }, // held at mask - 1: the read wraps past the write
    };
    for (const Case& c : cases)
    {
        const int n = 80000;
        Snapshot s = SnapshotSanitiser().defaults();
        s.values[param::rumAmount] = 1.0f;
        s.values[param::rumDelay] = c.delay;
        std::vector<float> kick(static_cast<size_t>(n)), env(static_cast<size_t>(n));
        Rng noise { 7 };
        for (int i = 0; i < n; ++i)
        {
            const float decay = std::exp(-static_cast<float>(i % 2000) / 400.0f);
            kick[static_cast<size_t>(i)] = decay * noise.bipolar();
            env[static_cast<size_t>(i)] = decay;
        }
        auto render = [&](int block)
        {
            Rumble room;
            room.prepare(c.rate);
            std::vector<float> out(static_cast<size_t>(n), 0.0f);
            for (int done = 0; done < n; done += block)
            {
                const int m = std::min(block, n - done);
                room.process(kick.data() + done, env.data() + done, out.data() + done, m, s, c.tempo);
            }
            return out;
        };
        const auto reference = render(1);
        EXPECT_GT(test::peak(reference), 1e-3) << c.rate;
        for (const int block : { 7, 64, 4096 })
            EXPECT_EQ(render(block), reference) << c.rate << " Hz, delay " << c.delay << ", blocks of " << block;
    }
}

TEST(Rumble, FollowsItsDecayToneAndRateWhenTheyChange)
{
    // The room keeps what it works out from its decay, tone, drive and rate:
    // a room that ran on other settings (then reset) must sound as a fresh one.
    struct Case
    {
        float rate;
        float decay;
        float tone;
        float drive;
    };
    const Case first { 48000.0f, 1.5f, 120.0f, 0.3f };
    const Case cases[] = {
        { 48000.0f, 4.0f, 120.0f, 0.3f }, // decay
        { 48000.0f, 1.5f, 300.0f, 0.3f }, // tone
        { 48000.0f, 1.5f, 120.0f, 0.9f }, // drive harder
        { 48000.0f, 1.5f, 120.0f, 0.0f }, // drive off
        { 44100.0f, 1.5f, 120.0f, 0.3f }, // rate, on a new prepare
    };
    const int n = 6000;
    std::vector<float> kick(static_cast<size_t>(n)), env(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        env[static_cast<size_t>(i)] = std::exp(-static_cast<float>(i) / 600.0f);
        kick[static_cast<size_t>(i)] = env[static_cast<size_t>(i)] * std::sin(0.01f * static_cast<float>(i));
    }
    auto run = [&](Rumble& room, const Case& c)
    {
        Snapshot s = SnapshotSanitiser().defaults();
        s.values[param::rumAmount] = 1.0f;
        s.values[param::rumDelay] = 0.0f;
        s.values[param::rumDecay] = c.decay;
        s.values[param::rumTone] = c.tone;
        s.values[param::rumDrive] = c.drive;
        std::vector<float> out(static_cast<size_t>(n), 0.0f);
        for (int done = 0; done < n; done += 64)
            room.process(kick.data() + done, env.data() + done, out.data() + done, std::min(64, n - done), s, 120.0);
        return out;
    };
    for (const Case& c : cases)
    {
        Rumble fresh;
        fresh.prepare(c.rate);
        const auto expected = run(fresh, c);
        EXPECT_GT(test::peak(expected), 1e-3);

        Rumble used;
        used.prepare(first.rate);
        run(used, first);
        if (c.rate != first.rate)
            used.prepare(c.rate);
        used.reset();
        EXPECT_EQ(run(used, c), expected)
            << c.rate << " Hz, decay " << c.decay << ", tone " << c.tone << ", drive " << c.drive;
    }
}

TEST(Rumble, LineLengthsFollowTheRate)
{
    Rumble r;
    r.prepare(8000.0f);
    const int rooms[] = { 253, 303, 354, 424 };
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(r.roomLength(j), rooms[j]);
    EXPECT_EQ(r.allpassLength(0), 37);
    EXPECT_EQ(r.allpassLength(1), 50);
    r.prepare(100.0f);
    EXPECT_EQ(r.roomLength(0), 8);
    EXPECT_EQ(r.allpassLength(0), 4);
    r.prepare(48000.0f);
    EXPECT_EQ(r.preDelayMask(), 65535);
}

TEST(Rumble, ToneCornerIsHeldInsideTheRate)
{
    // Below 5 Hz behaves as 5 Hz; the catalogue floor is 40 Hz, so compare two
    // values below the floor through a snapshot that skips sanitising.
    auto render = [](float tone)
    {
        KickRig k;
        k.s.values[param::rumAmount] = 1.0f;
        k.s.values[param::rumTone] = tone;
        k.hit();
        k.render(9600);
        return k.left;
    };
    EXPECT_EQ(render(1.0f), render(5.0f));
    EXPECT_EQ(render(0.48f * 48000.0f), render(40000.0f));
}
} // namespace
} // namespace kv::dsp
