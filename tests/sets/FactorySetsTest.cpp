/*
 * Checks the set names, the repeatability of buildSet and the way arrange turns parts into
 * patterns. The arrangement test feeds in artificial parts whose slots can be told apart, then
 * follows each cell of a style's table to the track it should have produced. A cell holds 0 for
 * silence or a slot number counted from 1, and the eight table rows become patterns 0 to 7. No
 * state passes between the tests.
 */
#include "sets/FactoryParts.h"
#include "sets/FactorySets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace kv::factory
{
namespace
{
constexpr Style kStyles[] = { Style::PeakTime, Style::Hypnotic, Style::Industrial, Style::Acid,
                              Style::Dub,      Style::Detroit,  Style::Minimal,    Style::Electro };

TEST(FactorySets, NamesAreDistinctAndShort)
{
    std::set<std::string> seen;
    for (const char* name : kNames)
    {
        const std::string text(name);
        // Sizes are in bytes, which equal characters here because the loop below admits printable
        // ASCII alone.
        EXPECT_GE(text.size(), 4u) << text;
        EXPECT_LE(text.size(), 16u) << text;
        for (unsigned char c : text)
            EXPECT_TRUE(c >= 0x20 && c < 0x7F) << text;
        EXPECT_TRUE(seen.insert(text).second) << "twice: " << text;
    }
    EXPECT_EQ(seen.size(), 128u);
}

TEST(FactorySets, BuildIsAPureFunctionOfStyleAndIndex)
{
    for (Style style : kStyles)
        for (int index : { 0, 7, 15 })
        {
            Set a, b;
            buildSet(a, style, index);
            // The second build starts from a set with leftovers in its name, values, file and
            // patterns, and must still equal the first. Pattern 12 lies beyond the eight generated
            // ones, so its stale name shows whether the unused patterns are reset too.
            b.name = "dirty";
            b.values.fill(1.0f);
            b.patterns[12].name = "stale";
            b.file = juce::File("/tmp/x.kvset");
            buildSet(b, style, index);

            EXPECT_EQ(a.name, kNames[styleIndex(style) * kSetsPerStyle + index]);
            EXPECT_EQ(a.category, styleIndex(style));
            // The generator leaves this flag off; the set library turns it on for its own copies.
            EXPECT_FALSE(a.factory);
            EXPECT_EQ(b.name, a.name);
            EXPECT_EQ(b.file, juce::File());
            EXPECT_EQ(std::memcmp(a.values.data(), b.values.data(), sizeof a.values), 0);
            EXPECT_EQ(b.patterns, a.patterns);
            for (int p = 0; p < kNumPatterns; ++p)
                EXPECT_EQ(a.patterns[static_cast<size_t>(p)].name, p < 8 ? kPatternNames[p] : "");
        }
}

// Part sets whose every slot is recognisable: slot n of track t has length
// 8 t + n and an on-step at n with velocity 10 t + n.
PartSets markedParts()
{
    PartSets parts;
    for (int t = 0; t < kNumTracks; ++t)
        for (int n = 1; n <= kSlotsPerPart; ++n)
        {
            // For example, slot 3 of track 2 gets length 8 * 2 + 3 = 19 and an on-step at index 3
            // with velocity 23.
            TrackData& track = parts[static_cast<size_t>(t)].slot(n);
            track.length = 8 * t + n;
            track.rate = n % kNumRates;
            track.steps[static_cast<size_t>(n)] = Step { true, 10 * t + n }.pack();
        }
    return parts;
}

TEST(FactorySets, ArrangementPlacesSlotsAndSilence)
{
    const PartSets parts = markedParts();
    for (Style style : kStyles)
    {
        SCOPED_TRACE(styleIndex(style));
        Set set = Set::init();
        set.patterns = {};
        arrange(set, style, parts);
        const Arrangement table = arrangementFor(style);

        for (int s = 0; s < 8; ++s)
            for (int t = 0; t < kNumTracks; ++t)
            {
                const TrackData& track = set.patterns[static_cast<size_t>(s)].tracks[static_cast<size_t>(t)];
                const int code = table[static_cast<size_t>(s)][static_cast<size_t>(t)];
                if (code == 0)
                {
                    // A silent track is a default track except for its length, which comes from
                    // slot 1 of its part: track 3 gives 8 * 3 + 1 = 25.
                    TrackData silent;
                    silent.length = 8 * t + 1;
                    EXPECT_EQ(track, silent) << s << "/" << t;
                }
                else
                {
                    EXPECT_EQ(track, parts[static_cast<size_t>(t)].slot(code)) << s << "/" << t;
                }
            }

        // What every style shares.
        for (int t : { kTrackKick, kTrackClap, kTrackOpen })
            EXPECT_EQ(table[4][static_cast<size_t>(t)], 0) << "BREAK " << t;
        for (int t : { kTrackClap, kTrackOpen, kTrackBass, kTrackSignal })
            EXPECT_EQ(table[0][static_cast<size_t>(t)], 0) << "INTRO " << t;
        // Slot 5 of the clap part is the long fill, 32 steps in the first Peak Time set.
        EXPECT_EQ(table[5][kTrackClap], 5);
        for (int t = 0; t < kNumTracks; ++t)
            EXPECT_EQ(table[6][static_cast<size_t>(t)], style == Style::Acid && t == kTrackStab ? 0 : 2) << t;
        for (int p = 8; p < kNumPatterns; ++p)
            EXPECT_EQ(set.patterns[static_cast<size_t>(p)], PatternData {});
    }

    // A few of the style edits, against the base table of Peak Time.
    const Arrangement peak = arrangementFor(Style::PeakTime);
    EXPECT_EQ(peak[2][kTrackStab], 3);
    EXPECT_EQ(arrangementFor(Style::Dub)[2][kTrackStab], 1);
    EXPECT_EQ(arrangementFor(Style::Dub)[0][kTrackStab], 3);
    EXPECT_EQ(arrangementFor(Style::Hypnotic)[0][kTrackPerc], 3);
    EXPECT_EQ(arrangementFor(Style::Acid)[1][kTrackBass], 3);
    EXPECT_EQ(arrangementFor(Style::Industrial)[4][kTrackStab], 3);
    // Each cell that differs from Peak Time adds one, and Peak Time against itself adds none. An
    // edit that repeats the base value would therefore leave the sum below 24.
    int edits = 0;
    for (Style style : kStyles)
        for (int s = 0; s < 8; ++s)
            for (int t = 0; t < kNumTracks; ++t)
                edits += arrangementFor(style)[static_cast<size_t>(s)][static_cast<size_t>(t)]
                         != peak[static_cast<size_t>(s)][static_cast<size_t>(t)];
    EXPECT_EQ(edits, 4 + 2 + 6 + 6 + 2 + 3 + 1); // every listed edit changes its cell
}
} // namespace
} // namespace kv::factory
