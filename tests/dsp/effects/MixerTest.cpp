// Channel strips, the duck envelope and the tilt filter.

#include "dsp/EngineHarness.h"
#include "dsp/SignalTools.h"
#include "dsp/effects/DuckEnvelope.h"
#include "dsp/effects/TiltFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace kv::test
{
namespace
{
// The kick track's own peak before its strip, and the strip's meter peak over
// a render: the meter reads post-fader, post-pan samples.
struct StripRun
{
    double meter = 0.0;
    double outLeft = 0.0;
    double outRight = 0.0;
};

StripRun runKick(const std::function<void(EngineHarness&)>& setUp)
{
    EngineHarness h;
    h.keepAudio = true;
    h.set(param::mstVolume, 0.0f);
    h.set(param::mstDrive, 0.0f);
    h.set(param::mstGlue, 0.0f);
    h.setSteps(0, kTrackKick, { 0 });
    setUp(h);
    h.play();
    StripRun run;
    for (int chunk = 0; chunk < 40; ++chunk)
    {
        h.run(512);
        run.meter = std::max(run.meter, double(h.engine().shared.trackPeak[kTrackKick].load()));
    }
    run.outLeft = peak(h.left);
    run.outRight = peak(h.right);
    return run;
}

double kickAlonePeak()
{
    dsp::KickTrack kick;
    kick.prepare(48000.0);
    const Snapshot s = dsp::SnapshotSanitiser().defaults();
    kick.trigger({ 100.0f / 127.0f, 0.0f, 1.0f }, s);
    std::vector<float> l(512 * 40), r(512 * 40);
    for (int c = 0; c < 40; ++c)
        kick.render(l.data() + c * 512, r.data() + c * 512, 512, s, 120.0);
    return peak(l);
}

TEST(Mixer, StripGainAndPanLaw)
{
    const double source = kickAlonePeak();
    struct Case
    {
        float level;
        float pan;
        double left;  // gain on each side
        double right;
    };
    const Case cases[] = {
        { 1.0f, 0.0f, 1.9953, 1.9953 },               // +6 dB at full level, unity pan at the centre
        { 0.5f, 0.0f, 0.25 * 1.9953, 0.25 * 1.9953 }, // the fader is squared
        { 0.5f, -1.0f, 0.25 * 1.9953 * 1.41421356, 0.0 },
        { 0.5f, 1.0f, 0.0, 0.25 * 1.9953 * 1.41421356 },
        { 0.5f, 0.5f, 0.25 * 1.9953 * std::cos(3 * kTestPi / 8) * 1.41421356,
          0.25 * 1.9953 * std::sin(3 * kTestPi / 8) * 1.41421356 },
        { 0.0004f, 0.0f, 0.0, 0.0 }, // below the floor: silent
    };
    for (const Case& c : cases)
    {
        const StripRun run = runKick(
            [&](EngineHarness& h)
            {
                h.set(param::track(kTrackKick, param::level), c.level);
                h.set(param::track(kTrackKick, param::pan), c.pan);
            });
        EXPECT_NEAR(run.meter, source * std::max(c.left, c.right), source * 1e-5) << c.level << " " << c.pan;
        // The output is the strip through the neutral master chain (a DC blocker and a delay).
        if (c.left > 0.0 && c.right > 0.0)
        {
            EXPECT_NEAR(run.outLeft / run.outRight, c.left / c.right, 1e-3);
        }
        if (c.right == 0.0)
        {
            EXPECT_LE(run.outRight, run.outLeft * 1e-6);
        }
        if (c.left == 0.0)
        {
            EXPECT_LE(run.outLeft, run.outRight * 1e-6 + 1e-12);
        }
    }
}

TEST(Mixer, SoloAndMuteSilenceTheRightTracks)
{
    struct Case
    {
        const char* name;
        bool kickMute, kickSolo, clapSolo;
        bool heard;
    };
    const Case cases[] = {
        { "plain", false, false, false, true },
        { "muted", true, false, false, false },
        { "another track soloed", false, false, true, false },
        { "soloed with another", false, true, true, true },
        { "soloed but muted", true, true, false, false },
    };
    for (const Case& c : cases)
    {
        const StripRun run = runKick(
            [&](EngineHarness& h)
            {
                h.set(param::track(kTrackKick, param::mute), c.kickMute ? 1.0f : 0.0f);
                h.set(param::track(kTrackKick, param::solo), c.kickSolo ? 1.0f : 0.0f);
                h.set(param::track(kTrackClap, param::solo), c.clapSolo ? 1.0f : 0.0f);
            });
        EXPECT_EQ(run.meter > 0.0, c.heard) << c.name;
        EXPECT_EQ(run.outLeft > 1e-6, c.heard) << c.name;
    }
}

TEST(Mixer, SilentTrackThroughItsToneAddsOnlyTheFilterTail)
{
    // Once the kick has ended its track is silent, and its tone filter (a
    // low-pass here) is fed zeros: its tail dies out within the bar instead
    // of the track's last sounding chunk coming round again.
    EngineHarness h;
    h.keepAudio = true;
    h.set(param::mstDrive, 0.0f);
    h.set(param::mstGlue, 0.0f);
    h.set(param::halOn, 0.0f);
    h.set(param::echOn, 0.0f);
    h.set(param::rumAmount, 0.0f);
    h.set(param::kickDecay, 0.05f);
    h.set(param::track(kTrackKick, param::chtone), -0.5f);
    h.setSteps(0, kTrackKick, { 0 });
    h.play();
    h.run(48000 * 18 / 10);
    EXPECT_GT(peak(h.left, 0, 4800), 0.1);
    EXPECT_LT(peak(h.left, 48000 * 13 / 10), 1e-9);
}

TEST(Mixer, DuckEnvelopeRisesFallsAndRetriggers)
{
    // Triggers at 40 and 300 of a 512-sample chunk, attack 192 samples, release 2400, curve 0.5.
    dsp::DuckEnvelope duck;
    std::vector<float> env(512);
    const int triggers[] = { 40, 300 };
    duck.render(triggers, 2, env.data(), 512, 192.0f, 2400.0f, 2.5f);

    EXPECT_EQ(env[39], 0.0f);
    EXPECT_FLOAT_EQ(env[40], 1.0f / 192.0f);
    EXPECT_NEAR(env[40 + 95], 96.0f / 192.0f, 1e-5f);
    // 192 steps of 1/192 land a hair under 1 in floats, so the peak is the next sample.
    EXPECT_LT(env[40 + 191], 1.0f);
    EXPECT_EQ(env[40 + 192], 1.0f);
    EXPECT_FLOAT_EQ(env[40 + 193], std::pow(1.0f - 1.0f / 2400.0f, 2.5f)); // first falling sample
    const float atRetrigger = env[299];
    EXPECT_LT(atRetrigger, 1.0f);
    EXPECT_FLOAT_EQ(env[300], atRetrigger + 1.0f / 192.0f) << "rises again from where it was";

    // Curve 0 falls linearly; the envelope goes idle at 0 after the release.
    dsp::DuckEnvelope linear;
    std::vector<float> fall(3000);
    const int one[] = { 0 };
    linear.render(one, 1, fall.data(), 3000, 1.0f, 1000.0f, 1.0f);
    EXPECT_FLOAT_EQ(fall[0], 1.0f);
    EXPECT_NEAR(fall[500], 0.5f, 1e-3f);
    EXPECT_EQ(fall[1000], 0.0f);
    EXPECT_EQ(linear.stage, dsp::DuckEnvelope::Idle);
}

TEST(Mixer, DuckFallFollowsItsPowerLawToTheEnd)
{
    // Every falling sample against the power law in double, for the whole
    // range of curves, down to the last samples before the release ends (where
    // the base is a few units of the float's last place).
    struct Case
    {
        float release;
        float exponent;
    };
    const Case cases[] = { { 1000.0f, 1.0f }, { 2400.0f, 2.5f }, { 48000.0f, 4.0f }, { 7.0f, 1.3f } };
    for (const Case& c : cases)
    {
        dsp::DuckEnvelope duck;
        const int length = static_cast<int>(c.release) + 8;
        std::vector<float> env(static_cast<size_t>(length));
        const int one[] = { 0 };
        duck.render(one, 1, env.data(), length, 1.0f, c.release, c.exponent);
        for (int k = 1; k < length; ++k)
        {
            const float x = static_cast<float>(k) / c.release;
            const double expected = x >= 1.0f ? 0.0 : std::pow(static_cast<double>(1.0f - x), c.exponent);
            // Within one unit in the last place of the float.
            ASSERT_NEAR(env[static_cast<size_t>(k)], expected, expected * 1.2e-7) << c.exponent << " at " << k;
        }
        EXPECT_EQ(duck.stage, dsp::DuckEnvelope::Idle);
    }
}

TEST(Mixer, DuckEnvelopeIsTheSameInAnyChunks)
{
    // Triggers while rising, while falling and after the release; rendered
    // whole and in chunks of awkward sizes, the samples agree bit for bit.
    const std::vector<int> triggers = { 5, 130, 1333, 1336, 2900, 9001 };
    const int total = 12000;
    auto render = [&](int chunk) {
        dsp::DuckEnvelope duck;
        std::vector<float> env(total);
        for (int at = 0; at < total; at += chunk)
        {
            const int n = std::min(chunk, total - at);
            std::vector<int> local;
            for (const int t : triggers)
                if (t >= at && t < at + n)
                    local.push_back(t - at);
            duck.render(local.data(), static_cast<int>(local.size()), env.data() + at, n, 90.0f, 1500.0f, 2.2f);
        }
        return env;
    };
    const std::vector<float> whole = render(total);
    for (const int chunk : { 1, 3, 37, 64, 509 })
        EXPECT_EQ(render(chunk), whole) << chunk;
}

TEST(Mixer, KickTriggersDriveTheDuckLevel)
{
    EngineHarness h;
    h.setSteps(0, kTrackKick, { 0 });
    h.play();
    h.run(300);
    EXPECT_GT(h.engine().shared.duckLevel.load(), 0.9f);
    h.run(24000);
    EXPECT_EQ(h.engine().shared.duckLevel.load(), 0.0f);
}

// One channel tone or DJ filter on a stereo sine; returns the left output.
std::vector<float> tilt(dsp::TiltFilter& f, const std::vector<float>& in, float amount, float res, bool four)
{
    std::vector<float> l = in, r = in;
    for (size_t at = 0; at < l.size(); at += 256)
    {
        const int n = static_cast<int>(std::min<size_t>(256, l.size() - at));
        f.process(l.data() + at, r.data() + at, n, amount, res, four);
    }
    return l;
}

TEST(TiltFilter, CentreIsBypassedAfterTheFade)
{
    dsp::TiltFilter f;
    f.prepare(48000.0f);
    const auto x = sine(1000.0, 48000.0, 4800);
    tilt(f, x, -0.6f, 0.0f, false);
    tilt(f, x, 0.0f, 0.0f, false); // fades out over about 10 ms
    EXPECT_EQ(f.wetMix(), 0.0f);
    EXPECT_EQ(tilt(f, x, 0.01f, 0.0f, false), x) << "bypassed: the audio is untouched";
}

TEST(TiltFilter, CornersDampingAndModeSwitch)
{
    EXPECT_NEAR(dsp::TiltFilter::cornerHz(-1.0f, false), 150.0f, 0.1f);
    EXPECT_NEAR(dsp::TiltFilter::cornerHz(0.0f, false), 20000.0f, 0.1f);
    EXPECT_NEAR(dsp::TiltFilter::cornerHz(1.0f, true), 3000.0f, 0.1f);
    EXPECT_NEAR(dsp::TiltFilter::cornerHz(0.0f, true), 20.0f, 0.01f);

    dsp::TiltFilter dj;
    dj.prepare(48000.0f);
    const auto x = sine(200.0, 48000.0, 9600);
    tilt(dj, x, -0.5f, 1.0f, true);
    EXPECT_NEAR(dj.damping(), 0.14f, 1e-3f);
    tilt(dj, x, -0.5f, 0.0f, true);
    EXPECT_NEAR(dj.damping(), 2.0f, 1e-3f);

    // -0.5 to +0.5: high-pass at once, the low 200 Hz sine mostly removed.
    const auto hp = tilt(dj, x, 0.5f, 0.0f, true);
    EXPECT_TRUE(dj.isHighPass());
    EXPECT_LT(rms(hp, 4800, 9600), 0.2 * rms(x));
}

TEST(TiltFilter, FadingOutOpensInsteadOfSweepingShut)
{
    // A high-pass at +0.5 passes 1 kHz; the knob then lands just left of the
    // centre. While the filter fades out its corner must fall towards 20 Hz
    // (the high-pass opening), not jump to the low-pass's 20 kHz.
    dsp::TiltFilter f;
    f.prepare(48000.0f);
    const auto x = sine(1000.0, 48000.0, 9600);
    tilt(f, x, 0.5f, 0.0f, false);
    const auto fading = tilt(f, x, -0.01f, 0.0f, false);
    EXPECT_GT(rms(fading, 0, 960), 0.9 * rms(x, 0, 960));
}
} // namespace
} // namespace kv::test
