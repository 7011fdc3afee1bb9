// Responses of the shared signal blocks.

#include "dsp/SignalTools.h"
#include "dsp/blocks/Coefficients.h"
#include "dsp/blocks/Filters.h"
#include "dsp/blocks/NoisePairs.h"
#include "dsp/blocks/Oscillators.h"
#include "dsp/blocks/Reverb.h"
#include "dsp/blocks/Saturation.h"
#include "dsp/blocks/StealFade.h"
#include "dsp/blocks/SvfChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

namespace kv::dsp
{
namespace
{
using test::magnitudeAt;
using test::sine;
using test::toDb;

constexpr float kRate = 48000.0f;

// Steady-state gain of a filter at one frequency.
template <typename Filter>
double gainAt(double hz, Filter filter)
{
    const int n = 48000;
    auto x = sine(hz, kRate, n);
    for (auto& v : x)
        v = filter(v);
    return magnitudeAt(x, hz, kRate, n / 2, n);
}

TEST(Blocks, OnePoleCornerAndGain)
{
    struct Case
    {
        double hz;
        bool high;
        double db;
    };
    const Case cases[] = {
        { 1000.0, false, -3.01 }, { 1000.0, true, -3.01 }, // the pre-warp puts the corner exactly at fc
        { 20.0, false, 0.0 },     { 12000.0, true, 0.0 },
        { 10000.0, false, -20.0 }, // about a decade above: -20 dB
    };
    for (const Case& c : cases)
    {
        OnePole f;
        const float G = OnePole::gain(prewarp(1000.0f, kRate));
        const double g = gainAt(c.hz, [&](float x) { return c.high ? f.highpass(x, G) : f.lowpass(x, G); });
        EXPECT_NEAR(toDb(g), c.db, c.db < -10 ? 1.5 : 0.05) << c.hz << (c.high ? " high" : " low");
    }
}

TEST(Blocks, StateVariableCornerGainAndResonance)
{
    struct Case
    {
        double hz;
        float k;
        int output; // 0 low, 1 band, 2 high
        double gain;
    };
    const Case cases[] = {
        { 2000.0, 1.414f, 0, 0.7072 }, // Butterworth: -3 dB at the corner
        { 2000.0, 1.414f, 2, 0.7072 },
        { 2000.0, 0.2f, 1, 5.0 },      // band-pass peak 1/k
        { 2000.0, 0.2f, 0, 5.0 },      // resonant low-pass peaks at the corner too
        { 100.0, 1.414f, 0, 1.0 },
        { 20000.0, 1.414f, 2, 1.0 },
        { 200.0, 1.414f, 2, 0.01 },    // two poles: 40 dB a decade below
    };
    for (const Case& c : cases)
    {
        Svf f;
        const float g = prewarp(2000.0f, kRate);
        const double gain = gainAt(c.hz,
                                   [&](float x)
                                   {
                                       const Svf::Out o = f.process(x, g, c.k);
                                       return c.output == 0 ? o.low : c.output == 1 ? o.band : o.high;
                                   });
        EXPECT_NEAR(gain, c.gain, c.gain * 0.02) << c.hz << " k " << c.k << " output " << c.output;
    }
}

TEST(Blocks, ShelvesLiftTheirBandOnly)
{
    Biquad low, high;
    low.c = Biquad::lowShelf(6.0f, 110.0f, kRate);
    high.c = Biquad::highShelf(-6.0f, 7500.0f, kRate);
    EXPECT_NEAR(toDb(gainAt(20.0, [&](float x) { return low.process(x); })), 6.0, 0.1);
    low.reset();
    EXPECT_NEAR(toDb(gainAt(5000.0, [&](float x) { return low.process(x); })), 0.0, 0.1);
    EXPECT_NEAR(toDb(gainAt(20000.0, [&](float x) { return high.process(x); })), -6.0, 0.3);
    high.reset();
    EXPECT_NEAR(toDb(gainAt(300.0, [&](float x) { return high.process(x); })), 0.0, 0.1);
}

// log cosh x = |x| + log(1 + e^-2|x|) - ln 2, exact for any x.
long double exactLogCosh(long double x)
{
    const long double a = std::fabs(x);
    return a + std::log1p(std::exp(-2.0L * a)) - std::log(2.0L);
}

TEST(Blocks, AntiAliasedTanhMatchesTheExactMean)
{
    // The output is the mean of tanh over [previous input, input]: check it
    // against that mean taken in long double, on slow and fast inputs across
    // the whole range, where a single-precision difference of logs would be off
    // by far more than the bound.
    const double hzs[] = { 30.0, 3000.0 };
    const double amplitudes[] = { 0.01, 1.0, 6.0, 12.0 };
    for (const double hz : hzs)
        for (const double amp : amplitudes)
        {
            AdaaTanh t;
            double xp = 0.0;
            double worst = 0.0;
            for (int i = 1; i < 4800; ++i)
            {
                const float x = static_cast<float>(amp * std::sin(2.0 * test::kTestPi * hz * i / kRate));
                const float y = t.process(x);
                const long double dx = static_cast<long double>(x) - xp;
                const long double mean = std::fabs(dx) < 1e-7L ? std::tanh(0.5L * (x + xp))
                                                               : (exactLogCosh(x) - exactLogCosh(xp)) / dx;
                worst = std::max(worst, std::abs(double(y) - double(mean)));
                xp = x;
            }
            EXPECT_LT(worst, 2e-6) << hz << " Hz, amplitude " << amp;
        }
}

TEST(Blocks, TableLogCoshAndTanhMatchTheLongDoubleReference)
{
    // Every row's centre and both sides of every seam between rows (|x| at
    // odd 32nds), plus a fine sweep, out past the end of the table where
    // log(1 + e^-2|x|) is taken as 0.
    std::vector<double> xs;
    for (int i = 0; i <= 40 * 16; ++i)
    {
        const double seam = (i + 0.5) / 16.0;
        xs.insert(xs.end(), { i / 16.0, std::nextafter(seam, 0.0), seam, std::nextafter(seam, 1e9) });
    }
    for (double x = 0.0; x < 20.0; x += 0.0013)
        xs.push_back(x);
    xs.insert(xs.end(), { 1e-300, 1e-9, 15.999999, 16.0, 16.000001, 1e6, 3e38 });

    double worstF = 0.0, worstTanh = 0.0;
    for (const double magnitude : xs)
        for (const double x : { magnitude, -magnitude })
        {
            const long double f = exactLogCosh(x);
            // Absolute below 1, relative above, where F's own rounding grows.
            const long double scale = std::max(1.0L, std::fabs(f));
            worstF = std::max(worstF, static_cast<double>(std::fabs(fastLogCosh(x) - f) / scale));
            worstTanh = std::max(worstTanh, static_cast<double>(std::fabs(fastTanh(x) - std::tanh(static_cast<long double>(x)))));
        }
    EXPECT_LT(worstF, 3e-11);
    EXPECT_LT(worstTanh, 1.2e-9);
    EXPECT_EQ(fastLogCosh(0.0), 0.0);
    EXPECT_EQ(fastTanh(0.0), 0.0);
    EXPECT_EQ(fastTanh(-40.0), -1.0);
    EXPECT_TRUE(std::isnan(fastLogCosh(std::nan(""))));
    EXPECT_TRUE(std::isnan(fastTanh(std::nan(""))));
    EXPECT_EQ(fastLogCosh(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
}

TEST(Blocks, TableLogCoshDividedDifferencesStayWithinTheirBound)
{
    // What the anti-aliased tanh takes from the table: (F(x) - F(xp)) / (x -
    // xp) for every step it divides by (1e-4 and up). A step in F at a seam
    // would show here as the step over 1e-4; the pieces join smoothly, so
    // the error stays that of tanh. Steps straddle every seam and zero, and
    // pairs run out past the end of the table.
    const double steps[] = { 1e-4, 1.7e-4, 5e-4, 2e-3, 1e-2, 0.07, 0.3, 1.0, 4.0, 11.0 };
    std::vector<double> centres;
    for (int i = 0; i <= 17 * 16; ++i)
        centres.insert(centres.end(), { (i + 0.5) / 16.0, -(i + 0.5) / 16.0, i * 0.0625 + 0.0171 });
    centres.insert(centres.end(), { 0.0, 1e-5, -3e-5 });

    double worst = 0.0;
    for (const double centre : centres)
        for (const double step : steps)
            for (const double sign : { 1.0, -1.0 })
            {
                const double xp = centre - 0.5 * sign * step;
                const double x = centre + 0.5 * sign * step;
                const double dx = x - xp;
                const double y = (fastLogCosh(x) - fastLogCosh(xp)) / dx;
                const long double exact = (exactLogCosh(x) - exactLogCosh(xp)) / (static_cast<long double>(x) - xp);
                worst = std::max(worst, static_cast<double>(std::fabs(y - exact)));
            }
    // About -180 dB: far below a float's resolution at full scale.
    EXPECT_LT(worst, 1.2e-9);
}

// The same bits, or both NaN (whose payload no arithmetic promises).
template <typename T>
bool sameBits(T a, T b)
{
    return std::isnan(a) ? std::isnan(b) : std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(Blocks, AntiAliasedTanhRunsGiveTheBitsOfOneSampleAtATime)
{
    // processRun takes four samples at a time and the rest one by one; every
    // run length, from any state, must give what process() gives, tiny steps
    // (the midpoint fallback) mixed with large ones and NaN included. The
    // first two, times 1.5, step down across the seam at 1.5 / 16 between
    // pieces: the midpoint lies on another piece than the input.
    const float inputs[] = { 0.06252f, 0.06249f, 0.3f,  0.30001f, -2.0f, 0.0f,  0.0f,  7.5f,
                             7.50002f, 1e-6f,    -1e-6f, 40.0f,   -0.7f, 0.25f, 0.25f };
    const int count = static_cast<int>(std::size(inputs));
    for (const double start : { 0.0, 0.3, -5.0 })
        for (int n = 0; n <= count; ++n)
            for (const bool withNaN : { false, true })
            {
                std::vector<float> run(inputs, inputs + n);
                if (withNaN && n > 5)
                    run[5] = std::nanf("");
                const std::vector<float> original = run;
                AdaaTanh together, single;
                together.xp = single.xp = start;
                together.fxp = single.fxp = fastLogCosh(start);
                together.processRun(run.data(), n, 1.5f, 0.8f);
                for (int i = 0; i < n; ++i)
                    EXPECT_TRUE(sameBits(single.process(1.5f * original[i]) * 0.8f, run[i])) << "length " << n << ", sample " << i;
                EXPECT_TRUE(sameBits(together.xp, single.xp) && sameBits(together.fxp, single.fxp)) << "length " << n;
            }
}

TEST(Blocks, DriveLawKeepsLevelAndBypassesNearZero)
{
    DriveLaw d;
    d.set(0.004f);
    EXPECT_FALSE(d.on);
    d.set(1.0f);
    EXPECT_TRUE(d.on);
    EXPECT_FLOAT_EQ(d.gain, 13.0f);
    AdaaTanh state;
    float top = 0.0f;
    for (int i = 0; i < 4800; ++i)
        top = std::max(top, std::abs(d.process(std::sin(2.0f * kPi * 100.0f * i / kRate), state)));
    EXPECT_NEAR(top, 1.0f / 1.6f, 0.01f) << "full drive saturates to the make-up level";
}

TEST(Blocks, PolyBlepSawAliasesFarLessThanANaiveSaw)
{
    // A 2.9 kHz saw at 48 kHz: count the energy at every frequency that is not
    // one of its own harmonics below Nyquist.
    const double f0 = 2900.0;
    const int n = 4800;
    std::vector<float> naive(n), blep(n);
    const float dt = static_cast<float>(f0 / kRate);
    float t = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        naive[static_cast<size_t>(i)] = 2.0f * t - 1.0f;
        blep[static_cast<size_t>(i)] = blepSaw(t, dt);
        t += dt;
        if (t >= 1.0f)
            t -= 1.0f;
    }
    auto aliasEnergy = [&](const std::vector<float>& x)
    {
        double energy = 0.0;
        for (double hz = 50.0; hz < kRate / 2; hz += 50.0)
        {
            const double harmonic = std::round(hz / f0) * f0;
            if (std::abs(hz - harmonic) < 200.0)
                continue;
            const double m = magnitudeAt(x, hz, kRate, 0, x.size());
            energy += m * m;
        }
        return energy;
    };
    const double reduction = 10.0 * std::log10(aliasEnergy(naive) / aliasEnergy(blep));
    EXPECT_GT(reduction, 10.0);

    // The square has its two steps rounded off the same way.
    EXPECT_FLOAT_EQ(blepSquare(0.25f, 0.01f), 1.0f);
    EXPECT_FLOAT_EQ(blepSquare(0.75f, 0.01f), -1.0f);
    EXPECT_NEAR(blepSquare(0.0f, 0.01f), 0.0f, 1e-6f);
}

TEST(Blocks, FilterChainAndNoisePairsGiveTheBitsOfOneSampleAtATime)
{
    // Hot noise through a resonant band-pass into a high-pass, as the hat
    // runs it, cut into runs of every awkward length (a wavefront that
    // leaked a lane between runs would show at the seams), each run made
    // either from a buffer (run, bipolarPairs) or in the filters' loop
    // (runFrom, BipolarPairStream), so the two also meet at seams. The
    // buffers are sized exactly, so the sanitizer build sees any write past
    // their room.
    constexpr float g1 = 0.9f, k1 = 0.3f, g2 = 0.4f, k2 = 1.3f;
    Rng a { 12345 }, b { 777 }, refA = a, refB = b;
    Svf f0, f1, s0, s1;
    SvfChain chain(f0, f1, s0, s1, g1, k1, g2, k2);
    auto between = [](lanes::F4 band, lanes::F4 high) { return 2.5f * band + 0.25f * high; };
    bool inLoop = false;
    for (const int run : { 1, 2, 3, 5, 64, 1, 17, 1, 1, 2, 2, 3, 64, 4 })
    {
        std::vector<float> outs(static_cast<size_t>(2 * run + 2));
        if (inLoop)
        {
            BipolarPairStream noise(a, b);
            chain.runFrom([&] { return noise.next(); }, outs.data(), run, between);
            noise.storeTo(a, b);
        }
        else
        {
            std::vector<float> pairs(static_cast<size_t>(2 * run + 4));
            bipolarPairs(a, b, pairs.data(), run);
            chain.run(pairs.data(), outs.data(), run, between);
        }
        inLoop = ! inLoop;
        for (int i = 0; i < run; ++i)
        {
            const float l = refA.bipolar(), r = refB.bipolar();
            const Svf::Out ol = f0.process(l, g1, k1), orr = f1.process(r, g1, k1);
            const float hl = s0.process(2.5f * ol.band + 0.25f * ol.high, g2, k2).high;
            const float hr = s1.process(2.5f * orr.band + 0.25f * orr.high, g2, k2).high;
            ASSERT_EQ(outs[static_cast<size_t>(2 * i)], hl) << run << " " << i << " in loop " << ! inLoop;
            ASSERT_EQ(outs[static_cast<size_t>(2 * i + 1)], hr) << run << " " << i << " in loop " << ! inLoop;
        }
        EXPECT_EQ(a.state, refA.state);
        EXPECT_EQ(b.state, refB.state);
    }
    Svf c0, c1, c2, c3;
    chain.storeTo(c0, c1, c2, c3);
    for (const auto& [got, want] : { std::pair { c0, f0 }, { c1, f1 }, { c2, s0 }, { c3, s1 } })
    {
        EXPECT_EQ(got.ic1, want.ic1);
        EXPECT_EQ(got.ic2, want.ic2);
    }
}

// The direct chain, run in runs of every awkward length (shorter than its
// lag, where a step has no sample for either pair, and longer), against one
// long run of it and against Svf::process one sample at a time: the cut
// changes no bit, and the shorter recurrence's roundings stay far below the
// signal.
template <int Behind>
void checkDirectChain()
{
    constexpr float g1 = 0.9f, k1 = 0.3f, g2 = 0.4f, k2 = 1.3f;
    const std::vector<int> runs { 1, 2, 3, 5, 64, 1, 17, 1, 1, 2, 2, 3, 64, 4, 7, 500 };
    int total = 0;
    for (const int run : runs)
        total += run;
    auto between = [](lanes::F4 band, lanes::F4 high) { return 2.5f * band + 0.25f * high; };
    auto render = [&](const std::vector<int>& cuts)
    {
        Rng a { 12345 }, b { 777 };
        Svf f0, f1, s0, s1;
        DirectSvfChain chain(f0, f1, s0, s1, g1, k1, g2, k2);
        std::vector<float> all;
        for (const int run : cuts)
        {
            std::vector<float> outs(static_cast<size_t>(2 * run + 2));
            BipolarPairStream noise(a, b);
            chain.template runFrom<Behind>([&] { return noise.next(); }, outs.data(), run, between);
            noise.storeTo(a, b);
            all.insert(all.end(), outs.begin(), outs.end() - 2);
            chain.storeTo(f0, f1, s0, s1); // a round trip through the states, as a voice does between calls
            chain = DirectSvfChain(f0, f1, s0, s1, g1, k1, g2, k2);
        }
        return all;
    };
    const std::vector<float> cut = render(runs), whole = render({ total });
    ASSERT_EQ(cut.size(), whole.size());
    for (size_t i = 0; i < cut.size(); ++i)
        ASSERT_EQ(cut[i], whole[i]) << "behind " << Behind << " at " << i;

    Rng a { 12345 }, b { 777 };
    Svf f0, f1, s0, s1;
    float peak = 0.0f, worst = 0.0f;
    for (int i = 0; i < total; ++i)
    {
        const float l = a.bipolar(), r = b.bipolar();
        const Svf::Out ol = f0.process(l, g1, k1), orr = f1.process(r, g1, k1);
        const float hl = s0.process(2.5f * ol.band + 0.25f * ol.high, g2, k2).high;
        const float hr = s1.process(2.5f * orr.band + 0.25f * orr.high, g2, k2).high;
        peak = std::max({ peak, std::abs(hl), std::abs(hr) });
        worst = std::max({ worst, std::abs(cut[static_cast<size_t>(2 * i)] - hl),
                           std::abs(cut[static_cast<size_t>(2 * i + 1)] - hr) });
    }
    EXPECT_GT(peak, 1.0f);
    EXPECT_LT(worst, 2e-6f * peak) << "behind " << Behind;
}

TEST(Blocks, DirectFilterChainIsCutFreeAndCloseToOneSampleAtATime)
{
    checkDirectChain<1>();
    checkDirectChain<3>();
    checkDirectChain<4>();
}

TEST(Blocks, DirectSvfStaysCloseToProcess)
{
    // A broad low-pass, a Butterworth and a resonant band, fed hot noise: the
    // direct update's roundings stay far below the signal on every output.
    struct Case
    {
        float g, k;
    };
    for (const Case c : { Case { 0.06f, 1.4f }, Case { 0.3f, 1.414f }, Case { 0.2f, 0.55f } })
    {
        Svf ref, direct;
        const Svf::Direct coefficients(c.g, c.k);
        Rng noise { 4242 };
        float peak = 0.0f, worst = 0.0f;
        for (int i = 0; i < 20000; ++i)
        {
            const float x = 3.0f * noise.bipolar();
            const Svf::Out want = ref.process(x, c.g, c.k), got = direct.processDirect(x, coefficients);
            peak = std::max({ peak, std::abs(want.low), std::abs(want.band) });
            worst = std::max({ worst, std::abs(got.low - want.low), std::abs(got.band - want.band),
                               std::abs(got.high - want.high) });
        }
        EXPECT_GT(peak, 1.0f) << c.g << " " << c.k;
        EXPECT_LT(worst, 2e-6f * peak) << c.g << " " << c.k;
    }
}

TEST(Blocks, SoftClipsAreContinuousAndBounded)
{
    EXPECT_FLOAT_EQ(softClip(3.0f), 1.0f);
    EXPECT_FLOAT_EQ(softClip(-5.0f), -1.0f);
    EXPECT_FLOAT_EQ(softClip(0.0f), 0.0f);

    // The output clip: untouched within the limiter's ceiling, continuous and
    // monotonic, and never above the ceiling.
    EXPECT_EQ(outputClip(0.96f), 0.96f);
    EXPECT_EQ(outputClip(0.966f), 0.966f);
    EXPECT_EQ(outputClip(-0.966f), -0.966f);
    float previous = 0.0f;
    for (float x = 0.0f; x < 40.0f; x += 0.0005f)
    {
        const float y = outputClip(x);
        ASSERT_GE(y, previous) << x;
        ASSERT_LE(y, kClipCeiling) << x;
        ASSERT_LE(y - previous, 0.0005f + 1e-6f) << "no jump at " << x;
        ASSERT_EQ(outputClip(-x), -y);
        previous = y;
    }
    EXPECT_EQ(outputClip(0.97f), 0.966f);
    EXPECT_EQ(outputClip(std::numeric_limits<float>::infinity()), kClipCeiling);
    EXPECT_EQ(outputClip(-std::numeric_limits<float>::infinity()), -kClipCeiling);
    EXPECT_EQ(outputClip(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST(Blocks, DecayFadeAndVelocity)
{
    // -60 dB after the decay time.
    const float m = decayPerSample(0.5f, kRate);
    EXPECT_NEAR(toDb(std::pow(double(m), 24000.0)), -60.0, 0.01);
    EXPECT_FLOAT_EQ(decayPerSample(0.0f, kRate), std::exp(-6.9078f));

    // The steal fade ends 3 ms after it starts, writing nothing for that sample.
    StealFade fade;
    fade.begin(kRate);
    int samples = 0;
    while (fade.tick())
        ++samples;
    EXPECT_NEAR(samples, 144, 1);
    EXPECT_EQ(fade.gain, 0.0f);

    EXPECT_FLOAT_EQ(velocityGain(0.5f), std::pow(0.5f, 1.2f));
    EXPECT_EQ(velocityGain(-0.2f), 0.0f);
    EXPECT_EQ(velocityGain(1.7f), 1.0f);
}

TEST(Blocks, HadamardMixIsOrthonormal)
{
    // Each unit input comes out with the signs of one row and the energy kept.
    const float signs[4][4] = { { 1, 1, 1, 1 }, { 1, -1, 1, -1 }, { 1, 1, -1, -1 }, { 1, -1, -1, 1 } };
    for (int j = 0; j < 4; ++j)
    {
        float x[4] = { 0, 0, 0, 0 };
        x[j] = 1.0f;
        hadamardMix<4>(x);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(x[i], 0.5f * signs[i][j]);
    }
    float y[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    double before = 0, after = 0;
    for (const float v : y)
        before += v * v;
    hadamardMix<8>(y);
    for (const float v : y)
        after += v * v;
    EXPECT_NEAR(after, before, 1e-4);

    Allpass ap;
    ap.prepare(2, 4);
    EXPECT_EQ(ap.line.size(), 4u);
    double energyIn = 0, energyOut = 0;
    for (int i = 0; i < 400; ++i)
    {
        const float x = i == 0 ? 1.0f : 0.0f;
        const float out = ap.process(x, 0.6f);
        energyIn += x * x;
        energyOut += out * out;
    }
    EXPECT_NEAR(energyOut, energyIn, 1e-5) << "an allpass keeps the energy of an impulse";
}
} // namespace
} // namespace kv::dsp
