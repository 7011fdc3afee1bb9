#include "editor/grid/MonitorLevels.h"

#include <cmath>

namespace kv
{
namespace
{
constexpr double kFloorDb = 42.0;      // the history's range below full scale
constexpr double kSilence = 1e-10;     // keeps log10 finite: -100 dB
constexpr float kPeakFall = 0.86f;     // per frame, once a peak has passed
constexpr float kStrobeFall = 0.7f;
} // namespace

MonitorLevels::MonitorLevels() : window(static_cast<size_t>(kWindowSize), 0.0f) {}

float MonitorLevels::columnOfMeanSquare(double meanSquare) noexcept
{
    const double db = 10.0 * std::log10(meanSquare + kSilence);
    const double column = (db + kFloorDb) / kFloorDb;
    // Written so that a level that is not a number reads as silence.
    return column > 0.0 ? static_cast<float>(column < 1.0 ? column : 1.0) : 0.0f;
}

int MonitorLevels::takeDueSamples(float dt, double sampleRate) noexcept
{
    const double rate = sampleRate > 0.0 ? sampleRate : kFallbackSampleRate;
    if (std::isfinite(dt))
        pendingSamples += static_cast<double>(dt) * rate;
    // At least one sample (a negative remainder is carried), at most what the
    // window holds: a stalled frame measures only the latest samples.
    const double whole = std::floor(pendingSamples);
    const int n = whole >= kWindowSize ? kWindowSize : whole < 1.0 ? 1 : static_cast<int>(whole);
    pendingSamples -= n;
    // More than a second behind: drop the backlog rather than chase it.
    if (pendingSamples > rate)
        pendingSamples = 0.0;
    return n;
}

void MonitorLevels::measure(int n, const Readings& now) noexcept
{
    measured = n;
    double sum = 0.0;
    for (int k = 0; k < n; ++k)
    {
        const double x = window[static_cast<size_t>(k)];
        sum += x * x;
    }
    historyPos = (historyPos + 1) % kColumns;
    levelHistory[static_cast<size_t>(historyPos)] = columnOfMeanSquare(sum / n);
    duckHistory[static_cast<size_t>(historyPos)] = now.duckLevel;

    peakHoldLeft = now.peakLeft > peakHoldLeft ? now.peakLeft : peakHoldLeft * kPeakFall;
    peakHoldRight = now.peakRight > peakHoldRight ? now.peakRight : peakHoldRight * kPeakFall;
    strobeMeter = strobeMeter < now.strobeLevel ? now.strobeLevel : strobeMeter * kStrobeFall;
}
} // namespace kv
