// The tape delay on its own: repeat timing and value, the three routings,
// bounded feedback, the glide, the idle rule and the longest delays.

#include "dsp/SignalTools.h"
#include "dsp/SnapshotValues.h"
#include "dsp/blocks/Rng.h"
#include "dsp/effects/Echo.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kv::dsp
{
namespace
{
constexpr float kRate = 48000.0f;

struct EchoRig
{
    Echo echo;
    Snapshot s = SnapshotSanitiser().defaults();
    double tempo = 120.0;
    std::vector<float> left, right, halleLeft, halleRight;

    EchoRig()
    {
        echo.prepare(kRate);
        set(param::echWow, 0.0f); // exact timing unless a test wants the wobble
        set(param::echDiv, 5.0f); // 1/8: 12000 samples at 120 BPM
    }

    void set(int index, float v) { s.values[static_cast<size_t>(index)] = v; }

    void run(const std::vector<float>& inL, const std::vector<float>& inR, int block = 512)
    {
        const int n = static_cast<int>(inL.size());
        std::vector<float> l(inL.size()), r(inL.size()), hl(inL.size()), hr(inL.size());
        for (int at = 0; at < n; at += block)
        {
            const int m = std::min(block, n - at);
            echo.process(inL.data() + at, inR.data() + at, l.data() + at, r.data() + at, hl.data() + at,
                         hr.data() + at, m, s, tempo);
        }
        left.insert(left.end(), l.begin(), l.end());
        right.insert(right.end(), r.begin(), r.end());
        halleLeft.insert(halleLeft.end(), hl.begin(), hl.end());
        halleRight.insert(halleRight.end(), hr.begin(), hr.end());
    }

    void silence(int n)
    {
        const std::vector<float> zero(static_cast<size_t>(n), 0.0f);
        run(zero, zero);
    }
};

std::vector<float> impulse(int n, int at, float v)
{
    std::vector<float> x(static_cast<size_t>(n), 0.0f);
    x[static_cast<size_t>(at)] = v;
    return x;
}

float tapeLimited(float x)
{
    return x / std::sqrt(1.0f + x * x);
}

// Index of the first sample above `floor` in magnitude, or -1.
int firstAbove(const std::vector<float>& x, double floor, size_t from = 0)
{
    for (size_t i = from; i < x.size(); ++i)
        if (std::abs(x[i]) > floor)
            return static_cast<int>(i);
    return -1;
}

TEST(Echo, FirstRepeatLandsOnTheExactSampleWithTheTapeLimitedValue)
{
    struct Case
    {
        int division;
        double tempo;
        int samples;
    };
    const Case cases[] = {
        { 5, 120.0, 12000 },  // 1/8 at 120 BPM
        { 8, 90.0, 32000 },   // 1/4 at 90 BPM
        { 11, 60.0, 192000 }, // one bar at 60 BPM fits the line
    };
    for (const Case& c : cases)
    {
        EchoRig rig;
        rig.set(param::echMode, Echo::Stereo);
        rig.set(param::echDiv, static_cast<float>(c.division));
        rig.tempo = c.tempo;
        const int at = 100;
        rig.run(impulse(c.samples + 2000, at, 0.5f), std::vector<float>(static_cast<size_t>(c.samples + 2000), 0.0f));

        // The first repeat is the unfiltered tape: exactly one sample, as written.
        const int hit = at + c.samples;
        EXPECT_EQ(firstAbove(rig.left, 0.0), hit) << "division " << c.division;
        EXPECT_EQ(rig.left[static_cast<size_t>(hit)], tapeLimited(0.5f));
        EXPECT_EQ(rig.left[static_cast<size_t>(hit + 1)], 0.0f);
        EXPECT_EQ(firstAbove(rig.right, 0.0), -1) << "STEREO keeps the sides apart";
        EXPECT_EQ(rig.halleLeft[static_cast<size_t>(hit)], tapeLimited(0.5f) * rig.s.values[param::echTohalle]);
        EXPECT_DOUBLE_EQ(rig.echo.delay(), c.samples);
    }
}

// A run of twelve samples written across the line's end and the same run far
// from it come back alike, one delay later, once the write head has wrapped.
// At 121 BPM the delay is not a whole number of samples, so every one of the
// four samples around each read counts; the reads take one path clear of the
// end and another near it, in every lane of a group of four.
TEST(Echo, RepeatsReadTheSameAcrossTheEndOfTheTape)
{
    for (const int block : { 512, 37 })
    {
        EchoRig rig;
        rig.set(param::echMode, Echo::Stereo);
        rig.set(param::echFb, 0.0f);
        rig.tempo = 121.0; // 1/8: 11900.83 samples
        const int end = rig.echo.lineSize();
        const int clear = 30000;
        const int T = 11900;
        // A murmur above the input floor keeps the echo awake, so its write
        // head runs with the samples.
        std::vector<float> in(static_cast<size_t>(end + T + 100), 1e-6f);
        for (int k = 0; k < 12; ++k)
        {
            const float v = 0.05f * static_cast<float>(k + 1) * (k % 2 == 0 ? 1.0f : -1.0f);
            in[static_cast<size_t>(end - 8 + k)] = v;
            in[static_cast<size_t>(clear + k)] = v;
        }
        rig.run(in, std::vector<float>(in.size(), 0.0f), block);
        for (int k = -4; k < 18; ++k)
        {
            const float nearEnd = rig.left[static_cast<size_t>(end - 8 + T + k)];
            const float far = rig.left[static_cast<size_t>(clear + T + k)];
            EXPECT_NEAR(nearEnd, far, 1e-6) << "block " << block << ", sample " << k;
        }
        EXPECT_GT(test::peak(rig.left, static_cast<size_t>(end - 8 + T), static_cast<size_t>(end + 8 + T)), 0.3);
    }
}

TEST(Echo, PingPongSendsAMonoSourceLeftThenRight)
{
    EchoRig rig;
    rig.set(param::echMode, Echo::PingPong);
    rig.set(param::echFb, 0.8f);
    const int T = 12000; // 1/8 at 120 BPM
    const auto in = impulse(4 * T + 100, 0, 0.5f);
    rig.run(in, in);

    auto loudness = [&](const std::vector<float>& x, int from, int to)
    { return test::peak(x, static_cast<size_t>(from), static_cast<size_t>(to)); };
    // Repeat 1 (left only), 2 (right only), 3 (left only again).
    EXPECT_EQ(rig.left[static_cast<size_t>(T)], tapeLimited(0.5f));
    EXPECT_LT(loudness(rig.right, 0, 2 * T), 1e-20);
    EXPECT_GT(loudness(rig.right, 2 * T, 3 * T), 0.05);
    EXPECT_LT(loudness(rig.left, T + 1, 3 * T), 1e-20);
    EXPECT_GT(loudness(rig.left, 3 * T, 4 * T), 0.02);
    EXPECT_LT(loudness(rig.right, 3 * T, 3 * T + 100), 1e-20);
}

TEST(Echo, DubDelaysTheRightSideByNineMilliseconds)
{
    EchoRig rig;
    rig.set(param::echMode, Echo::Dub);
    const int T = 12000;
    const auto in = impulse(T + 1000, 0, 0.5f);
    rig.run(in, in);
    EXPECT_EQ(firstAbove(rig.left, 0.0), T);
    EXPECT_EQ(firstAbove(rig.right, 0.0), T + 432); // 0.009 * 48000
    EXPECT_EQ(rig.left[static_cast<size_t>(T)], tapeLimited(0.5f));
    EXPECT_EQ(rig.right[static_cast<size_t>(T + 432)], tapeLimited(0.5f));
}

TEST(Echo, FullFeedbackStaysBoundedInEveryMode)
{
    for (const int mode : { Echo::Stereo, Echo::PingPong, Echo::Dub })
    {
        EchoRig rig;
        rig.set(param::echMode, static_cast<float>(mode));
        rig.set(param::echFb, 1.0f);
        rig.set(param::echDiv, 0.0f); // 1/32: many trips round the loop
        rig.set(param::echLowcut, 20.0f);
        rig.set(param::echTone, 16000.0f);
        rig.set(param::echDrive, mode == Echo::Dub ? 1.0f : 0.0f);
        rig.set(param::echWow, 1.0f);
        Rng rng { 42 };
        const int n = static_cast<int>(kRate * 6.0f);
        std::vector<float> inL(static_cast<size_t>(n)), inR(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
        {
            inL[static_cast<size_t>(i)] = 4.0f * rng.bipolar();
            inR[static_cast<size_t>(i)] = 4.0f * rng.bipolar();
        }
        rig.run(inL, inR);
        rig.silence(n);
        for (size_t i = 0; i < rig.left.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(rig.left[i]) && std::isfinite(rig.right[i])) << "mode " << mode << " at " << i;
            // The tape holds |x| < 1; a cubic read overshoots by at most a quarter.
            ASSERT_LE(std::abs(rig.left[i]), 1.25f) << "mode " << mode << " at " << i;
            ASSERT_LE(std::abs(rig.right[i]), 1.25f) << "mode " << mode << " at " << i;
        }
        EXPECT_GT(test::peak(rig.left, static_cast<size_t>(n) - 4800, static_cast<size_t>(n)), 0.3) << mode;
    }
}

TEST(Echo, ChangingTheDivisionGlidesWithoutAClick)
{
    EchoRig rig;
    rig.set(param::echFb, 0.0f);
    rig.set(param::echMode, Echo::Stereo);
    const int n = static_cast<int>(kRate * 1.0f);
    const auto tone = test::sine(440.0, kRate, 4 * n, 0.1f);
    const std::vector<float> first(tone.begin(), tone.begin() + n);
    rig.run(first, first);
    ASSERT_DOUBLE_EQ(rig.echo.delay(), 12000.0);

    // 1/8 to 1/4: the delay moves over about 120 ms, monotonically.
    rig.set(param::echDiv, 8.0f);
    double previous = rig.echo.delay();
    double at120ms = 0.0;
    for (int block = 0; block < 3 * n / 64; ++block)
    {
        const size_t from = static_cast<size_t>(n + block * 64);
        const auto begin = tone.begin() + static_cast<std::ptrdiff_t>(from);
        const std::vector<float> chunk(begin, begin + 64);
        rig.run(chunk, chunk, 64);
        ASSERT_GE(rig.echo.delay(), previous);
        previous = rig.echo.delay();
        if (block == 90 - 1) // 5760 samples = 120 ms
            at120ms = rig.echo.delay();
    }
    EXPECT_NEAR(at120ms, 12000.0 + 12000.0 * (1.0 - std::exp(-1.0)), 100.0);
    EXPECT_NEAR(rig.echo.delay(), 24000.0, 1e-6) << "the glide reaches its target";

    // A tape speeding down bends the pitch; the wave itself never jumps. A
    // delayed sine's slope is at most (1 + glide speed) times its own.
    const double ownSlope = 2.0 * test::kTestPi * 440.0 / kRate * tapeLimited(0.1f);
    double steepest = 0.0;
    for (size_t i = static_cast<size_t>(n); i + 1 < rig.left.size(); ++i)
        steepest = std::max(steepest, std::abs(double(rig.left[i + 1]) - rig.left[i]));
    EXPECT_LT(steepest, 1.3 * ownSlope);
    EXPECT_GT(steepest, 1.0 * ownSlope) << "the glide bends the pitch up on the way";
}

TEST(Echo, GoesIdleASecondPastItsDelayAfterTheLastRepeatAndThenStandsStill)
{
    EchoRig rig;
    rig.set(param::echDiv, 2.0f); // 1/16: short trips, a short tail
    rig.run(impulse(512, 0, 0.8f), std::vector<float>(512, 0.0f));
    int silentFrom = -1;
    int idleAt = -1;
    for (int block = 0; block < 4000 && idleAt < 0; ++block)
    {
        rig.silence(512);
        if (test::peak(rig.left, rig.left.size() - 512) + test::peak(rig.right, rig.right.size() - 512) > 1e-6)
            silentFrom = -1;
        else if (silentFrom < 0)
            silentFrom = static_cast<int>(rig.left.size()) - 512;
        if (rig.echo.isIdle())
            idleAt = static_cast<int>(rig.left.size());
    }
    ASSERT_GT(idleAt, 0);
    // A second of quiet beyond the delay (6000 samples): only then can no
    // repeat be left on the tape.
    EXPECT_NEAR(idleAt - silentFrom, kRate + 6000.0, 1024.0);

    const double delay = rig.echo.delay();
    const int counter = rig.echo.silence();
    std::vector<float> zero(512, 0.0f), out(512, 0.25f);
    rig.echo.process(zero.data(), zero.data(), out.data(), out.data(), out.data(), out.data(), 512, rig.s, 120.0);
    EXPECT_EQ(out, std::vector<float>(512, 0.25f));
    EXPECT_EQ(rig.echo.silence(), counter);
    EXPECT_EQ(rig.echo.delay(), delay);

    zero[0] = 0.5f;
    rig.echo.process(zero.data(), zero.data(), out.data(), out.data(), out.data(), out.data(), 512, rig.s, 120.0);
    EXPECT_FALSE(rig.echo.isIdle());
}

TEST(Echo, FallsIdleAndWakesOnTheSameSampleWhateverTheBlockSize)
{
    // A burst, then a murmur below the input floor long enough to fall idle
    // with faint repeats still on the tape, then the burst again from an odd
    // sample: what the murmur wrote before the wake must come back alike.
    const int wakeAt = 4 * 48000 + 1001;
    const int n = wakeAt + 30000;
    Rng rng { 7 };
    std::vector<float> inL(static_cast<size_t>(n)), inR(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        const float level = i < 2000 || i >= wakeAt ? 0.5f : 4e-8f;
        inL[static_cast<size_t>(i)] = level * rng.bipolar();
        inR[static_cast<size_t>(i)] = level * rng.bipolar();
    }
    auto render = [&](int block)
    {
        EchoRig rig;
        rig.set(param::echDiv, 2.0f); // 1/16: a short tail
        rig.set(param::echFb, 0.3f);
        rig.set(param::echWow, 1.0f);
        rig.set(param::echDrive, 0.5f);
        const std::vector<float> before(inL.begin(), inL.begin() + wakeAt);
        rig.run(before, std::vector<float>(inR.begin(), inR.begin() + wakeAt), block);
        EXPECT_TRUE(rig.echo.isIdle()) << "block " << block;
        rig.run(std::vector<float>(inL.begin() + wakeAt, inL.end()), std::vector<float>(inR.begin() + wakeAt, inR.end()),
                block);
        return rig;
    };
    const EchoRig reference = render(64);
    EXPECT_GT(test::peak(reference.left, static_cast<size_t>(wakeAt + 6000)), 0.01);
    for (const int block : { 1, 7, 512 })
    {
        const EchoRig other = render(block);
        EXPECT_EQ(other.left, reference.left) << "block " << block;
        EXPECT_EQ(other.right, reference.right) << "block " << block;
        EXPECT_EQ(other.halleLeft, reference.halleLeft) << "block " << block;
    }
}

TEST(Echo, ALongBarAtASlowTempoStaysLongWithAllTheWobble)
{
    // One bar at 30 BPM asks for 8 s; the line holds about 5.5. The delay is
    // held short of the line by the most that wow, flutter and the DUB offset
    // can add, so the repeat comes late, never wrapped round to early.
    EchoRig rig;
    rig.set(param::echDiv, 11.0f);
    rig.set(param::echMode, Echo::Dub);
    rig.set(param::echWow, 1.0f);
    rig.tempo = 30.0;
    const int size = rig.echo.lineSize();
    EXPECT_EQ(size, 262144);
    const int longest = rig.echo.longestDelay();
    rig.run(impulse(size + 4000, 0, 0.5f), impulse(size + 4000, 0, 0.5f));
    EXPECT_EQ(rig.echo.delay(), longest);
    const int first = std::min(firstAbove(rig.left, 0.0), firstAbove(rig.right, 0.0));
    EXPECT_GE(first, longest - 2);
    EXPECT_LT(firstAbove(rig.right, 0.0), size) << "the late side still comes";
}
} // namespace
} // namespace kv::dsp
