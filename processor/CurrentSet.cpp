// The current set: which library set the parameters and patterns were last
// loaded from, and loading one.

#include "processor/PluginProcessor.h"

#include <cmath>

namespace kv
{
namespace
{
// A loaded set starts on its first pattern with notes, looked for in this order.
constexpr int kStartPatternOrder[kNumPatterns] = { 2, 0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };

// Normalised values closer than this are the same value.
constexpr float kSameNormalised = 1e-7f;
} // namespace

CurrentSet KorvaneProcessor::currentSet() const
{
    const juce::ScopedLock sl(currentLock);
    return { currentName, currentCategory, currentIndex, currentFile };
}

void KorvaneProcessor::loadSetData(const Set& set, int row, int index)
{
    loading = true;
    undoManager.beginNewTransaction("Set");

    std::vector<PatternEdit::Change> changes;
    for (int p = 0; p < kNumPatterns; ++p)
        for (int t = 0; t < kNumTracks; ++t)
        {
            const TrackData now = bank.copyTrack(p, t);
            const TrackData& next = set.patterns[static_cast<size_t>(p)].tracks[static_cast<size_t>(t)];
            if (! (now == next))
                changes.push_back({ p, t, now, next });
        }

    for (int i = 0; i < kNumParams; ++i)
    {
        const auto ii = static_cast<size_t>(i);
        const float v = validValue(i, set.values[ii]);
        referenceValues[ii] = v;
        if (auto* parameter = paramObjects[ii])
        {
            const float normalised = parameter->convertTo0to1(v);
            if (std::abs(normalised - parameter->getValue()) > kSameNormalised)
                parameter->setValueNotifyingHost(normalised);
        }
    }

    for (int p = 0; p < kNumPatterns; ++p)
        bank.setPattern(p, set.patterns[static_cast<size_t>(p)]);
    recordUndo(std::move(changes));

    referencePatterns = set.patterns;
    comparedRevision = 0;
    loading = false;

    {
        const juce::ScopedLock sl(currentLock);
        currentName = set.name;
        currentCategory = row;
        currentIndex = index;
        currentFile = set.file;
    }

    if (! engine.shared.playing.load())
    {
        engine.shared.queuedPattern = -1;
        int first = 0;
        for (int p : kStartPatternOrder)
            if (set.patterns[static_cast<size_t>(p)].hasNotes())
            {
                first = p;
                break;
            }
        engine.shared.currentPattern = first;
    }

    edited = false;
    ++setCounter;
    undoManager.beginNewTransaction();
}
} // namespace kv
