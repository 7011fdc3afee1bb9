// The master chain and the strobe.

#include "dsp/SignalTools.h"
#include "dsp/SnapshotValues.h"
#include "dsp/effects/MasterChain.h"
#include "dsp/effects/Strobe.h"

#include <gtest/gtest.h>

namespace kv::dsp
{
namespace
{
using test::rms;
using test::sine;

Snapshot neutralMaster()
{
    Snapshot s = SnapshotSanitiser().defaults();
    s.values[param::mstLow] = 0.0f;
    s.values[param::mstHigh] = 0.0f;
    s.values[param::mstDrive] = 0.0f;
    s.values[param::mstGlue] = 0.0f;
    s.values[param::mstWidth] = 1.0f;
    s.values[param::mstVolume] = 0.0f;
    return s;
}

void runMaster(MasterChain& m, std::vector<float>& l, std::vector<float>& r, const Snapshot& s, int block = 256)
{
    for (size_t at = 0; at < l.size(); at += static_cast<size_t>(block))
    {
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), l.size() - at));
        m.process(l.data() + at, r.data() + at, n, s);
    }
}

TEST(Master, NeutralChainDelays63SamplesAndOnlyBlocksDc)
{
    MasterChain m;
    m.prepare(48000.0f);
    auto l = sine(1000.0, 48000.0, 9600, 0.5f);
    auto r = l;
    const auto in = l;
    runMaster(m, l, r, neutralMaster());
    // Only the 8 Hz high-pass's slight phase lead separates output and input
    // 63 samples earlier; a sample either way is far off.
    auto error = [&](size_t delay)
    {
        double sum = 0.0;
        for (size_t i = 4800; i < 9600; ++i)
            sum += (double(l[i]) - in[i - delay]) * (double(l[i]) - in[i - delay]);
        return std::sqrt(sum / 4800.0);
    };
    EXPECT_LT(error(63), 0.004); // atan(8 / 1000) of a 0.5 sine
    EXPECT_GT(error(62), 10 * error(63));
    EXPECT_GT(error(64), 10 * error(63));
    EXPECT_NEAR(rms(l, 4800, 9600), rms(in, 4800, 9600), 1e-4);
    EXPECT_EQ(l, r);
    EXPECT_EQ(m.limiterGain(), 1.0f);
}

TEST(Master, LimiterSnapsAndTheSampleLeavesAtTheCeiling)
{
    MasterChain m;
    m.prepare(48000.0f);
    std::vector<float> l(2000, 0.0f);
    l[1000] = 2.0f;
    auto r = l;
    runMaster(m, l, r, neutralMaster(), 1);
    // The spike leaves 63 samples later, scaled to the ceiling by a gain that
    // snapped down the moment the spike entered the window.
    EXPECT_NEAR(l[1063], 0.966f, 1e-3f);
    EXPECT_LE(std::abs(l[1063]), 0.966f + 1e-3f);
    for (size_t i = 0; i < l.size(); ++i)
        EXPECT_LE(std::abs(l[i]), 0.967f) << i;

    MasterChain snap;
    snap.prepare(48000.0f);
    std::vector<float> a(1001, 0.0f);
    a[1000] = 2.0f;
    auto b = a;
    runMaster(snap, a, b, neutralMaster(), 1);
    EXPECT_NEAR(snap.limiterGain(), 0.966f / 2.0f, 1e-3f) << "snapped, not glided";
}

TEST(Master, LimiterAndGlueGiveTheSameBitsInAnyBlocks)
{
    // Bursts well over the ceiling engage the limiter (snap, attack, release)
    // between quiet stretches where it rests, across many turns of its ring;
    // the host's blocks must not show in the output.
    Snapshot s = neutralMaster();
    s.values[param::mstGlue] = 0.6f;
    s.values[param::mstWidth] = 1.3f;
    s.values[param::mstVolume] = 6.0f;
    auto input = sine(55.0, 48000.0, 24000, 0.4f);
    for (size_t i = 0; i < input.size(); ++i)
        if (i % 5001 < 200)
            input[i] *= 7.0f;
    auto render = [&](int block)
    {
        MasterChain m;
        m.prepare(48000.0f);
        auto l = input;
        std::vector<float> r(l.size());
        for (size_t i = 0; i < r.size(); ++i)
            r[i] = -0.5f * l[i];
        float lowest = 1.0f;
        for (size_t at = 0; at < l.size(); at += static_cast<size_t>(block))
        {
            const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), l.size() - at));
            m.process(l.data() + at, r.data() + at, n, s);
            lowest = std::min(lowest, m.limiterGain());
        }
        EXPECT_LT(lowest, 0.5f) << block;
        l.insert(l.end(), r.begin(), r.end());
        return l;
    };
    const auto whole = render(4096);
    EXPECT_LE(test::peak(whole), kClipCeiling);
    for (const int block : { 1, 3, 37, 64, 65 })
        EXPECT_EQ(render(block), whole) << block;
}

TEST(Master, WidthShelvesDriveGlueAndVolume)
{
    // Width 0 leaves only the mid on both sides; 2 doubles the side.
    for (const float width : { 0.0f, 2.0f })
    {
        MasterChain m;
        m.prepare(48000.0f);
        Snapshot s = neutralMaster();
        s.values[param::mstWidth] = width;
        auto l = sine(1000.0, 48000.0, 4800, 0.3f);
        std::vector<float> r(l.size(), 0.0f);
        runMaster(m, l, r, s);
        const double side = rms(l, 2400, 4800) - rms(r, 2400, 4800);
        if (width == 0.0f)
            EXPECT_NEAR(side, 0.0, 1e-6);
        else
            EXPECT_NEAR(rms(r, 2400, 4800), 0.5 * 0.3 / std::sqrt(2.0), 2e-3); // m - s = -0.5 x
    }

    // Volume -6 dB halves; the shelves are off at 0 dB.
    MasterChain m;
    m.prepare(48000.0f);
    Snapshot s = neutralMaster();
    s.values[param::mstVolume] = -6.0206f;
    auto l = sine(1000.0, 48000.0, 4800, 0.5f);
    auto r = l;
    runMaster(m, l, r, s);
    EXPECT_NEAR(rms(l, 2400, 4800), 0.25 / std::sqrt(2.0), 1e-3);

    // Glue pulls a loud signal down and its make-up lifts a quiet one.
    MasterChain g;
    g.prepare(48000.0f);
    Snapshot gs = neutralMaster();
    gs.values[param::mstGlue] = 1.0f;
    auto loud = sine(200.0, 48000.0, 48000, 0.8f);
    auto loudR = loud;
    runMaster(g, loud, loudR, gs);
    EXPECT_LT(g.glueGain(), 0.5f);
}

TEST(Master, GlueGainFollowsItsPowerLawAcrossLevels)
{
    // A steady level (a full swing at half the rate passes the DC blocker
    // all but whole: the envelope settles within 1e-4 of it) sets the gain
    // (level / threshold)^(1 / ratio - 1), over levels a few octaves apart and
    // either side of a power of two, and at the threshold 1.
    struct Case
    {
        float amount;
        float level;
    };
    const Case cases[] = { { 1.0f, 0.3f }, { 1.0f, 0.7071f }, { 1.0f, 1.0f }, { 1.0f, 2.9f },
                           { 0.5f, 0.5f }, { 0.5f, 0.1f },    { 0.2f, 0.99f }, { 1.0f, 0.2f } };
    for (const auto& c : cases)
    {
        MasterChain m;
        m.prepare(48000.0f);
        Snapshot s = neutralMaster();
        s.values[param::mstGlue] = c.amount;
        std::vector<float> l(48000), r(48000);
        for (size_t i = 0; i < l.size(); ++i)
            l[i] = r[i] = i % 2 == 0 ? c.level : -c.level;
        runMaster(m, l, r, s, 61);
        const double threshold = std::pow(10.0, (-2.0 - 10.0 * c.amount) / 20.0);
        const double ratio = 1.5 + 2.0 * c.amount;
        const double expected = c.level > threshold ? std::pow(c.level / threshold, 1.0 / ratio - 1.0) : 1.0;
        EXPECT_NEAR(m.glueGain(), expected, 1e-4 * expected) << c.amount << " " << c.level;
    }
}

TEST(Master, ShelfChangeKeepsBothChannelsAlike)
{
    // The same signal on both sides must stay the same on both sides while a
    // shelf is turned: the right filter keeps its state on a coefficient update.
    MasterChain m;
    m.prepare(48000.0f);
    Snapshot s = neutralMaster();
    auto l = sine(80.0, 48000.0, 256 * 40, 0.4f);
    auto r = l;
    for (int c = 0; c < 40; ++c)
    {
        s.values[param::mstLow] = -12.0f + 0.6f * c;
        s.values[param::mstHigh] = 6.0f - 0.3f * c;
        m.process(l.data() + c * 256, r.data() + c * 256, 256, s);
    }
    EXPECT_EQ(l, r);
}

TEST(Master, DriveStaysFiniteAndUnderTheCeiling)
{
    MasterChain m;
    m.prepare(48000.0f);
    Snapshot s = SnapshotSanitiser().defaults();
    s.values[param::mstDrive] = 1.0f;
    s.values[param::mstVolume] = 6.0f;
    auto l = sine(60.0, 48000.0, 48000, 4.0f);
    auto r = sine(90.0, 48000.0, 48000, 4.0f);
    runMaster(m, l, r, s);
    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i]));
        ASSERT_LE(std::abs(l[i]), kClipCeiling);
        ASSERT_LE(std::abs(r[i]), kClipCeiling);
    }
}

struct StrobeRig
{
    Strobe strobe;
    Strobe::Settings st;
    std::vector<float> out;

    StrobeRig()
    {
        strobe.prepare(48000.0f);
        st.tempo = 120.0;
        st.playing = true;
    }

    // Feeds a constant 1 for n samples in chunks of 256, advancing the position.
    void run(int n, float input = 1.0f)
    {
        for (int done = 0; done < n; done += 256)
        {
            std::vector<float> l(256, input), r(256, input);
            strobe.process(l.data(), r.data(), 256, st);
            out.insert(out.end(), l.begin(), l.end());
            if (st.playing)
                st.position += 256.0 / 24000.0;
        }
    }
};

TEST(Strobe, GateOpensForHalfEachPeriodWithShortRamps)
{
    // 1/16 at 120 BPM: 6000-sample periods, open for 3000, 72-sample ramps.
    StrobeRig s;
    s.st.active = true;
    s.st.rateBeats = 0.25;
    s.run(24000 * 2);
    const size_t start = 24000; // a period boundary, long after the fade-in
    const float closed = 1e-5f; // the smoothed wet level settles a hair under 1
    EXPECT_NEAR(s.out[start], 0.0f, closed);
    EXPECT_NEAR(s.out[start + 36], 0.5f, 1e-3f);
    EXPECT_NEAR(s.out[start + 72], 1.0f, 1e-6f);
    EXPECT_NEAR(s.out[start + 1500], 1.0f, 1e-6f);
    EXPECT_NEAR(s.out[start + 3000], 1.0f, 1e-6f) << "the ramp out starts exactly at the half";
    EXPECT_NEAR(s.out[start + 3036], 0.5f, 1e-3f);
    EXPECT_NEAR(s.out[start + 3072], 0.0f, closed);
    EXPECT_NEAR(s.out[start + 4500], 0.0f, closed);

    // Depth 0.5 leaves half the closed part.
    StrobeRig half;
    half.st.active = true;
    half.st.rateBeats = 0.25;
    half.st.depth = 0.5f;
    half.run(24000);
    EXPECT_NEAR(half.out[12000 + 4500], 0.5f, 1e-4f);
}

TEST(Strobe, GatePhaseHoldsBeforeZeroAndRunsFreeWhenStopped)
{
    EXPECT_EQ(Strobe::gateGain(0.5, 0.012f), 1.0f);
    EXPECT_EQ(Strobe::gateGain(0.0, 0.012f), 0.0f);

    // A pre-roll from beat -2: the gate pattern is the same as after zero.
    StrobeRig pre;
    pre.st.active = true;
    pre.st.rateBeats = 0.25;
    pre.st.position = -2.0;
    pre.run(24000 * 4);
    for (size_t i = 24000; i < 48000; i += 97)
        ASSERT_NEAR(pre.out[i], pre.out[i + 48000], 1e-5f) << i;
    for (const float v : pre.out)
        ASSERT_GE(v, -1e-6f);

    // Stopped at a fixed song position, the gate still opens and closes.
    StrobeRig stopped;
    stopped.st.active = true;
    stopped.st.rateBeats = 0.25;
    stopped.st.playing = false;
    stopped.run(24000);
    int opens = 0;
    for (size_t i = 12000; i < 24000; ++i)
        opens += stopped.out[i] < 0.5f && stopped.out[i + 1] >= 0.5f ? 1 : 0;
    EXPECT_EQ(opens, 2) << "two periods in 12000 samples";
}

// REPEAT at 1/8, not yet held: a loop of 12000 samples at 120 BPM.
Strobe::Settings repeatAnEighth()
{
    Strobe::Settings st;
    st.tempo = 120.0;
    st.rateBeats = 0.5;
    st.mode = Strobe::Repeat;
    return st;
}

TEST(Strobe, RepeatLoopsTheLastPeriodBeforeThePress)
{
    // Capture a ramp, then hold REPEAT at 1/8 (12000 samples at 120 BPM).
    Strobe strobe;
    strobe.prepare(48000.0f);
    Strobe::Settings st = repeatAnEighth();
    const int captured = 24064; // a multiple of the 256-sample chunk
    for (int at = 0; at < captured; at += 256)
    {
        std::vector<float> l(256), r(256);
        for (int i = 0; i < 256; ++i)
            l[static_cast<size_t>(i)] = r[static_cast<size_t>(i)] = static_cast<float>(at + i);
        strobe.process(l.data(), r.data(), 256, st);
    }
    st.active = true;
    std::vector<float> out;
    for (int at = 0; at < 24064; at += 256)
    {
        std::vector<float> l(256, 0.0f), r(256, 0.0f);
        strobe.process(l.data(), r.data(), 256, st);
        out.insert(out.end(), l.begin(), l.end());
    }
    EXPECT_EQ(strobe.loopLength(), 12000);
    // Once faded in, output k plays captured sample (captured - 12000 + k).
    auto near = [](float value) { return value * 2e-5f; }; // the wet level settles a hair under 1
    for (const int k : { 3000, 6000, 11000 })
    {
        const float expected = static_cast<float>(captured - 12000 + k);
        EXPECT_NEAR(out[static_cast<size_t>(k)], expected, near(expected)) << k;
    }
    // The second pass starts after the cross-fade edge, where the first ended its blend.
    const int edge = static_cast<int>(0.002f * 48000.0f) + 1;
    const float second = static_cast<float>(captured - 12000 + edge + 100);
    EXPECT_NEAR(out[static_cast<size_t>(12000 + 100)], second, near(second));

    // Releasing fades the loop out within a few ms; capture resumes after that.
    st.active = false;
    for (int i = 0; i < 20; ++i)
    {
        std::vector<float> l(256, 0.0f), r(256, 0.0f);
        strobe.process(l.data(), r.data(), 256, st);
    }
    EXPECT_EQ(strobe.wetLevel(), 0.0f);
}

TEST(Strobe, RepeatAfterTheCaptureLineWrapped)
{
    // Resting, the strobe keeps capturing; after more than the whole line (in
    // chunks that do not divide it, so one chunk straddles its end) REPEAT
    // still plays the period just before the press, across the seam.
    Strobe strobe;
    strobe.prepare(48000.0f);
    Strobe::Settings st = repeatAnEighth();
    const int chunk = 1000;
    const int captured = (strobe.captureSize() / chunk + 8) * chunk;
    for (int at = 0; at < captured; at += chunk)
    {
        std::vector<float> l(chunk), r(chunk);
        for (int i = 0; i < chunk; ++i)
        {
            l[static_cast<size_t>(i)] = static_cast<float>(at + i);
            r[static_cast<size_t>(i)] = -static_cast<float>(at + i);
        }
        strobe.process(l.data(), r.data(), chunk, st);
    }
    st.active = true;
    std::vector<float> outLeft, outRight;
    for (int at = 0; at < 12000; at += chunk)
    {
        std::vector<float> l(chunk, 0.0f), r(chunk, 0.0f);
        strobe.process(l.data(), r.data(), chunk, st);
        outLeft.insert(outLeft.end(), l.begin(), l.end());
        outRight.insert(outRight.end(), r.begin(), r.end());
    }
    // Once faded in; the loop crosses the line's end a little after 4000.
    for (const int k : { 3000, 6000, 11000 })
    {
        const float expected = static_cast<float>(captured - 12000 + k);
        EXPECT_NEAR(outLeft[static_cast<size_t>(k)], expected, expected * 2e-5f) << k;
        EXPECT_NEAR(outRight[static_cast<size_t>(k)], -expected, expected * 2e-5f) << k;
    }
}

TEST(Strobe, LoopLengthLimits)
{
    struct Case
    {
        double tempo;
        double rate;
        int loop;
    };
    const Case cases[] = {
        { 30.0, 1.0, 262144 / 3 }, // a third of the capture line
        { 10000.0, 0.0625, 32 },   // never below 32 samples
        { 120.0, 0.25, 6000 },
    };
    for (const Case& c : cases)
    {
        Strobe strobe;
        strobe.prepare(48000.0f);
        Strobe::Settings st;
        st.active = true;
        st.mode = Strobe::Reverse;
        st.tempo = c.tempo;
        st.rateBeats = c.rate;
        std::vector<float> l(64, 0.0f), r(64, 0.0f);
        strobe.process(l.data(), r.data(), 64, st);
        EXPECT_EQ(strobe.captureSize(), 262144);
        EXPECT_EQ(strobe.loopLength(), c.loop) << c.tempo << " BPM, rate " << c.rate;
    }
}
} // namespace
} // namespace kv::dsp
