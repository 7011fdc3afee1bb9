/*
 * Pins down the XML form of a pattern, both as exact text and as a round trip. patternToXml()
 * writes a Pattern element with a one-based index and a Track child for each track that differs
 * from the default, whose steps become text through stepsToText(). patternFromXml() reads it back
 * leniently: numbers saturate and clamp, unknown parts are skipped and absent ones take defaults.
 * A steps string holds tokens separated by semicolons, each an index, a colon, a velocity and
 * optional lettered fields, with a leading "!" for a step that is off.
 */
#include "model/pattern/PatternXml.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>

namespace kv
{
namespace
{
// Velocity is the only field tokens always carry, so the expected steps start from this and change
// just the fields under test.
Step on(int velocity)
{
    Step step;
    step.on = true;
    step.velocity = velocity;
    return step;
}

juce::String singleLine(const juce::XmlElement& element)
{
    // Dropping the header and line breaks lets the tests compare against one literal string.
    return element.toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// Reads a pattern holding one KICK track with this step string.
PatternData readSteps(const juce::String& steps)
{
    juce::XmlElement element("Pattern");
    // The index is one-based in the XML, so this is pattern 0. Leaving out length and rate makes
    // the reader fall back to their defaults.
    element.setAttribute("index", 1);
    auto* track = element.createNewChildElement("Track");
    track->setAttribute("id", "kick");
    track->setAttribute("steps", steps);
    PatternData pattern;
    int index = -1;
    EXPECT_TRUE(patternFromXml(element, pattern, index));
    return pattern;
}

TEST(PatternXml, LeadingIntegers)
{
    // Parsing skips leading white space, takes one sign and stops at the first character that is
    // no digit; with no digits the result is 0. Overlong numbers stick at the int limits, which
    // the later range checks depend on.
    const std::pair<const char*, int> cases[] = {
        { "12", 12 },          { "  -7x", -7 },      { "+5", 5 },
        { "x5", 0 },           { "", 0 },            { "-", 0 },
        { "3.9", 3 },          { "\t42 ", 42 },      { "2147483647", INT_MAX },
        { "2147483648", INT_MAX }, { "99999999999999999999", INT_MAX },
        { "-2147483648", INT_MIN }, { "-99999999999999999999", INT_MIN },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(readLeadingInt(text), expected) << text;
}

TEST(PatternXml, TokensWritten)
{
    auto with = [](Step step, auto&& change)
    {
        change(step);
        return step;
    };
    const uint64_t empty = defaultStepWord();
    struct Case
    {
        uint64_t word;
        const char* token;
    };
    // The letters n, s, c, r, u and g stand for pitch, slide, cond, ratchet, nudge and gate, and
    // each is written only when its field differs from the default. An off step still gets a
    // token, marked "!", if another field was changed, so its settings survive; one that is wholly
    // default gives no text.
    const Case cases[] = {
        { on(100).pack(), "4:100" },
        { with(on(127), [](Step& s) { s.pitch = -5; s.slide = true; s.ratchet = 3; s.gate = 7; }).pack(),
          "4:127,n-5,s,r3,g7" },
        { with(Step {}, [](Step& s) { s.velocity = 60; }).pack(), "!4:60" },
        { with(on(1), [](Step& s) { s.pitch = 12; s.cond = 19; s.nudge = -24; s.gate = 0; }).pack(),
          "4:1,n12,c19,u-24,g0" },
        { with(on(90), [](Step& s) { s.nudge = 7; }).pack(), "4:90,u7" },
        // Stored fields out of range are written as their clamped values.
        { (empty & ~0xFF00ull) | 0xFF00ull | 1u, "4:100,n48" },
        // Bits 36..63 are no part of the step.
        { empty | (1ull << 40), "" },
        { empty, "" },
    };
    for (const Case& c : cases)
    {
        TrackData track;
        // The other steps stay at the default and write nothing, so the whole string is this one
        // token.
        track.steps[4] = c.word;
        EXPECT_EQ(stepsToText(track), c.token);
    }
}

TEST(PatternXml, TokensRead)
{
    struct Case
    {
        const char* steps;
        int index; // -1: nothing is written
        Step expected;
    };
    auto make = [](bool isOn, int velocity, auto&& change)
    {
        Step step;
        step.on = isOn;
        step.velocity = velocity;
        change(step);
        return step;
    };
    auto none = [](Step&) {};
    // Field values out of range are clamped, but a step index out of range drops the token:
    // "64:100" must not land on step 63. An unknown letter is ignored, a repeated one takes its
    // last value, and "s" counts by its presence, so "s0" still turns slide on. A token with no
    // colon writes nothing, while "5:" reads velocity 0 and raises it to 1. Wrapped to 32 bits,
    // 4294967300 would be index 4; saturated, it is out of range.
    const Case cases[] = {
        { "4:100", 4, on(100) },
        { "0:127,n-5,s,r3,g7", 0, make(true, 127, [](Step& s) { s.pitch = -5; s.slide = true; s.ratchet = 3; s.gate = 7; }) },
        { "!9:60", 9, make(false, 60, none) },
        { "2:0", 2, on(1) },
        { "2:100,r12", 2, make(true, 100, [](Step& s) { s.ratchet = 8; }) },
        { "2:100,n60", 2, make(true, 100, [](Step& s) { s.pitch = 48; }) },
        { "2:100,q5,n3", 2, make(true, 100, [](Step& s) { s.pitch = 3; }) },
        { "2:100,n1,n-7", 2, make(true, 100, [](Step& s) { s.pitch = -7; }) },
        { "2:100,s0,,c4", 2, make(true, 100, [](Step& s) { s.slide = true; s.cond = 4; }) },
        { "2:100,u-99,g99", 2, make(true, 100, [](Step& s) { s.nudge = -24; s.gate = 15; }) },
        // Values saturate instead of wrapping: 2^32 + 3 must not read as 3.
        { "2:100,r4294967299", 2, make(true, 100, [](Step& s) { s.ratchet = 8; }) },
        { "2:4294967396", 2, on(127) },
        { "x:100", 0, on(100) },
        { " 5:80", 5, on(80) },
        { "5:", 5, on(1) },
        { "64:100", -1, {} },
        { "-1:100", -1, {} },
        { "4294967300:100", -1, {} },
        { "!7", -1, {} },
        { "!", -1, {} },
        { "5", -1, {} },
    };
    for (const Case& c : cases)
    {
        const PatternData pattern = readSteps(c.steps);
        const TrackData& kick = pattern.tracks[0];
        // All steps are compared, so a token that also wrote to a wrong place would fail; an index
        // of -1 matches none and expects defaults throughout.
        for (int i = 0; i < kMaxSteps; ++i)
        {
            const uint64_t expected = i == c.index ? c.expected.pack() : defaultStepWord();
            EXPECT_EQ(kick.steps[static_cast<size_t>(i)], expected) << c.steps << " step " << i;
        }
    }
}

TEST(PatternXml, EmptyTokensAreSkipped)
{
    // Doubled and trailing semicolons make empty tokens, and "5" has no colon; none of them may
    // stop the tokens that follow.
    const TrackData kick = readSteps("3:90;;5;;7:20,g1;").tracks[0];
    EXPECT_EQ(kick.steps[3], on(90).pack());
    EXPECT_EQ(kick.steps[5], defaultStepWord());
    Step seven = on(20);
    seven.gate = 1;
    EXPECT_EQ(kick.steps[7], seven.pack());
}

TEST(PatternXml, GoldenElements)
{
    PatternData empty;
    // Default tracks and an empty name leave no trace, so an untouched pattern is a bare element.
    EXPECT_EQ(singleLine(*patternToXml(empty, 0)), "<Pattern index=\"1\"/>");

    PatternData named;
    named.name = "BREAK";
    EXPECT_EQ(singleLine(*patternToXml(named, 15)), "<Pattern index=\"16\" name=\"BREAK\"/>");

    // A track is written when its steps, its length or its rate differ; steps
    // beyond the length are written too.
    PatternData groove;
    groove.tracks[kTrackKick].steps[0] = on(120).pack();
    groove.tracks[kTrackKick].steps[4] = on(111).pack();
    // One differing property is enough for the track to be written, and then all its attributes
    // appear, even an empty steps string.
    groove.tracks[kTrackHat].length = 12;
    Step accent = on(85);
    accent.ratchet = 2;
    accent.cond = 3;
    // Step 20 lies beyond the default length of 16 and must be kept, or lengthening the track
    // later would find it gone.
    groove.tracks[kTrackPerc].steps[20] = accent.pack();
    groove.tracks[kTrackSignal].rate = 1;
    EXPECT_EQ(singleLine(*patternToXml(groove, 2)),
              "<Pattern index=\"3\">"
              "<Track id=\"kick\" length=\"16\" rate=\"1/16\" steps=\"0:120;4:111\"/>"
              "<Track id=\"hat\" length=\"12\" rate=\"1/16\" steps=\"\"/>"
              "<Track id=\"perc\" length=\"16\" rate=\"1/16\" steps=\"20:85,c3,r2\"/>"
              "<Track id=\"signal\" length=\"16\" rate=\"1/16T\" steps=\"\"/>"
              "</Pattern>");
}

TEST(PatternXml, ElementLevelLeniency)
{
    const uint64_t marker = on(77).pack();

    {
        // Tags and track ids ignore case; rate names and attribute names do not.
        auto element = juce::parseXML("<pattern index='4' name='ABCDEFGHIJKLMNOPQRST'>"
                                      "<TRACK id='Kick' length='100' rate='1/8t' steps='1:77'/>"
                                      "<track id='OPEN' length='0' rate='1/4'/>"
                                      "<Track id='snare' steps='2:77'/><Track steps='3:77'/>"
                                      "<Step id='hat' steps='4:77'/>"
                                      "<Track id='hat' LENGTH='12' Rate='1/4'/>"
                                      "</pattern>");
        PatternData pattern;
        int index = -1;
        ASSERT_TRUE(patternFromXml(*element, pattern, index));
        EXPECT_EQ(index, 3);
        EXPECT_EQ(pattern.name, "ABCDEFGHIJKLMNOP");
        EXPECT_EQ(pattern.tracks[kTrackKick].length, 64);
        // "1/8t" matches no rate name because of its small t, so the rate falls back to the
        // default index 2, which is "1/16".
        EXPECT_EQ(pattern.tracks[kTrackKick].rate, 2);
        EXPECT_EQ(pattern.tracks[kTrackKick].steps[1], marker);
        EXPECT_EQ(pattern.tracks[kTrackOpen].length, 1);
        EXPECT_EQ(pattern.tracks[kTrackOpen].rate, 5);
        // Three things aim at the hat track and none takes effect: a child with the wrong tag, and
        // two attributes in the wrong case.
        EXPECT_EQ(pattern.tracks[kTrackHat], TrackData {});
        // The unknown id "snare" and the track without an id must not end up in some other track.
        for (int t : { 1, 4, 5, 6, 7 })
            EXPECT_EQ(pattern.tracks[static_cast<size_t>(t)], TrackData {});
    }
    {
        // A later track of the same id wins its length and rate and writes
        // over the steps it names; the rest of the earlier one stays.
        auto element = juce::parseXML("<Pattern index='2'>"
                                      "<Track id='bass' length='8' rate='1/8' steps='1:10;2:20'/>"
                                      "<Track id='bass' length='32' steps='2:30'/></Pattern>");
        PatternData pattern;
        int index = -1;
        ASSERT_TRUE(patternFromXml(*element, pattern, index));
        const TrackData& bass = pattern.tracks[kTrackBass];
        EXPECT_EQ(bass.length, 32);
        // The second element has no rate, which sets the default again instead of keeping the
        // "1/8" of the first.
        EXPECT_EQ(bass.rate, 2);
        EXPECT_EQ(bass.steps[1], on(10).pack());
        EXPECT_EQ(bass.steps[2], on(30).pack());
    }

    struct IndexCase
    {
        const char* xml;
        bool ok;
        int index;
    };
    // The index comes back as the attribute less one even when it is refused, so 17 gives 16 and
    // false. Text without digits reads as 0 and gives -1, while a missing attribute counts as 1.
    // INT_MIN stays as it is, since taking one off would overflow.
    const IndexCase indices[] = {
        { "<Pattern/>", true, 0 },
        { "<Pattern index='16'/>", true, 15 },
        { "<Pattern index='17'/>", false, 16 },
        { "<Pattern index='0'/>", false, -1 },
        { "<Pattern index='-2147483648'/>", false, INT_MIN },
        { "<Pattern index='x'/>", false, -1 },
        { "<Pattern INDEX='5'/>", true, 0 },
    };
    for (const IndexCase& c : indices)
    {
        PatternData pattern;
        // The old name and the index 99 are values the reader must replace, so leftovers from
        // before the call would be noticed.
        pattern.name = "old";
        int index = 99;
        EXPECT_EQ(patternFromXml(*juce::parseXML(c.xml), pattern, index), c.ok) << c.xml;
        EXPECT_EQ(index, c.index) << c.xml;
        EXPECT_EQ(pattern, PatternData {}) << c.xml; // filled in either case
    }

    // A foreign tag leaves everything untouched.
    PatternData pattern;
    // The tag is checked before anything is written, unlike a bad index, which still resets the
    // pattern.
    pattern.name = "kept";
    int index = 7;
    EXPECT_FALSE(patternFromXml(*juce::parseXML("<Patterns index='1'/>"), pattern, index));
    EXPECT_EQ(pattern.name, "kept");
    EXPECT_EQ(index, 7);
}

TEST(PatternXml, RandomPatternsRoundTrip)
{
    std::mt19937_64 random(2024);
    // The third name has 22 characters and is cut on the way; the last has multi-byte characters
    // that must survive the text form.
    const juce::String names[] = { "", "MAIN", "ABCDEFGHIJKLMNOPQRSTUV", juce::String::fromUTF8("D\xc3\xbc\x62 \xe2\x82\xac") };
    for (int round = 0; round < 300; ++round)
    {
        PatternData pattern;
        pattern.name = names[round % 4];
        for (auto& track : pattern.tracks)
        {
            // Length and rate stay in their valid ranges so that they can be compared directly
            // below; the words need not, as they are compared after normalising.
            track.length = 1 + static_cast<int>(random() % 64);
            track.rate = static_cast<int>(random() % kNumRates);
            // About two thirds of the steps keep the default, so skipped steps are mixed with
            // written ones in each track.
            for (auto& word : track.steps)
                word = random() % 3 == 0 ? random() : defaultStepWord(); // any word, normalised on the way
        }
        const int index = round % kNumPatterns;

        // Through the text form, as it is stored.
        auto parsed = juce::parseXML(patternToXml(pattern, index)->toString());
        ASSERT_NE(parsed, nullptr);
        PatternData read;
        int readIndex = -1;
        ASSERT_TRUE(patternFromXml(*parsed, read, readIndex));
        EXPECT_EQ(readIndex, index);
        EXPECT_EQ(read.name, cutPatternName(pattern.name));
        for (size_t t = 0; t < pattern.tracks.size(); ++t)
        {
            EXPECT_EQ(read.tracks[t].length, pattern.tracks[t].length);
            EXPECT_EQ(read.tracks[t].rate, pattern.tracks[t].rate);
            // A raw word may hold fields out of range or stray high bits that the text cannot
            // carry, so the expected value is the word after reading and packing it once.
            for (size_t i = 0; i < kMaxSteps; ++i)
                ASSERT_EQ(read.tracks[t].steps[i], Step::fromWord(pattern.tracks[t].steps[i]).pack());
        }
    }
}
} // namespace
} // namespace kv
