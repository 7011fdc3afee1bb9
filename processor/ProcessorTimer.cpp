// The processor's 50 ms tick on the message thread: recorded notes become
// undoable edits, undo steps are cut at pauses, and unsaved edits are noticed.

#include "processor/PluginProcessor.h"
#include "processor/edits/RecordingEdit.h"

#include <algorithm>
#include <cmath>

namespace kv
{
namespace
{
// Changes to these are performance moves, not edits of the set: the mute and
// solo of every track, the strobe switch, the DJ filter and the space send.
bool ignoredByEditedCheck(int index) noexcept
{
    if (index < kFirstSoundParam)
    {
        const int key = index % kParamsPerTrack;
        return key == param::mute || key == param::solo;
    }
    return index == param::strOn || index == param::mstFilter || index == param::mstSpace;
}

// A parameter differs from the reference by more than this share of its range
// (at least of 1), so float noise from the host's normalised values is not an edit.
constexpr float kEditedTolerance = 0.0001f;
} // namespace

void applyRecording(TrackData& track, const dsp::Recording& record) noexcept
{
    uint64_t& word = track.steps[static_cast<size_t>(record.step & 63)];
    Step step = Step::fromWord(word);
    if (record.merge)
    {
        step.gate = record.gate;
    }
    else
    {
        step.on = true;
        step.velocity = record.velocity;
        step.pitch = record.pitch;
        step.gate = record.gate;
        step.slide = false;
        step.cond = 0;
        step.ratchet = 1;
        step.nudge = 0;
    }
    word = step.pack();
}

void KorvaneProcessor::timerCallback()
{
    applyRecordings();
    repeatReportsAfterRestore();

    // A change noticed more than the pause after the one noticed before starts
    // a new undo step with the next action the undo manager receives. A clock
    // that went backwards starts none.
    const int64_t now = lastChangeMs.load();
    if (now != seenChangeMs)
    {
        if (now - seenChangeMs > kGroupPauseMs)
            undoManager.beginNewTransaction();
        seenChangeMs = now;
    }

    const auto& catalogue = params();
    bool valuesDiffer = false;
    for (int i = 0; i < kNumParams && ! valuesDiffer; ++i)
    {
        if (ignoredByEditedCheck(i))
            continue;
        const ParamInfo& info = catalogue[static_cast<size_t>(i)];
        const float tolerance = std::max(std::abs(info.max - info.min), 1.0f) * kEditedTolerance;
        valuesDiffer = std::abs(rawValues[static_cast<size_t>(i)]->load() - referenceValues[static_cast<size_t>(i)])
                       > tolerance;
    }

    // The patterns are compared only when the bank changed; names do not count.
    const int revision = bank.currentRevision();
    if (revision != comparedRevision)
    {
        comparedRevision = revision;
        patternsEdited = false;
        for (int p = 0; p < kNumPatterns && ! patternsEdited; ++p)
            for (int t = 0; t < kNumTracks && ! patternsEdited; ++t)
                patternsEdited = ! (bank.copyTrack(p, t)
                                    == referencePatterns[static_cast<size_t>(p)].tracks[static_cast<size_t>(t)]);
    }

    edited = valuesDiffer || patternsEdited;
}

void KorvaneProcessor::applyRecordings()
{
    // Each note is its own edit, stored and recorded like any other; the
    // audio thread may push more while this runs, and they are taken too.
    dsp::Recording record;
    while (engine.popRecording(record))
        changeTrack(record.pattern, record.track, [record](TrackData& t) { applyRecording(t, record); });
}

void KorvaneProcessor::storeAsReference()
{
    for (int i = 0; i < kNumParams; ++i)
        referenceValues[static_cast<size_t>(i)] = rawValues[static_cast<size_t>(i)]->load();
    for (int p = 0; p < kNumPatterns; ++p)
        referencePatterns[static_cast<size_t>(p)] = bank.copyPattern(p);
    comparedRevision = 0; // compare again on the next tick
}
} // namespace kv
