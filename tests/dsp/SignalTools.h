/*
 * Makes test sines and measures buffers: level over a stretch, and the strength of a single
 * frequency. Sums run in double, so long stretches of float samples lose little to rounding.
 */
#pragma once

#include <cmath>
#include <complex>
#include <vector>

// Small measurement helpers for the signal tests.

namespace kv::test
{
inline constexpr double kTestPi = 3.14159265358979323846;

inline std::vector<float> sine(double hz, double sampleRate, int n, float amplitude = 1.0f)
{
    std::vector<float> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        out[static_cast<size_t>(i)] = amplitude * static_cast<float>(std::sin(2.0 * kTestPi * hz * i / sampleRate));
    return out;
}

inline double rms(const std::vector<float>& x, size_t from = 0, size_t to = 0)
{
    // A to of 0 means the end of the buffer, and a larger one is cut to it. An empty stretch gives
    // 0.
    if (to == 0 || to > x.size())
        to = x.size();
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += double(x[i]) * x[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

inline double peak(const std::vector<float>& x, size_t from = 0, size_t to = 0)
{
    if (to == 0 || to > x.size())
        to = x.size();
    double p = 0.0;
    for (size_t i = from; i < to; ++i)
        p = std::max(p, std::abs(double(x[i])));
    return p;
}

inline double toDb(double gain)
{
    // The floor keeps silence finite: a gain of 0 reads -600 dB.
    return 20.0 * std::log10(std::max(gain, 1e-30));
}

// Magnitude of one frequency in a Hann-windowed stretch (Goertzel), scaled so a
// full-scale sine reads 1.
inline double magnitudeAt(const std::vector<float>& x, double hz, double sampleRate, size_t from, size_t to)
{
    std::complex<double> acc = 0.0;
    double windowSum = 0.0;
    // Here to is taken literally: 0 does not mean the end, and from must lie below it.
    const double n = double(to - from);
    for (size_t i = from; i < to; ++i)
    {
        const double k = double(i - from);
        const double w = 0.5 - 0.5 * std::cos(2.0 * kTestPi * k / n);
        acc += w * double(x[i]) * std::polar(1.0, -2.0 * kTestPi * hz * k / sampleRate);
        windowSum += w;
    }
    // Doubled because a real sine splits evenly between hz and -hz; dividing by the window's sum
    // undoes its weighting.
    return 2.0 * std::abs(acc) / windowSum;
}
} // namespace kv::test
