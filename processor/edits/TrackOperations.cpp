// Whole-track and whole-pattern edits of the current pattern: copy, paste,
// clear, random parts and variations. Each one that changes something is its
// own named undo step: it opens the transaction, changes tracks through
// changeTrack (stored, stamped and recorded like any edit) and then begins an
// unnamed one, so the next edit does not join it.

#include "processor/PluginProcessor.h"
#include "processor/edits/RandomEdits.h"

namespace kv
{
namespace
{
void clearSteps(TrackData& track)
{
    track.steps.fill(defaultStepWord()); // length and rate stay
}
} // namespace

int KorvaneProcessor::currentPatternIndex() const noexcept
{
    return PatternBank::clampPattern(engine.shared.currentPattern.load());
}

void KorvaneProcessor::copyPattern(int pattern)
{
    patternClipboard = bank.copyPattern(PatternBank::clampPattern(pattern));
    hasPatternClipboard = true;
}

void KorvaneProcessor::pastePattern(int pattern)
{
    if (! hasPatternClipboard)
        return;
    const int target = PatternBank::clampPattern(pattern);
    undoManager.beginNewTransaction("Paste pattern");
    for (int t = 0; t < kNumTracks; ++t)
    {
        const TrackData& source = patternClipboard.tracks[static_cast<size_t>(t)];
        changeTrack(target, t, [&source](TrackData& track) { track = source; });
    }
    // The name joins the tracks' undo step: undo brings back the pattern as it was.
    const juce::String nameBefore = bank.nameOf(target);
    bank.setName(target, patternClipboard.name);
    const juce::String nameAfter = bank.nameOf(target);
    if (nameAfter != nameBefore)
        recordUndo({}, { { target, nameBefore, nameAfter } });
    undoManager.beginNewTransaction();
}

void KorvaneProcessor::clearPattern(int pattern)
{
    const int target = PatternBank::clampPattern(pattern);
    undoManager.beginNewTransaction("Clear pattern");
    for (int t = 0; t < kNumTracks; ++t)
        changeTrack(target, t, clearSteps);
    undoManager.beginNewTransaction();
}

void KorvaneProcessor::copyTrack(int track)
{
    trackClipboard = bank.copyTrack(currentPatternIndex(), PatternBank::clampTrack(track));
    hasTrackClipboard = true;
}

void KorvaneProcessor::pasteTrack(int track)
{
    if (! hasTrackClipboard)
        return;
    undoManager.beginNewTransaction("Paste track");
    changeTrack(currentPatternIndex(), track, [this](TrackData& t) { t = trackClipboard; });
    undoManager.beginNewTransaction();
}

void KorvaneProcessor::clearTrack(int track)
{
    undoManager.beginNewTransaction("Clear track");
    changeTrack(currentPatternIndex(), track, clearSteps);
    undoManager.beginNewTransaction();
}

void KorvaneProcessor::randomTrack(int track)
{
    juce::Random random;
    random.setSeedRandomly();
    randomTrack(track, random);
}

void KorvaneProcessor::randomTrack(int track, juce::Random& random)
{
    const int instrument = PatternBank::clampTrack(track);
    undoManager.beginNewTransaction("Random track");
    changeTrack(currentPatternIndex(), instrument, [&](TrackData& t) { randomPart(t, instrument, random); });
    undoManager.beginNewTransaction();
}

void KorvaneProcessor::vary(int track, bool steps, float amount)
{
    juce::Random random;
    random.setSeedRandomly();
    vary(track, steps, amount, random);
}

void KorvaneProcessor::vary(int track, bool steps, float amount, juce::Random& random)
{
    undoManager.beginNewTransaction("Vary");
    if (steps && track >= 0)
    {
        const int instrument = PatternBank::clampTrack(track);
        changeTrack(currentPatternIndex(), instrument,
                    [&](TrackData& t) { varySteps(t, instrument, amount, random); });
    }
    else
    {
        const auto& catalogue = params();
        for (int i = 0; i < kNumParams; ++i)
        {
            const ParamInfo& info = catalogue[static_cast<size_t>(i)];
            if (! info.varies || info.section != track)
                continue;
            const float current = rawValues[static_cast<size_t>(i)]->load();
            const auto next = variedValue(info, current, amount, random);
            // A value that comes back unchanged is not set again: it would
            // still notify the host and count as an edit.
            if (next && validValue(i, *next) != current)
                setValue(i, *next, false);
        }
    }
    undoManager.beginNewTransaction();
}
} // namespace kv
