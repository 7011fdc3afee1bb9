#include "sets/FactoryParts.h"
#include "sets/FactorySets.h"
#include "tools/FactorySetHash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv::factory
{
namespace
{
struct Built
{
    Style style;
    int index;
    Set set;
};

const std::vector<Built>& allSets()
{
    static const std::vector<Built> sets = []
    {
        std::vector<Built> list;
        for (int s = 0; s < kNumStyles; ++s)
            for (int i = 0; i < kSetsPerStyle; ++i)
            {
                Built b { static_cast<Style>(s), i, {} };
                buildSet(b.set, b.style, i);
                list.push_back(std::move(b));
            }
        return list;
    }();
    return sets;
}

const TrackData& trackOf(const Set& set, int section, int track)
{
    return set.patterns[static_cast<size_t>(section)].tracks[static_cast<size_t>(track)];
}

// The fingerprint of all 128 sets. The same value must come out of every build
// type (the sanitizer build is Debug) and platform: a difference means float
// contraction, undefined behaviour or a changed draw. After a deliberate change
// of the generator, regenerate it with build/release/tools/korvane_sethash.
TEST(FactoryInvariants, FingerprintOfAllSets)
{
    EXPECT_EQ(tools::fingerprintText(tools::factorySetsHash()), "0x913cb2e33aadd04a")
        << "build/release/tools/korvane_sethash prints the fingerprint of the sets as built";
}

TEST(FactoryInvariants, NamesCountsAndCategories)
{
    const auto& sets = allSets();
    ASSERT_EQ(sets.size(), 128u);
    for (const Built& b : sets)
    {
        EXPECT_EQ(b.set.category, styleIndex(b.style));
        EXPECT_EQ(b.set.name, kNames[styleIndex(b.style) * kSetsPerStyle + b.index]);
        EXPECT_FALSE(b.set.factory); // the library raises it
        EXPECT_EQ(b.set.file, juce::File());
    }
}

// Every step word is one that unpack and pack leave alone, nothing is written
// at or beyond a track's length, and patterns 8..15 are empty.
TEST(FactoryInvariants, EveryTrackIsWellFormed)
{
    for (const Built& b : allSets())
    {
        SCOPED_TRACE(b.set.name.toStdString());
        for (int p = 0; p < kNumPatterns; ++p)
        {
            const PatternData& pattern = b.set.patterns[static_cast<size_t>(p)];
            if (p >= kNumSections)
            {
                EXPECT_EQ(pattern, PatternData {}) << p;
                continue;
            }
            EXPECT_EQ(pattern.name, kPatternNames[p]);
            for (int t = 0; t < kNumTracks; ++t)
            {
                const TrackData& track = pattern.tracks[static_cast<size_t>(t)];
                EXPECT_TRUE(track.length >= 1 && track.length <= kMaxSteps);
                EXPECT_TRUE(track.rate == 2 || (track.rate == 1 && t == kTrackHat)) << p << "/" << t;
                for (int i = 0; i < kMaxSteps; ++i)
                {
                    const uint64_t word = track.steps[static_cast<size_t>(i)];
                    EXPECT_EQ(Step::fromWord(word).pack(), word) << p << "/" << t << " step " << i;
                    if (i >= track.length)
                    {
                        EXPECT_EQ(word, defaultStepWord()) << p << "/" << t << " step " << i;
                    }
                }
            }
        }
    }
}

TEST(FactoryInvariants, SilentSectionsAndTheBuildRoll)
{
    TrackData roll;
    roll.length = 32;
    for (const auto& [step, velocity, ratchet] : std::initializer_list<std::tuple<int, int, int>> {
             { 4, 106, 1 },  { 12, 108, 1 }, { 16, 50, 1 },  { 18, 58, 1 },  { 20, 66, 1 },
             { 22, 74, 1 },  { 24, 82, 2 },  { 25, 86, 2 },  { 26, 90, 2 },  { 27, 94, 2 },
             { 28, 98, 3 },  { 29, 102, 3 }, { 30, 106, 4 }, { 31, 110, 4 } })
    {
        Step s = hit(velocity);
        s.ratchet = ratchet;
        put(roll, step, s);
    }

    for (const Built& b : allSets())
    {
        SCOPED_TRACE(b.set.name.toStdString());
        auto expectSilent = [&](int section, int track)
        {
            TrackData silent;
            silent.length = trackOf(b.set, kMain, track).length; // slot 1's length, played or silent in MAIN
            EXPECT_EQ(trackOf(b.set, section, track), silent) << section << "/" << track;
        };
        for (int t : { kTrackClap, kTrackOpen, kTrackBass, kTrackSignal })
            expectSilent(kIntro, t);
        for (int t : { kTrackKick, kTrackClap, kTrackOpen })
            expectSilent(kBreak, t);

        EXPECT_EQ(trackOf(b.set, kBuild, kTrackClap), roll);
    }
}

TEST(FactoryInvariants, PartRulesHoldInEverySet)
{
    for (const Built& b : allSets())
    {
        SCOPED_TRACE(b.set.name.toStdString());
        const Set& set = b.set;

        // The kick always opens the bar at full strength; an Electro fill ends
        // on its "1:2" hit.
        EXPECT_EQ(trackOf(set, kMain, kTrackKick).steps[0], hit(120).pack());
        if (b.style == Style::Electro)
        {
            EXPECT_EQ(trackOf(set, kVariant, kTrackKick).steps[15], hit(80, cond::oneOfTwo).pack());
        }

        // The closed hat never doubles the open hat in the full styles.
        const bool sparse = b.style == Style::Hypnotic || b.style == Style::Dub || b.style == Style::Minimal;
        const TrackData& hat = trackOf(set, kMain, kTrackHat);
        if (!sparse && hat.rate == 2)
        {
            for (int i = 0; i < 16; ++i)
                EXPECT_FALSE(isOn(hat, i) && isOn(trackOf(set, kMain, kTrackOpen), i)) << i;
        }
        if (hat.rate == 1)
        {
            EXPECT_EQ(hat.length, 12);
            Step accent = hit(85);
            accent.ratchet = 2;
            EXPECT_EQ(trackOf(set, kVariant, kTrackHat).steps[11], accent.pack());
        }

        // Perc: no step beyond its length, at most as many notes as placements.
        const TrackData& perc = trackOf(set, kMain, kTrackPerc);
        int percNotes = 0;
        for (int i = 0; i < perc.length; ++i)
            percNotes += isOn(perc, i) ? 1 : 0;
        EXPECT_GE(percNotes, 1);
        EXPECT_LE(percNotes, std::max(2, perc.length - 2));

        // Acid and Electro stabs carry the "2:2" answer on step 14.
        const int stabSection = b.style == Style::Electro ? kPeak : b.style == Style::Acid ? kBreak : -1;
        if (stabSection >= 0)
        {
            const Step answer = Step::fromWord(trackOf(set, stabSection, kTrackStab).steps[14]);
            EXPECT_TRUE(answer.on);
            EXPECT_EQ(answer.cond, cond::twoOfTwo);
            EXPECT_EQ(answer.velocity, 88);
        }

        // Dub bass lines share their row; they differ at most in the pitch
        // of steps 16 and 18.
        if (b.style == Style::Dub)
        {
            const TrackData& a = trackOf(set, kGroove, kTrackBass);
            const TrackData& other = trackOf(set, kVariant, kTrackBass);
            EXPECT_EQ(a.length, 32);
            for (int i = 0; i < kMaxSteps; ++i)
            {
                Step x = Step::fromWord(a.steps[static_cast<size_t>(i)]);
                Step y = Step::fromWord(other.steps[static_cast<size_t>(i)]);
                if (i == 16 || i == 18)
                    x.pitch = y.pitch;
                EXPECT_EQ(x.pack(), y.pack()) << i;
            }
        }

        // The peak's signal line is the main one with its "50%" steps made sure.
        if (b.style != Style::Acid && b.style != Style::Dub)
        {
            const TrackData& a = trackOf(set, kMain, kTrackSignal);
            const TrackData& sure = trackOf(set, kPeak, kTrackSignal);
            EXPECT_EQ(sure.length, a.length);
            for (int i = 0; i < kMaxSteps; ++i)
            {
                Step x = Step::fromWord(a.steps[static_cast<size_t>(i)]);
                if (x.on && x.cond == cond::p50)
                    x.cond = cond::always;
                EXPECT_EQ(sure.steps[static_cast<size_t>(i)], x.pack()) << i;
            }
        }
    }
}
} // namespace
} // namespace kv::factory
