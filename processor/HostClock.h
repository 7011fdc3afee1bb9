#pragma once

#include "dsp/EngineShared.h"
#include "model/Realtime.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace kv
{
// The host's transport for each audio block, as the engine needs it: a tempo,
// a song position in quarter notes and a playing flag.
//
// Hosts differ in how often and how exactly they say where their transport
// is. A VST3 host gives the position in quarter notes with every block, and
// that is taken as it stands. An LV2 host (Ardour with every block, jalv only
// when the transport changes) gives its transport's frame, the bar (counted
// from 0), the beat within the bar and the tempo; the build's copy of the
// framework's LV2 wrapper turns the bar and the beat within it into quarter
// notes as though every bar before had the metre of this one. A host that
// numbers its bars that way leaves out bars of another length: where the bar
// named is the last one named or the next, its start is counted from that
// one's, and what the host's count left out is kept from that bar on, for a
// move there later. A move past a change of metre never heard keeps the
// host's count.
//
// A host that gives no quarter notes at all (the frame and the bar alone)
// is followed the way it moves: every block moves the position on by the
// block's length at that block's tempo, and it is re-anchored where the host
// says something exact:
// - a new bar: the bar line lies between the last block's start and this
//   one's, so the position is brought inside that stretch;
// - a start or a relocate (the frame does not go on from where the last block
//   ended): the frame is turned into beats along the tempo changes heard on
//   the way, or at the tempo alone, and kept inside the bar the host names
//   (its start when the frame falls outside it).
//
// The tempo: the host's, else the last one the host gave, else the set's own
// (`setTempo`), so a host that rolls its transport without a tempo still
// drives the engine. A host that never gave a position leaves the defaults
// (120 BPM, position 0, stopped, no tempo): the own transport plays. Whatever
// the host gives, the position and tempo handed on are finite.
//
// Audio thread only, apart from reset, which runs while no block does.
class HostClock
{
public:
    // The transport at the start of a block of `numSamples` samples, from
    // what `playHead` (may be null) says now or said last.
    dsp::HostInfo blockStart(juce::AudioPlayHead* playHead, int numSamples, double sampleRate,
                             double setTempo) noexcept KV_NONBLOCKING;

    // Forgets everything the host said, as a freshly prepared plug-in knows nothing.
    void reset() noexcept;

private:
    // Where the host's tempo became `bpm` while its transport rolled on.
    struct TempoMark
    {
        juce::int64 frame = 0;
        double ppq = 0.0;
        double bpm = 120.0;
    };
    static constexpr int kMaxMarks = 16;

    // Where a bar of the host's count of bars in one metre starts in quarter
    // notes from the start, counting in the bars of other lengths heard.
    struct BarMark
    {
        juce::int64 bar = 0;
        double offset = 0.0; // from this bar on, what the host's count leaves out
    };

    void take(const juce::AudioPlayHead::PositionInfo& position, double sampleRate, double setTempo) noexcept;
    double countedBarStart(juce::int64 givenBar, double hostStart, double length) noexcept;
    double fromFrameAndBar(bool hasFrame, juce::int64 frame, const juce::Optional<juce::int64>& givenBar, double length,
                           double bpm, bool hadTempo, double oldBpm, bool playing, double sampleRate) noexcept;
    double located(juce::int64 frame, double bpm, double sampleRate) const noexcept;
    void markTempo(juce::int64 frame, double ppq, double bpm) noexcept;
    double offsetAt(juce::int64 atBar) const noexcept;
    void markOffset(juce::int64 atBar, double offset) noexcept;

    dsp::HostInfo held;          // where the transport stands at the next block's start
    bool holding = false;        // the host has given a position
    bool toldLastBlock = false;  // in the last block too
    bool hostGaveTempo = false;  // and a tempo, `hostBpm` the last one
    double hostBpm = 120.0;
    bool knowsFrame = false;     // the frame the transport reaches at the next block's start
    juce::int64 nextFrame = 0;
    bool knowsBar = false;       // the bar the last position named, where it starts, how long it is
    juce::int64 bar = 0;
    double barStart = 0.0;
    double barLength = 4.0;
    int lastBlock = 0;           // samples of the last block
    std::array<TempoMark, kMaxMarks> marks {}; // in frame order
    int numMarks = 0;
    std::array<BarMark, kMaxMarks> barMarks {}; // in bar order
    int numBarMarks = 0;
};
} // namespace kv
