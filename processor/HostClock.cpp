#include "processor/HostClock.h"

#include <algorithm>
#include <cmath>

namespace kv
{
namespace
{
using Position = juce::AudioPlayHead::PositionInfo;

// Positions beyond this many quarter notes are bad input; the engine keeps
// its step arithmetic far inside 64 bits below it.
constexpr double kMaxPosition = 1.0e9;

bool usable(double value) noexcept
{
    return std::isfinite(value) && std::abs(value) <= kMaxPosition;
}

// The song position in quarter notes of a position the host gave, in the
// order of how exact each form is:
// - the position in quarter notes, when given;
// - else the bar (an LV2 host's time:bar, counted from 0) with the time
//   signature: the wrapper drops the beat within the bar (time:barBeat), so
//   that part comes from the transport's frame at the tempo, which is exact
//   for a constant tempo; when the frame does not fall inside the bar (the
//   tempo changed on the way there) the bar's start is the best left;
// - else the frame alone at the tempo;
// - else wherever the transport was held to be.
double positionOf(const Position& position, double bpm, bool hasTempo, double sampleRate, double heldPpq) noexcept
{
    if (const auto ppq = position.getPpqPosition(); ppq.hasValue() && usable(*ppq))
        return *ppq;

    double fromFrame = std::nan("");
    if (const auto frames = position.getTimeInSamples(); frames.hasValue() && hasTempo && sampleRate > 0.0)
        fromFrame = static_cast<double>(*frames) / sampleRate * bpm / 60.0;

    const auto bar = position.getBarCount();
    const auto signature = position.getTimeSignature();
    if (bar.hasValue() && signature.hasValue() && signature->numerator > 0 && signature->denominator > 0)
    {
        const double barLength = signature->numerator * 4.0 / signature->denominator;
        const double barStart = static_cast<double>(*bar) * barLength;
        if (usable(barStart))
            return fromFrame >= barStart && fromFrame < barStart + barLength ? fromFrame : barStart;
    }
    return usable(fromFrame) ? fromFrame : heldPpq;
}
} // namespace

dsp::HostInfo HostClock::blockStart(juce::AudioPlayHead* playHead, int numSamples, double sampleRate) noexcept
{
    const auto position = playHead != nullptr ? playHead->getPosition() : juce::Optional<Position>();
    if (position.hasValue())
    {
        dsp::HostInfo info;
        if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite(*bpm))
        {
            info.bpm = *bpm;
            info.hasTempo = true;
        }
        else if (holding && held.hasTempo)
        {
            // A position that leaves the tempo out keeps the one given before.
            info.bpm = held.bpm;
            info.hasTempo = true;
        }
        info.playing = position->getIsPlaying();
        info.ppq = positionOf(*position, info.bpm, info.hasTempo, sampleRate, holding ? held.ppq : 0.0);
        held = info;
        holding = true;
    }
    else if (! holding)
        return {};

    const dsp::HostInfo now = held;
    // Where the next block starts, should the host say nothing new by then;
    // the same advance the callback makes from chunk to chunk.
    if (held.playing && numSamples > 0)
    {
        const double samplesPerQuarter = std::max(sampleRate * 60.0 / std::max(held.bpm, 1.0), 1.0);
        const double next = held.ppq + numSamples / samplesPerQuarter;
        held.ppq = usable(next) ? next : held.ppq;
    }
    return now;
}

void HostClock::reset() noexcept
{
    held = {};
    holding = false;
}
} // namespace kv
