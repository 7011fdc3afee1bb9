// The 2:1 decimator of the oversampled synths: its coefficients, the response
// they give, and that processing realises that response.

#include "dsp/SignalTools.h"
#include "dsp/synths/HalfBand.h"

#include <gtest/gtest.h>

#include <complex>

namespace kv::dsp
{
namespace
{
using test::kTestPi;
using test::toDb;

// Magnitude at f (a fraction of the input rate) of 0.5 (A0(z^2) + z^-1 A1(z^2)),
// A0 the even and A1 the odd allpass sections (c + z^-2) / (1 + c z^-2).
double response(const HalfBand& h, double f)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kTestPi * f);
    const std::complex<double> z2 = z1 * z1;
    std::complex<double> a = 1.0, b = 1.0;
    for (int i = 0; i < HalfBand::kCoefficients; ++i)
    {
        const double c = h.coefficients()[static_cast<size_t>(i)];
        (i % 2 == 0 ? a : b) *= (c + z2) / (1.0 + c * z2);
    }
    return std::abs(0.5 * (a + z1 * b));
}

TEST(HalfBand, CoefficientsFollowTheEllipticDesign)
{
    // The design for a transition band of 0.04 with twelve coefficients, from
    // the closed-form elliptic half-band formula evaluated in high precision.
    const double expected[HalfBand::kCoefficients] = { 0.019059006, 0.073502435, 0.155958248, 0.256499200,
                                                       0.365053690, 0.473278985, 0.575501080, 0.668809501,
                                                       0.752644747, 0.828226593, 0.898063646, 0.965670159 };
    const HalfBand h;
    for (int i = 0; i < HalfBand::kCoefficients; ++i)
        EXPECT_NEAR(h.coefficients()[static_cast<size_t>(i)], expected[i], 1e-7) << i;
}

TEST(HalfBand, FlatPassbandHalfPowerAtQuarterRateDeepStopband)
{
    const HalfBand h;
    double passWorst = 0.0, stopWorst = -1000.0;
    for (double f = 0.0; f <= 0.23; f += 1e-4)
        passWorst = std::max(passWorst, std::abs(toDb(response(h, f))));
    for (double f = 0.27; f <= 0.5; f += 1e-4)
        stopWorst = std::max(stopWorst, toDb(response(h, f)));
    EXPECT_LT(passWorst, 0.01);
    EXPECT_NEAR(toDb(response(h, 0.25)), -3.0103, 0.01);
    EXPECT_LT(stopWorst, -120.0);
}

TEST(HalfBand, DecimatingSinesFollowsTheResponse)
{
    // Sines at the input rate 96 kHz, decimated to 48 kHz; the level is read
    // once the filter has settled.
    struct Case
    {
        double f; // of the input rate
        double minDb, maxDb;
    };
    const Case cases[] = {
        { 0.02, -0.01, 0.01 }, { 0.2, -0.01, 0.01 }, { 0.28, -300.0, -115.0 },
        { 0.45, -300.0, -115.0 },
    };
    for (const Case& c : cases)
    {
        HalfBand h;
        const int n = 1 << 15;
        std::vector<float> buffer = test::sine(c.f * 96000.0, 96000.0, 2 * n);
        h.decimate(buffer.data(), n);
        buffer.resize(static_cast<size_t>(n));
        const double level = test::rms(buffer, 4096) * std::sqrt(2.0);
        EXPECT_GE(toDb(level), c.minDb) << c.f;
        EXPECT_LE(toDb(level), c.maxDb) << c.f;
    }
}
TEST(HalfBand, DecimateGivesTheBitsOfOnePairAtATimeInAnyChunks)
{
    // The block form runs its sections as a wavefront; cut into chunks of any
    // length, including ones shorter than the wavefront, it must give exactly
    // what the pair-by-pair form gives.
    std::vector<float> input = test::sine(1234.5, 96000.0, 2000);
    for (size_t i = 0; i < input.size(); i += 7)
        input[i] += 0.5f; // clicks, so every section's state matters
    const int total = static_cast<int>(input.size()) / 2;

    HalfBand single;
    std::vector<float> expected(static_cast<size_t>(total));
    for (int i = 0; i < total; ++i)
        expected[static_cast<size_t>(i)] = single.process(input[static_cast<size_t>(2 * i)],
                                                          input[static_cast<size_t>(2 * i + 1)]);

    for (const int chunk : { 1, 2, 4, 5, 6, 7, 37, 64, 1000 })
    {
        HalfBand h;
        std::vector<float> got;
        for (int done = 0; done < total;)
        {
            const int m = std::min(chunk, total - done);
            std::vector<float> part(input.begin() + 2 * done, input.begin() + 2 * (done + m));
            h.decimate(part.data(), m);
            got.insert(got.end(), part.begin(), part.begin() + m);
            done += m;
        }
        EXPECT_EQ(got, expected) << chunk;
    }
}
} // namespace
} // namespace kv::dsp
