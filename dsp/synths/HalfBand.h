#pragma once

#include <array>

namespace kv::dsp
{
// 2:1 decimator for the voices that run at twice the output rate. A two-path
// polyphase IIR half-band low-pass: six first-order allpass sections per path,
// from the elliptic polyphase half-band design for a transition band of 0.04 of
// the input rate. Flat to 0.23 of the input rate, -3 dB at 0.25 and more than
// 120 dB down from 0.27, so nothing above the output's Nyquist folds back.
class HalfBand
{
public:
    static constexpr int kCoefficients = 12;
    static constexpr double kTransition = 0.04; // of the input rate

    HalfBand(); // designs the coefficients and clears the states
    void reset() noexcept;

    // One output sample from two consecutive input samples, the older first.
    float process(float in0, float in1) noexcept
    {
        float a = in1;
        float b = in0;
        for (int i = 0; i < kCoefficients; i += 2)
        {
            const float nextA = (a - y[i]) * c[i] + x[i];
            x[i] = a;
            y[i] = nextA;
            a = nextA;
            const float nextB = (b - y[i + 1]) * c[i + 1] + x[i + 1];
            x[i + 1] = b;
            y[i + 1] = nextB;
            b = nextB;
        }
        return 0.5f * (a + b);
    }

    // Decimates 2n samples of buffer into its first n, in place.
    void decimate(float* buffer, int n) noexcept;

    const std::array<float, kCoefficients>& coefficients() const noexcept { return c; }

private:
    std::array<float, kCoefficients> c {};
    std::array<float, kCoefficients> x {};
    std::array<float, kCoefficients> y {};
};
} // namespace kv::dsp
