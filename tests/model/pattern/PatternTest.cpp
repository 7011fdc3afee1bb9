/*
 * Pins down how a step packs into a 64-bit word, how the pattern bank stores such words, and a few
 * facts about the shared name and value tables. The step tests send fields through pack() and back
 * through Step::fromWord(), which accepts arbitrary bits and still yields fields in range. The
 * bank tests write through setTrack(), setPattern() or setName() and read copies back: step words
 * pass through unchanged, while indices, lengths, rates and names are limited. The bank's revision
 * counter rises with writes, and one test reads while another thread writes.
 */
#include "model/Choices.h"
#include "model/Vocabulary.h"
#include "model/pattern/Pattern.h"

#include <gtest/gtest.h>

#include <random>

namespace kv
{
namespace
{
TEST(StepWord, DefaultStep)
{
    // Velocity sits in bits 1 to 7 (100 << 1 = 0xC8) above the on bit, pitch in bits 8 to 15 with
    // 128 added (0x80 means 0), nudge in bits 25 to 31 with 64 added (64 << 25 = 0x80000000) and
    // gate from bit 32 (3 << 32). Ratchet is stored less one, so a ratchet of 1 leaves its bits at
    // zero.
    EXPECT_EQ(defaultStepWord(), 0x3800080C8ull);
    EXPECT_EQ(Step {}.pack(), 0x3800080C8ull);
    const Step step = Step::fromWord(0x3800080C8ull);
    EXPECT_FALSE(step.on);
    EXPECT_EQ(step.velocity, 100);
    EXPECT_EQ(step.pitch, 0);
    EXPECT_EQ(step.gate, 3);
    EXPECT_EQ(step.nudge, 0);
    EXPECT_EQ(step.ratchet, 1);
}

TEST(StepWord, PackClampsEveryField)
{
    struct Case
    {
        Step step;
        int Step::*field;
        int expected;
    };
    auto with = [](int Step::*field, int value)
    {
        Step s;
        s.*field = value;
        return s;
    };
    // Velocity 200, ratchet 9 and gate 16 do not fit their bits, so pack() must clamp before it
    // shifts: cut to seven bits, 200 would come back as 72. Pitch 60 does fit its byte, so that
    // case holds whether packing or reading clamps it.
    const Case cases[] = {
        { with(&Step::velocity, 0), &Step::velocity, 1 },     { with(&Step::velocity, 200), &Step::velocity, 127 },
        { with(&Step::pitch, -60), &Step::pitch, -48 },       { with(&Step::pitch, 60), &Step::pitch, 48 },
        { with(&Step::ratchet, 0), &Step::ratchet, 1 },       { with(&Step::ratchet, 9), &Step::ratchet, 8 },
        { with(&Step::cond, 25), &Step::cond, 19 },           { with(&Step::cond, -2), &Step::cond, 0 },
        { with(&Step::nudge, 30), &Step::nudge, 24 },         { with(&Step::nudge, -30), &Step::nudge, -24 },
        { with(&Step::gate, 16), &Step::gate, 15 },           { with(&Step::gate, -1), &Step::gate, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Step::fromWord(c.step.pack()).*c.field, c.expected);
}

TEST(StepWord, UnpackReadsAnyWord)
{
    // An all-zero word is not the default step. Its pitch and nudge bits mean -128 and -64, which
    // clamp to -48 and -24, and velocity 0 is raised to 1.
    const Step zero = Step::fromWord(0);
    EXPECT_FALSE(zero.on);
    EXPECT_EQ(zero.velocity, 1);
    EXPECT_EQ(zero.pitch, -48);
    EXPECT_FALSE(zero.slide);
    EXPECT_EQ(zero.cond, 0);
    EXPECT_EQ(zero.ratchet, 1);
    EXPECT_EQ(zero.nudge, -24);
    EXPECT_EQ(zero.gate, 0);

    const uint64_t base = defaultStepWord();
    // A full pitch byte means 255 - 128 = 127, which clamps to 48; the nudge below likewise means
    // 127 - 64 = 63 and clamps to 24.
    EXPECT_EQ(Step::fromWord((base & ~0xFF00ull) | 0xFF00ull).pitch, 48);
    EXPECT_EQ(Step::fromWord((base & ~(0x7Full << 25)) | (127ull << 25)).nudge, 24);
    EXPECT_EQ(Step::fromWord(base | (31ull << 17)).cond, 19);
    // Bits 36 to 63 are dropped on reading, so packing again gives the plain default word.
    EXPECT_EQ(Step::fromWord(base | 0xFFFFFFF000000000ull).pack(), base);

    // With the fields at their limits together, a value spilling into its neighbour's bits would
    // show up in the neighbour.
    Step full;
    full.on = true;
    full.velocity = 127;
    full.pitch = -48;
    full.slide = true;
    full.cond = 19;
    full.ratchet = 8;
    full.nudge = 24;
    full.gate = 15;
    const Step back = Step::fromWord(full.pack());
    EXPECT_TRUE(back.on && back.slide);
    EXPECT_EQ(back.velocity, 127);
    EXPECT_EQ(back.pitch, -48);
    EXPECT_EQ(back.cond, 19);
    EXPECT_EQ(back.ratchet, 8);
    EXPECT_EQ(back.nudge, 24);
    EXPECT_EQ(back.gate, 15);
}

TEST(StepWord, UnpackThenPackIsIdempotent)
{
    // The fixed seed gives the same words on each run, so a failure can be repeated.
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i)
    {
        const uint64_t word = random();
        const uint64_t valid = Step::fromWord(word).pack();
        EXPECT_EQ(valid >> 36, 0u);
        EXPECT_EQ(Step::fromWord(valid).pack(), valid);
    }
}

TEST(PatternBank, SetTrackClampsAndAddresses)
{
    PatternBank bank;
    TrackData data;
    data.length = 0;
    data.rate = 9;
    data.steps[3] = 0xDEADull; // words are stored as given
    // Pattern 20 lands on 15 and track -3 on 0, which is why the copy is taken from (15, 0).
    bank.setTrack(20, -3, data);
    const TrackData stored = bank.copyTrack(15, 0);
    EXPECT_EQ(stored.length, 1);
    EXPECT_EQ(stored.rate, 5);
    EXPECT_EQ(stored.steps[3], 0xDEADull);
    EXPECT_EQ(bank.revision.load(), 1);

    data.length = 100;
    data.rate = -1;
    bank.setTrack(0, 7, data);
    EXPECT_EQ(bank.copyTrack(0, 7).length, 64);
    EXPECT_EQ(bank.copyTrack(0, 7).rate, 0);
    // Reading clamps its indices as well: track 9 gives track 7, written just above.
    EXPECT_EQ(bank.copyTrack(0, 9).length, 64);
}

TEST(PatternBank, PatternNamesAndRevisions)
{
    PatternBank bank;
    bank.clearAll();
    // 16 patterns times 9, for eight tracks and a name each; setPattern() below adds the same 9
    // for its one pattern.
    EXPECT_EQ(bank.revision.load(), 144);
    for (int p = 0; p < kNumPatterns; ++p)
    {
        EXPECT_EQ(bank.copyPattern(p), PatternData {});
        EXPECT_FALSE(bank.hasNotes(p));
    }

    PatternData pattern;
    pattern.name = "ABCDEFGHIJKLMNOPQRST";
    pattern.tracks[6].steps[2] = Step { true }.pack();
    bank.setPattern(4, pattern);
    EXPECT_EQ(bank.revision.load(), 144 + 9);
    EXPECT_EQ(bank.copyPattern(4).name, "ABCDEFGHIJKLMNOP");
    EXPECT_TRUE(bank.hasNotes(4));

    // Multi-byte characters count as one each.
    const juce::String umlauts = juce::String::fromUTF8("\xc3\xa4\xc3\xb6\xc3\xbc\xe2\x82\xac\xf0\x9f\x8e\xb5"
                                                        "abcdefghijklmnop");
    // The first five characters take 13 bytes, so the 16 kept are those five and the letters a to
    // k. The literals are split because a hex escape swallows all hex digits that follow, and
    // "abcdef" would be read as part of the last one.
    bank.setName(1, umlauts);
    EXPECT_EQ(bank.copyPattern(1).name,
              juce::String::fromUTF8("\xc3\xa4\xc3\xb6\xc3\xbc\xe2\x82\xac\xf0\x9f\x8e\xb5"
                                     "abcdefghijk"));
    EXPECT_EQ(bank.copyPattern(1).name.length(), 16);
    EXPECT_EQ(cutPatternName("short"), "short");
    EXPECT_EQ(cutPatternName(""), "");
}

TEST(PatternData, HasNotesOnlyWithinLength)
{
    PatternData pattern;
    pattern.tracks[2].steps[20] = Step { true }.pack();
    EXPECT_FALSE(pattern.hasNotes());
    // Length 21 covers steps 0 to 20, just enough to reach the note; the default length stops
    // short of it.
    pattern.tracks[2].length = 21;
    EXPECT_TRUE(pattern.hasNotes());
    pattern.tracks[2].length = 0;
    EXPECT_FALSE(pattern.hasNotes());
    // The scan has to stop at the 64 steps that exist, however large the length is.
    pattern.tracks[2].length = 1000;
    EXPECT_TRUE(pattern.hasNotes());
    pattern.tracks[2] = TrackData {};
    pattern.tracks[7].steps[63] = Step { true }.pack();
    pattern.tracks[7].length = 200;
    EXPECT_TRUE(pattern.hasNotes());
}

TEST(PatternBank, ReaderNeverSeesTornWords)
{
    PatternBank bank;
    bank.clearAll();
    TrackData a, b;
    // The two patterns differ in every nibble, so a word put together from halves of both would
    // equal neither.
    for (auto& w : a.steps)
        w = 0x1111111111111111ull;
    for (auto& w : b.steps)
        w = 0x2222222222222222ull;

    std::atomic<bool> stop { false };
    std::thread writer([&]
    {
        for (int i = 0; i < 20000; ++i)
            bank.setTrack(3, 3, (i & 1) ? a : b);
        stop = true;
    });
    int bad = 0;
    while (! stop)
    {
        const int seen = bank.currentRevision();
        const TrackData copy = bank.copyTrack(3, 3);
        // Only single words are promised whole: a copy may mix words of both tracks when a write
        // overlaps it. The default word is allowed because the reader may start before the first
        // write.
        for (uint64_t w : copy.steps)
            if (w != a.steps[0] && w != b.steps[0] && w != defaultStepWord())
                ++bad;
        // The counter must not appear to go back, or a reader comparing revisions could miss a
        // change.
        EXPECT_GE(bank.currentRevision(), seen);
    }
    writer.join();
    EXPECT_EQ(bad, 0);
}

TEST(Vocabulary, TablesKeepTheirShape)
{
    EXPECT_STREQ(kTrackNames[7], "SIGNAL");
    EXPECT_STREQ(kSectionNames[8], "FX");
    EXPECT_EQ(juce::String(kTrackNames[4]).toLowerCase(), "perc");
    // The rate and echo tables share texts but not indices.
    EXPECT_STREQ(kRateNames[2], "1/16");
    EXPECT_STREQ(choice::kEchoDivs[2], "1/16");
    EXPECT_STREQ(kRateNames[4], "1/8");
    EXPECT_STREQ(choice::kEchoDivs[5], "1/8");
    // MINOR 11 has six notes and no end marker; CHROMATIC ends in its last place.
    for (int note : choice::kChordNotes[4])
        EXPECT_NE(note, choice::kChordEnd);
    // Code walking a scale or chord must stop at the end marker or at the array's end, since a
    // full chord row has no marker at all.
    EXPECT_EQ(choice::kScaleSteps[7][12], choice::kScaleEnd);
    EXPECT_EQ(choice::kScaleSteps[7][11], 11);
    EXPECT_FLOAT_EQ(choice::kEchoDivBeats[1], 1.0f / 6.0f);
    // Equal sizes mean an index valid for a name is also valid for its value.
    EXPECT_EQ(std::size(choice::kRatioValues), std::size(choice::kRatios));
    EXPECT_EQ(std::size(choice::kStrobeRateBeats), std::size(choice::kStrobeRates));
    EXPECT_EQ(std::size(choice::kRumbleDelayBeats), std::size(choice::kRumbleDelays));
    // Index 15 is the highest gate a step can hold and 19 the highest cond, so these entries are
    // the last ones a step can reach.
    EXPECT_FLOAT_EQ(kGateSteps[15], 16.0f);
    EXPECT_STREQ(kCondNames[19], "NOT FIRST");
}
} // namespace
} // namespace kv
