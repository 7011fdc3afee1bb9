#include "processor/HostClock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv
{
namespace
{
using Position = juce::AudioPlayHead::PositionInfo;

// Positions beyond this many quarter notes are bad input; the engine keeps
// its step arithmetic far inside 64 bits below it.
constexpr double kMaxPosition = 1.0e9;

// Frames beyond this are bad input too (ten thousand years at 192 kHz);
// below it frames add and subtract without overflow and convert exactly.
constexpr juce::int64 kMaxFrame = juce::int64 { 1 } << 52;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Bar starts this close, in quarter notes, are the same: the host's and the
// counted ones are sums of whole bar lengths.
constexpr double kSameOffset = 1.0e-6;

// Opens a slot at `at` among the first `count` of `marks`, which are kept in
// order. With every slot taken the furthest mark goes; false, and nothing
// opened, when `at` lies past it (the new mark itself would be the furthest).
template <typename Mark, size_t N>
bool openSlot(std::array<Mark, N>& marks, int& count, typename std::array<Mark, N>::iterator at) noexcept
{
    const auto first = marks.begin();
    if (count == static_cast<int>(N))
    {
        if (at == first + count)
            return false;
        --count;
    }
    std::copy_backward(at, first + count, first + count + 1);
    ++count;
    return true;
}

bool usable(double value) noexcept
{
    return std::isfinite(value) && std::abs(value) <= kMaxPosition;
}

// Quarter notes a sample lasts at `bpm`; the callback moves its chunks on at
// the same rate, with at least 1 BPM and one sample a quarter note.
double quartersPerSample(double bpm, double sampleRate) noexcept
{
    return 1.0 / std::max(sampleRate * 60.0 / std::max(bpm, 1.0), 1.0);
}

// The bar length in quarter notes of a time signature, or `fallback`.
double barLengthOf(const juce::Optional<juce::AudioPlayHead::TimeSignature>& signature, double fallback) noexcept
{
    if (signature.hasValue() && signature->numerator > 0 && signature->denominator > 0)
        return signature->numerator * 4.0 / signature->denominator;
    return fallback;
}
} // namespace

dsp::HostInfo HostClock::blockStart(juce::AudioPlayHead* playHead, int numSamples, double sampleRate,
                                    double setTempo) noexcept
{
    const auto position = playHead != nullptr ? playHead->getPosition() : juce::Optional<Position>();
    if (position.hasValue())
        take(*position, sampleRate, setTempo);
    else if (! holding)
        return {};
    else
    {
        held.bpm = hostGaveTempo ? hostBpm : setTempo;
        toldLastBlock = false;
    }

    const dsp::HostInfo now = held;
    // Where the next block starts, should the host say nothing new by then;
    // the same advance the callback makes from chunk to chunk.
    lastBlock = std::max(numSamples, 0);
    if (held.playing)
    {
        const double next = held.ppq + lastBlock * quartersPerSample(held.bpm, sampleRate);
        held.ppq = usable(next) ? next : held.ppq;
        nextFrame += lastBlock;
    }
    return now;
}

void HostClock::take(const Position& position, double sampleRate, double setTempo) noexcept
{
    const bool hadTempo = hostGaveTempo;
    const double oldBpm = held.bpm;
    if (const auto bpm = position.getBpm(); bpm.hasValue() && std::isfinite(*bpm))
    {
        hostBpm = *bpm;
        hostGaveTempo = true;
    }
    const double bpm = hostGaveTempo ? hostBpm : setTempo;
    const bool playing = position.getIsPlaying();
    // A frame out of range counts as none. Kept as a flag and a value, not an
    // optional: g++ at -O1 cannot follow an optional's value through the
    // branches below and warns of it as unset.
    const auto givenFrame = position.getTimeInSamples();
    const bool hasFrame = givenFrame.hasValue() && *givenFrame <= kMaxFrame && *givenFrame >= -kMaxFrame;
    const juce::int64 frame = hasFrame ? *givenFrame : 0;
    const auto givenBar = position.getBarCount();
    const double length = barLengthOf(position.getTimeSignature(), barLength);

    double ppq = 0.0;
    if (const auto given = position.getPpqPosition(); given.hasValue() && usable(*given))
    {
        // Where the host says it is. A host that numbers its bars may count
        // them all in the metre of the bar it is in (an LV2 host's bar and
        // beat within it, taken as quarter notes by the framework's wrapper):
        // the bars of another length rolled through are counted in.
        ppq = *given;
        const auto hostBarStart = position.getPpqPositionOfLastBarStart();
        if (hostBarStart.hasValue() && usable(*hostBarStart) && givenBar.hasValue())
        {
            const double counted = ppq + countedBarStart(*givenBar, *hostBarStart, length) - *hostBarStart;
            ppq = usable(counted) ? counted : ppq;
        }
        else
            knowsBar = false;
    }
    else
        ppq = fromFrameAndBar(hasFrame, frame, givenBar, length, bpm, hadTempo, oldBpm, playing, sampleRate);

    held = { bpm, ppq, playing, true };
    holding = true;
    toldLastBlock = true;
    knowsFrame = hasFrame;
    nextFrame = frame;
}

double HostClock::countedBarStart(juce::int64 givenBar, double hostStart, double length) noexcept
{
    // The bar the last position named or the one after it starts where the
    // bars counted say; any other (a move) where the host's count, corrected
    // as for the bars heard before it, puts it.
    double start = hostStart + offsetAt(givenBar);
    const bool nextBar = givenBar > bar && givenBar - 1 == bar; // no overflow at the ends of the range
    if (knowsBar && (givenBar == bar || nextBar))
    {
        start = givenBar == bar ? barStart : barStart + barLength;
        if (std::abs((start - hostStart) - offsetAt(givenBar)) > kSameOffset)
            markOffset(givenBar, start - hostStart);
    }
    knowsBar = usable(start);
    if (knowsBar)
    {
        bar = givenBar;
        barStart = start;
        barLength = length;
    }
    return knowsBar ? start : hostStart;
}

// Where a position with no quarter notes is (the frame, the bar and the
// tempo): moved on from the last block while the transport rolls on, located
// from the frame otherwise, and kept inside the bar the host names.
double HostClock::fromFrameAndBar(bool hasFrame, juce::int64 frame, const juce::Optional<juce::int64>& givenBar,
                                  double length, double bpm, bool hadTempo, double oldBpm, bool playing,
                                  double sampleRate) noexcept
{
    // Rolling on: the transport played through the last block and this one
    // starts where that one ended. Anything else is a start or a move.
    const bool rollingOn = holding && held.playing && playing && (! hasFrame || (knowsFrame && frame == nextFrame));

    // Where the bar the host names starts. Rolling on, it is counted from the
    // last bar named, whose length may differ from this one's (a change of
    // metre at the bar line); after a move, from bar 0.
    double start = kNaN;
    if (givenBar.hasValue())
        start = rollingOn && knowsBar
                    ? barStart + (static_cast<double>(*givenBar) - static_cast<double>(bar)) * barLength
                    : static_cast<double>(*givenBar) * length;
    const bool hasBar = usable(start);

    double ppq = 0.0;
    if (rollingOn)
    {
        // Kept the way the host moved it, inside the bar the host names. Told
        // of the bar just before it in the last block, the bar line lies
        // within that block: the position is no further past the line than
        // the block lasted, at the faster of the two tempos.
        ppq = held.ppq;
        if (hasBar)
        {
            const bool crossedLastBlock = toldLastBlock && knowsBar && *givenBar == bar + 1;
            const double latest = crossedLastBlock
                                      ? start + lastBlock * quartersPerSample(std::max(oldBpm, bpm), sampleRate)
                                      : std::nextafter(start + length, start);
            ppq = std::clamp(ppq, start, std::max(latest, start));
        }
        if (hasFrame && hadTempo && hostGaveTempo && bpm != oldBpm)
            markTempo(frame, ppq, bpm);
    }
    else
    {
        // Where a start or a move lands: the frame in beats, kept inside the
        // bar the host names (its start, when the frame falls outside).
        ppq = hasFrame && sampleRate > 0.0 ? located(frame, bpm, sampleRate) : kNaN;
        if (hasBar)
            ppq = ppq >= start && ppq < start + length ? ppq : start;
        else if (! usable(ppq))
            ppq = holding ? held.ppq : 0.0;
    }

    knowsBar = hasBar;
    if (hasBar)
    {
        bar = *givenBar;
        barStart = start;
        barLength = length;
    }
    return ppq;
}

// The frame in quarter notes along the tempo changes heard: from the last
// change at or before it, when that change was to the tempo the host gives
// now; else at that tempo from the start, which is exact while the tempo has
// not changed on the way.
double HostClock::located(juce::int64 frame, double bpm, double sampleRate) const noexcept
{
    const double perSample = quartersPerSample(bpm, sampleRate);
    for (int i = numMarks - 1; i >= 0; --i)
    {
        const TempoMark& mark = marks[static_cast<size_t>(i)];
        if (mark.frame > frame)
            continue;
        if (mark.bpm == bpm)
            return mark.ppq + static_cast<double>(frame - mark.frame) * perSample;
        break;
    }
    return static_cast<double>(frame) * perSample;
}

// Keeps the marks in frame order. A change heard again (a loop passing over
// it) replaces what was heard within a block of it; with every slot taken,
// the furthest mark goes.
void HostClock::markTempo(juce::int64 frame, double ppq, double bpm) noexcept
{
    const auto first = marks.begin();
    auto at = first;
    while (at != first + numMarks && at->frame < frame - lastBlock)
        ++at;
    auto end = at;
    while (end != first + numMarks && end->frame <= frame + lastBlock)
        ++end;

    if (at == end)
    {
        if (! openSlot(marks, numMarks, at))
            return;
    }
    else
    {
        std::copy(end, first + numMarks, at + 1);
        numMarks -= static_cast<int>(end - at) - 1;
    }
    *at = { frame, ppq, bpm };
}

double HostClock::offsetAt(juce::int64 atBar) const noexcept
{
    for (int i = numBarMarks - 1; i >= 0; --i)
        if (barMarks[static_cast<size_t>(i)].bar <= atBar)
            return barMarks[static_cast<size_t>(i)].offset;
    return 0.0;
}

// Keeps the marks in bar order, one a bar; with every slot taken, the
// furthest mark goes.
void HostClock::markOffset(juce::int64 atBar, double offset) noexcept
{
    const auto first = barMarks.begin();
    const auto end = first + numBarMarks;
    auto at = std::lower_bound(first, end, atBar, [](const BarMark& m, juce::int64 b) { return m.bar < b; });
    if ((at == end || at->bar != atBar) && ! openSlot(barMarks, numBarMarks, at))
        return;
    *at = { atBar, offset };
}

void HostClock::reset() noexcept
{
    *this = HostClock();
}
} // namespace kv
