/*
 * Replays one build of a factory set by hand and compares it with what buildSet makes. A single
 * Rand runs through the sound design, the five drum parts and the three melodic parts, and its
 * state is checked after each stage, so the first failing check shows which stage began to draw
 * differently. The stages cannot be reordered or skipped, because each starts from the state the
 * one before it left. The parts are then arranged into patterns and matched with the built set.
 */
#include "model/pattern/PatternXml.h"
#include "sets/FactoryParts.h"
#include "sets/FactorySets.h"
#include "sets/FactorySound.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kv::factory
{
namespace
{
// Tracks are compared in their stored step-string form ("4:105;7:46,c3").
juce::String text(const TrackData& track)
{
    // The string carries no length or rate, so the tests check those separately.
    return stepsToText(track);
}

// The first Peak Time set, stage by stage, as buildSet runs it.
TEST(FactoryParts, FirstPeakTimeSetStageByStage)
{
    const Style style = Style::PeakTime;
    Set set = Set::init();
    Kit kit { set };
    Rand rand = Rand::seeded(0, 0);
    sounds(kit, style, rand);
    EXPECT_EQ(rand.state, 16693838745457u);

    // The state each stage leaves. Those after the sound design and the perc
    // parts are fixed by the design; the others were recorded from this
    // generator (print rand.state after each stage to regenerate them).
    PartSets parts;
    parts[kTrackKick] = kickParts(style, rand);
    EXPECT_EQ(rand.state, 247617501155500u);
    parts[kTrackClap] = clapParts(style, rand);
    EXPECT_EQ(rand.state, 216825240951739u);
    parts[kTrackOpen] = openParts(style, rand);
    EXPECT_EQ(rand.state, 204611246627649u);
    // The hat generator takes the open part's slot 1 as input, so the open part has to be drawn
    // first, although hat comes before it in track order.
    parts[kTrackHat] = hatParts(style, rand, parts[kTrackOpen].slot(1));
    EXPECT_EQ(rand.state, 54778858473509u);
    parts[kTrackPerc] = percParts(style, rand);
    EXPECT_EQ(rand.state, 87661304242713u);

    const PartSet& kick = parts[kTrackKick];
    EXPECT_EQ(text(kick.slot(1)), "0:120;4:111;8:109;12:114;14:81,c3");
    EXPECT_EQ(text(kick.slot(2)), "0:120;4:111;8:109;12:114;14:81,c3;15:66,c3");

    const PartSet& clap = parts[kTrackClap];
    EXPECT_EQ(text(clap.slot(1)), "4:105;7:46,c3;12:113");
    EXPECT_EQ(text(clap.slot(2)), "4:105;7:52,c4;12:113");
    EXPECT_EQ(text(clap.slot(3)), "12:100");
    EXPECT_EQ(clap.slot(5).length, 32);
    // The fill in the second half rises by 4 per step from 50 at step 16: step 24 gives 50 + 8 * 4
    // = 82, and step 31 gives 50 + 15 * 4 = 110.
    EXPECT_EQ(text(clap.slot(5)), "4:106;12:108;16:50;18:58;20:66;22:74;24:82,r2;25:86,r2;26:90,r2;27:94,r2;"
                                  "28:98,r3;29:102,r3;30:106,r4;31:110,r4");

    const PartSet& open = parts[kTrackOpen];
    EXPECT_EQ(text(open.slot(1)), "2:97;6:102;10:96;14:92");
    EXPECT_EQ(text(open.slot(2)), text(open.slot(1)));

    const PartSet& hat = parts[kTrackHat];
    EXPECT_EQ(text(hat.slot(1)), "0:68;4:72;8:63;12:61");
    EXPECT_EQ(text(hat.slot(2)), "0:68;4:72;8:63;12:61;15:85,r2");
    EXPECT_EQ(text(hat.slot(3)), "2:88;6:88;10:88;14:88");
    EXPECT_EQ(text(hat.slot(4)), "0:63;1:85;3:93;4:71;5:74;7:86,r2;8:67;9:77;11:87;12:64;13:83;15:86,r2");

    const PartSet& perc = parts[kTrackPerc];
    EXPECT_EQ(perc.slot(1).length, 16);
    EXPECT_EQ(text(perc.slot(1)), "6:80,n5;7:77;10:87");
    EXPECT_EQ(text(perc.slot(2)), "6:80,n5;7:77;10:90;15:72,r2");
    EXPECT_EQ(text(perc.slot(3)), "6:80,n5;10:87");
    EXPECT_EQ(text(perc.slot(4)), "1:79,n7,c3;2:74,n3,c3;4:89,n-2,c3;6:80,n5;7:77;10:90;15:72,r2");

    for (const PartSet& part : parts)
        for (const TrackData& slot : part.slots)
            EXPECT_EQ(slot.rate, part.slot(1).rate);

    // The melodic stages continue from there; together they make the set.
    parts[kTrackBass] = bassParts(style, rand);
    EXPECT_EQ(rand.state, 93380662004366u);
    parts[kTrackStab] = stabParts(style, rand);
    EXPECT_EQ(rand.state, 121705865442454u);
    parts[kTrackSignal] = signalParts(style, rand);
    EXPECT_EQ(rand.state, 275924287973964u);
    // The copy keeps the sound values that the kit wrote into set. Its patterns are emptied so
    // that those arrange does not fill can equal the empty ones of buildSet.
    Set staged = set;
    staged.patterns = {};
    arrange(staged, style, parts);

    Set built;
    buildSet(built, style, 0);
    EXPECT_EQ(built.patterns, staged.patterns);
    // Comparing bytes is stricter than ==, as it also tells 0.0f from -0.0f.
    EXPECT_EQ(std::memcmp(built.values.data(), set.values.data(), sizeof set.values), 0);
    EXPECT_EQ(built.name, kNames[0]);

    // The MAIN pattern end to end.
    const PatternData& main = built.patterns[2];
    EXPECT_EQ(main.name, "MAIN");
    // Rows follow the track index, and each holds the length and the steps. The first five strings
    // repeat slot 1 of the drum parts checked above.
    const std::pair<int, const char*> expected[kNumTracks] = {
        { 16, "0:120;4:111;8:109;12:114;14:81,c3" },
        { 16, "4:105;7:46,c3;12:113" },
        { 16, "0:68;4:72;8:63;12:61" },
        { 16, "2:97;6:102;10:96;14:92" },
        { 16, "6:80,n5;7:77;10:87" },
        { 16, "1:104;2:86;3:86;5:104;6:86;7:86;9:104;10:86;11:86;13:104;14:86;15:86" },
        { 32, "6:100,g2" },
        { 12, "0:80,n5;2:100,g1;6:104,n15;8:118,n7" },
    };
    for (int t = 0; t < kNumTracks; ++t)
    {
        const TrackData& track = main.tracks[static_cast<size_t>(t)];
        EXPECT_EQ(track.length, expected[t].first) << kTrackNames[t];
        EXPECT_EQ(track.rate, 2) << kTrackNames[t];
        EXPECT_EQ(text(track), expected[t].second) << kTrackNames[t];
    }
}
} // namespace
} // namespace kv::factory
