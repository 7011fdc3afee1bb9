// The hall reverb on its own: geometry, pre-delay, width, decay time, the idle
// freeze and the long-run stability of its line modulation.

#include "dsp/SignalTools.h"
#include "dsp/SnapshotValues.h"
#include "dsp/blocks/Rng.h"
#include "dsp/effects/Halle.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kv::dsp
{
namespace
{
constexpr float kRate = 48000.0f;

// How long the modulation long-run covers. An unoptimised sanitizer build
// steps about a hundred times slower, so it checks the same thing over six
// minutes (without renormalising, the worst line is 5 % off by then).
#ifdef NDEBUG
constexpr double kSimulatedHours = 2.0;
#else
constexpr double kSimulatedHours = 0.1;
#endif

struct HalleRig
{
    Halle halle;
    Snapshot s = SnapshotSanitiser().defaults();
    std::vector<float> left, right;

    explicit HalleRig(float rate = kRate) { halle.prepare(rate); }

    void set(int index, float v) { s.values[static_cast<size_t>(index)] = v; }

    // Feeds the input through in blocks and appends what the reverb returns.
    void run(const std::vector<float>& inL, const std::vector<float>& inR, int block = 512)
    {
        const int n = static_cast<int>(inL.size());
        std::vector<float> outL(inL.size()), outR(inL.size());
        for (int at = 0; at < n; at += block)
        {
            const int m = std::min(block, n - at);
            halle.process(inL.data() + at, inR.data() + at, outL.data() + at, outR.data() + at, m, s);
        }
        left.insert(left.end(), outL.begin(), outL.end());
        right.insert(right.end(), outR.begin(), outR.end());
    }

    void silence(int n)
    {
        const std::vector<float> zero(static_cast<size_t>(n), 0.0f);
        run(zero, zero);
    }
};

std::vector<float> noiseBurst(int n, int burst, uint32_t seed, float amplitude = 0.5f)
{
    Rng rng { seed };
    std::vector<float> x(static_cast<size_t>(n), 0.0f);
    for (int i = 0; i < burst; ++i)
        x[static_cast<size_t>(i)] = amplitude * rng.bipolar();
    return x;
}

TEST(Halle, LineAndBufferSizesAt48k)
{
    Halle h;
    h.prepare(kRate);
    // Twice the base length, plus 4 ms of modulation room and 8 spare samples.
    const int lines[8] = { 4011, 4740, 5374, 6065, 6756, 7467, 8254, 9521 };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(h.lineLength(i), lines[i]) << "line " << i;
    EXPECT_EQ(h.preDelayMask(), 16383); // 0.32 s rounded up to a power of two
    EXPECT_EQ(h.earlyMask(), 16383);    // 0.2 s
    const int allpasses[4] = { 142, 107, 378, 276 };
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(h.allpassLength(j), allpasses[j]) << "allpass " << j;
    EXPECT_TRUE(h.isIdle()) << "a fresh reverb costs nothing";

    // The longest read (size 2, full modulation) still fits its line.
    for (int i = 0; i < 8; ++i)
    {
        const float longest = Halle::kLineMs[i] * 2.0f * 0.001f * kRate + 2.0f + kRate * 0.0032f;
        EXPECT_LT(longest, static_cast<float>(h.lineLength(i) - 2)) << "line " << i;
    }
}

TEST(Halle, NothingComesOutBeforeThePreDelay)
{
    for (const float pre : { 0.0f, 0.05f, 0.3f })
    {
        HalleRig rig;
        rig.set(param::halPre, pre);
        std::vector<float> impulse(48000, 0.0f);
        impulse[0] = 1.0f;
        rig.run(impulse, impulse);
        const int delay = static_cast<int>(kRate * pre);
        int first = -1;
        for (int i = 0; i < 48000 && first < 0; ++i)
            if (rig.left[static_cast<size_t>(i)] != 0.0f || rig.right[static_cast<size_t>(i)] != 0.0f)
                first = i;
        // The first sound is the first early reflection, a few ms after the pre-delay.
        EXPECT_GE(first, delay) << "pre " << pre;
        EXPECT_LT(first, delay + static_cast<int>(0.01f * kRate)) << "pre " << pre;
    }
}

TEST(Halle, WidthZeroIsMonoAndOneKeepsTheSides)
{
    for (const float width : { 0.0f, 1.0f })
    {
        HalleRig rig;
        rig.set(param::halWidth, width);
        // Different material on each side.
        rig.run(noiseBurst(24000, 4800, 11), noiseBurst(24000, 2400, 12, 0.2f));
        if (width == 0.0f)
        {
            EXPECT_EQ(rig.left, rig.right);
            EXPECT_GT(test::rms(rig.left), 1e-3);
        }
        else
        {
            double side = 0.0;
            for (size_t i = 0; i < rig.left.size(); ++i)
                side = std::max(side, std::abs(double(rig.left[i]) - rig.right[i]));
            EXPECT_GT(side, 1e-2);
        }
    }
}

// Reverberation time from the energy decay curve (Schroeder's backward
// integral), fitted between -5 and -35 dB and extrapolated to 60 dB.
double measuredRt60(const std::vector<float>& left, const std::vector<float>& right, int from, float rate)
{
    std::vector<double> edc(left.size() - static_cast<size_t>(from));
    double sum = 0.0;
    for (size_t i = edc.size(); i-- > 0;)
    {
        const size_t k = i + static_cast<size_t>(from);
        sum += double(left[k]) * left[k] + double(right[k]) * right[k];
        edc[i] = sum;
    }
    const double total = edc[0];
    auto when = [&](double db)
    {
        for (size_t i = 0; i < edc.size(); ++i)
            if (10.0 * std::log10(edc[i] / total) <= db)
                return double(i) / rate;
        return -1.0;
    };
    return 2.0 * (when(-35.0) - when(-5.0));
}

TEST(Halle, DecayTimeFollowsTheKnob)
{
    for (const float decay : { 0.8f, 3.0f, 10.0f })
    {
        HalleRig rig;
        rig.set(param::halDecay, decay);
        rig.set(param::halDamp, 0.0f); // the least loss in the loops beyond the set decay
        const int burst = 2400;
        const int total = static_cast<int>(kRate * (0.2f + 2.0f * decay));
        rig.run(noiseBurst(total, burst, 5), noiseBurst(total, burst, 6));
        const double rt = measuredRt60(rig.left, rig.right, burst + static_cast<int>(0.1f * kRate), kRate);
        EXPECT_NEAR(rt, decay, 0.2 * decay) << "hal_decay " << decay;
    }
}

TEST(Halle, GoesIdleTwoSecondsAfterItsTailAndThenStandsStill)
{
    HalleRig rig;
    rig.set(param::halDecay, 0.4f);
    rig.run(noiseBurst(4800, 4800, 3), noiseBurst(4800, 4800, 4));
    int silentFrom = -1;
    int idleAt = -1;
    for (int block = 0; block < 1000 && idleAt < 0; ++block)
    {
        rig.silence(512);
        if (test::peak(rig.left, rig.left.size() - 512) + test::peak(rig.right, rig.right.size() - 512) > 1e-6)
            silentFrom = -1;
        else if (silentFrom < 0)
            silentFrom = static_cast<int>(rig.left.size()) - 512;
        if (rig.halle.isIdle())
            idleAt = static_cast<int>(rig.left.size());
    }
    ASSERT_GT(idleAt, 0);
    // Two seconds after the tail fell below -120 dB, to the block.
    EXPECT_NEAR(idleAt - silentFrom, 2.0 * kRate, 1024.0);
    EXPECT_LT(idleAt, static_cast<int>(4.0f * kRate)) << "a 0.4 s hall is quiet within a second";

    // Idle: a silent block neither writes nor moves any state.
    const float before = rig.halle.modulation().sineOf(3);
    const int counter = rig.halle.silence();
    std::vector<float> zero(512, 0.0f), outL(512, 0.25f), outR(512, 0.25f);
    rig.halle.process(zero.data(), zero.data(), outL.data(), outR.data(), 512, rig.s);
    EXPECT_EQ(rig.halle.modulation().sineOf(3), before);
    EXPECT_EQ(rig.halle.silence(), counter);
    EXPECT_EQ(outL, std::vector<float>(512, 0.25f));
    EXPECT_EQ(outR, std::vector<float>(512, 0.25f));

    // New input wakes it in the same block; silence counts again from the
    // end of the cell that held it.
    zero[100] = 0.5f;
    rig.halle.process(zero.data(), zero.data(), outL.data(), outR.data(), 512, rig.s);
    EXPECT_LE(rig.halle.silence(), 512 - 100);
    EXPECT_FALSE(rig.halle.isIdle());
}

TEST(Halle, FallsIdleAndWakesOnTheSameSampleWhateverTheBlockSize)
{
    // A burst, silence long enough to fall idle, then a hit from an odd
    // sample: the reverb must stop (its modulators and groups with it) and
    // start again on the same samples whatever the blocks.
    const int wakeAt = 4 * 48000 + 1001;
    const int n = wakeAt + 24000;
    std::vector<float> inL = noiseBurst(n, 4800, 5), inR = noiseBurst(n, 4800, 6);
    inL[static_cast<size_t>(wakeAt)] = 0.5f;
    inR[static_cast<size_t>(wakeAt + 3)] = -0.5f;
    const auto part = [](const std::vector<float>& x, int from, int to)
    { return std::vector<float>(x.begin() + from, x.begin() + to); };
    const auto render = [&](int block)
    {
        HalleRig rig;
        rig.set(param::halDecay, 0.4f);
        rig.set(param::halMod, 1.0f);
        rig.run(part(inL, 0, wakeAt), part(inR, 0, wakeAt), block);
        EXPECT_TRUE(rig.halle.isIdle()) << "block " << block;
        rig.run(part(inL, wakeAt, n), part(inR, wakeAt, n), block);
        return rig;
    };
    const HalleRig reference = render(64);
    EXPECT_GT(test::peak(reference.left, static_cast<size_t>(wakeAt)), 1e-3);
    for (const int block : { 1, 37, 512 })
    {
        const HalleRig other = render(block);
        EXPECT_EQ(other.left, reference.left) << "block " << block;
        EXPECT_EQ(other.right, reference.right) << "block " << block;
    }
}

TEST(Halle, GlidesItsSizeTheSameWhateverTheBlockSize)
{
    // The lines' size glides after a jump of the knob, and the groups of
    // samples run without their clamp only once it has come to rest: short
    // groups at block edges, gliding groups and settled ones must still give
    // the same bits for every block size. The jump falls on a sample every
    // block size here starts a block on.
    const int jumpAt = 37 * 512;
    // The glide comes to rest (in float) about 1.8 s after the jump.
    const int n = jumpAt + 3 * 48000;
    const std::vector<float> inL = noiseBurst(n, n, 7, 0.3f), inR = noiseBurst(n, n, 8, 0.3f);
    const auto part = [](const std::vector<float>& x, int from, int to)
    { return std::vector<float>(x.begin() + from, x.begin() + to); };
    const auto render = [&](int block)
    {
        HalleRig rig;
        rig.set(param::halMod, 1.0f);
        rig.set(param::halSize, 0.0f);
        rig.run(part(inL, 0, jumpAt), part(inR, 0, jumpAt), block);
        rig.set(param::halSize, 1.0f);
        rig.run(part(inL, jumpAt, n), part(inR, jumpAt, n), block);
        return rig;
    };
    const HalleRig reference = render(64);
    for (const int block : { 1, 37, 512 })
    {
        const HalleRig other = render(block);
        EXPECT_EQ(other.left, reference.left) << "block " << block;
        EXPECT_EQ(other.right, reference.right) << "block " << block;
    }
}

TEST(Halle, FollowsItsLowCutAndDampingWhenTheyChange)
{
    // The hall keeps the filter gains it works out from these knobs: one that
    // ran on other settings (then reset) must sound as a fresh one.
    struct Case
    {
        int knob;
        float value;
    };
    const Case cases[] = {
        { param::halLowcut, 400.0f },
        { param::halDamp, 0.9f },
        { param::halDamp, 0.0f },
    };
    const int n = 12000;
    const std::vector<float> inL = noiseBurst(n, 2000, 3), inR = noiseBurst(n, 2000, 4);
    for (const Case& c : cases)
    {
        HalleRig fresh;
        fresh.set(c.knob, c.value);
        fresh.run(inL, inR, 64);
        EXPECT_GT(test::peak(fresh.left), 1e-3);

        HalleRig used;
        used.set(param::halLowcut, 60.0f);
        used.set(param::halDamp, 0.4f);
        used.run(inL, inR, 64);
        used.halle.reset();
        used.left.clear();
        used.right.clear();
        used.s = SnapshotSanitiser().defaults();
        used.set(c.knob, c.value);
        used.run(inL, inR, 64);
        EXPECT_EQ(used.left, fresh.left) << "knob " << c.knob << " at " << c.value;
        EXPECT_EQ(used.right, fresh.right) << "knob " << c.knob << " at " << c.value;
    }
}

TEST(Halle, ModulationKeepsItsMagnitudeForHoursAndReadsStayInTheirLines)
{
    // Hours of line modulation at full speed, block by block as the reverb runs
    // it. Left alone, the float rotations creep away from unit length every
    // sample; renormalised once a block they stay on the circle.
    HalleModulation mod;
    mod.prepare(kRate);
    mod.reset();
    constexpr int kBlock = 512;
    const int64_t blocks = static_cast<int64_t>(kSimulatedHours * 3600.0 * kRate / kBlock);
    float worst = 0.0f;
    for (int64_t b = 0; b < blocks; ++b)
    {
        for (int k = 0; k < kBlock; ++k)
            mod.step();
        for (int i = 0; i < 8; ++i)
            worst = std::max(worst, std::abs(mod.magnitude(i) - 1.0f));
        mod.renormalise();
    }
    EXPECT_LT(worst, 1e-5f);

    // Even a modulator far off the circle cannot move a read out of its line.
    Halle h;
    h.prepare(kRate);
    for (int i = 0; i < 8; ++i)
    {
        const int length = h.lineLength(i);
        const float base = Halle::kLineMs[i] * 2.0f * 0.001f * kRate + 2.0f;
        const float depth = kRate * 0.0016f;
        for (const float sine : { -1.0f, 1.0f, -50.0f, 50.0f, 1.0e9f })
        {
            const float d = Halle::readDelay(base, depth, sine, length);
            EXPECT_GE(d, 2.0f);
            EXPECT_LE(d, static_cast<float>(length - 2));
        }
        EXPECT_EQ(Halle::readDelay(base, depth, 1.0f, length), base + 2.0f * depth) << "in range: untouched";
    }

    // The reverb itself renormalises as it runs.
    HalleRig rig;
    rig.set(param::halMod, 1.0f);
    rig.run(noiseBurst(static_cast<int>(kRate * 10.0f), static_cast<int>(kRate * 10.0f), 9),
            noiseBurst(static_cast<int>(kRate * 10.0f), static_cast<int>(kRate * 10.0f), 10), 4096);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(rig.halle.modulation().magnitude(i), 1.0f, 1e-6f) << "line " << i;
}
} // namespace
} // namespace kv::dsp
