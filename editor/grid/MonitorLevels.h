#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace kv
{
// What the level monitor measures and holds from frame to frame: a scrolling
// history of the output's RMS level and of the duck envelope, two held peaks
// and the held strobe level. A plain value fed once a frame from a ring of
// recent mono output samples, so tests drive it from a ring of their own.
//
// Message thread. The window is allocated once here; a tick allocates nothing.
class MonitorLevels
{
public:
    static constexpr int kColumns = 180;     // one per frame, about 2.9 s at 16 ms a frame
    static constexpr int kRingSize = 8192;   // the engine's ring of output samples
    static constexpr int kWindowSize = kRingSize;
    static constexpr double kFallbackSampleRate = 48000.0; // before audio is prepared

    // The engine's meters as read this frame.
    struct Readings
    {
        float peakLeft = 0.0f;
        float peakRight = 0.0f;
        float duckLevel = 0.0f;
        float strobeLevel = 0.0f;
    };

    MonitorLevels();

    // One frame of dt seconds at `sampleRate` (0: not prepared yet). `ring`
    // gives writeIndex(), the slot written next, and sample(i) for i in
    // 0..kRingSize-1; the samples due since the last frame are copied from
    // behind the write index, oldest first, and measured.
    template <class Ring>
    void tick(float dt, double sampleRate, const Ring& ring, const Readings& now)
    {
        const int n = takeDueSamples(dt, sampleRate);
        const int w = ring.writeIndex();
        for (int k = 0; k < n; ++k)
            window[static_cast<size_t>(k)] = ring.sample((w - n + k) & (kRingSize - 1));
        measure(n, now);
    }

    // A column's height for a mean square: 0 at -42 dB and below, 1 at 0 dB.
    static float columnOfMeanSquare(double meanSquare) noexcept;

    std::array<float, kColumns> levelHistory {}; // 0..1
    std::array<float, kColumns> duckHistory {};
    int historyPos = 0;        // the column written last; the oldest is the next one
    std::vector<float> window; // the samples of the last measurement, kWindowSize long
    int measured = 0;          // how many of them the last tick took
    double pendingSamples = 0.0; // samples due, the fraction carried to the next frame
    float peakHoldLeft = 0.0f;
    float peakHoldRight = 0.0f;
    float strobeMeter = 0.0f;

private:
    int takeDueSamples(float dt, double sampleRate) noexcept;
    void measure(int n, const Readings& now) noexcept;
};
} // namespace kv
