#include "sets/FactorySets.h"

#include "sets/FactoryParts.h"
#include "sets/FactorySound.h"

namespace kv::factory
{
namespace
{
// Which slot of each track's part set a section plays (0 silence), before the
// style's edits. Columns KICK CLAP HAT OPEN PERC BASS STAB SIGNAL.
constexpr Arrangement kBaseArrangement = { {
    { 1, 0, 3, 0, 0, 0, 0, 0 }, // INTRO
    { 1, 1, 1, 1, 3, 0, 0, 0 }, // GROOVE
    { 1, 1, 1, 1, 1, 1, 3, 1 }, // MAIN
    { 1, 1, 4, 1, 4, 1, 1, 4 }, // PEAK
    { 0, 0, 3, 0, 3, 0, 1, 1 }, // BREAK
    { 1, 5, 4, 1, 1, 0, 0, 1 }, // BUILD
    { 2, 2, 2, 2, 2, 2, 2, 2 }, // VARIANT
    { 1, 3, 1, 1, 0, 3, 0, 0 }, // OUTRO
} };

// Cells each style writes over the base table; Peak Time plays it unchanged.
struct Edit
{
    Style style;
    int section;
    int track;
    int code;
};

constexpr Edit kEdits[] = {
    { Style::Hypnotic, kIntro, kTrackPerc, 3 },    { Style::Hypnotic, kGroove, kTrackSignal, 3 },
    { Style::Hypnotic, kMain, kTrackStab, 0 },     { Style::Hypnotic, kPeak, kTrackStab, 3 },
    { Style::Industrial, kMain, kTrackStab, 0 },   { Style::Industrial, kBreak, kTrackStab, 3 },
    { Style::Acid, kGroove, kTrackBass, 3 },       { Style::Acid, kMain, kTrackStab, 0 },
    { Style::Acid, kMain, kTrackSignal, 0 },       { Style::Acid, kPeak, kTrackStab, 3 },
    { Style::Acid, kBreak, kTrackBass, 3 },        { Style::Acid, kVariant, kTrackStab, 0 },
    { Style::Dub, kIntro, kTrackStab, 3 },         { Style::Dub, kGroove, kTrackBass, 1 },
    { Style::Dub, kGroove, kTrackStab, 1 },        { Style::Dub, kMain, kTrackStab, 1 },
    { Style::Dub, kMain, kTrackSignal, 0 },        { Style::Dub, kOutro, kTrackStab, 3 },
    { Style::Detroit, kGroove, kTrackStab, 3 },    { Style::Detroit, kMain, kTrackStab, 1 },
    { Style::Minimal, kGroove, kTrackBass, 3 },    { Style::Minimal, kMain, kTrackStab, 0 },
    { Style::Minimal, kPeak, kTrackStab, 3 },      { Style::Electro, kMain, kTrackStab, 0 },
};
} // namespace

Arrangement arrangementFor(Style style)
{
    Arrangement table = kBaseArrangement;
    for (const Edit& e : kEdits)
        if (e.style == style)
            table[static_cast<size_t>(e.section)][static_cast<size_t>(e.track)] = e.code;
    return table;
}

void arrange(Set& set, Style style, const PartSets& parts)
{
    const Arrangement table = arrangementFor(style);
    for (int s = 0; s < kNumSections; ++s)
    {
        PatternData& pattern = set.patterns[static_cast<size_t>(s)];
        pattern.name = kPatternNames[s];
        for (int t = 0; t < kNumTracks; ++t)
        {
            const PartSet& part = parts[static_cast<size_t>(t)];
            const int code = table[static_cast<size_t>(s)][static_cast<size_t>(t)];
            TrackData& track = pattern.tracks[static_cast<size_t>(t)];
            if (code == 0)
            {
                // A silent track keeps the length of the part it stands in for,
                // so a 32-step part stays in phase when the section changes.
                track = TrackData {};
                track.length = part.slot(1).length;
            }
            else
            {
                track = part.slot(code);
            }
        }
    }
}

void buildSet(Set& set, Style style, int index)
{
    const int s = styleIndex(style);
    set = Set::init();
    set.patterns = {};
    set.category = s;
    set.name = kNames[s * kSetsPerStyle + index];

    Rand rand = Rand::seeded(s, index);
    Kit kit { set };
    sounds(kit, style, rand);

    PartSets parts;
    parts[kTrackKick] = kickParts(style, rand);
    parts[kTrackClap] = clapParts(style, rand);
    parts[kTrackOpen] = openParts(style, rand);
    parts[kTrackHat] = hatParts(style, rand, parts[kTrackOpen].slot(1));
    parts[kTrackPerc] = percParts(style, rand);
    parts[kTrackBass] = bassParts(style, rand);
    parts[kTrackStab] = stabParts(style, rand);
    parts[kTrackSignal] = signalParts(style, rand);

    arrange(set, style, parts);
}
} // namespace kv::factory
