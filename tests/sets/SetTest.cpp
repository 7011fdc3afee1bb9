/*
 * Tests how a Set becomes XML text on disk and comes back. Some tests write a set into a temp
 * folder and parse the file again, comparing values bit for bit or checking the exact text. Others
 * hand the reader small XML snippets and check what it clamps, defaults, skips or refuses. The
 * last test makes writes fail and checks that the folder still holds what it held before. Patterns
 * sit in an array counted from 0, while the XML index counts from 1, so slot 7 is index 8.
 */
#include "model/pattern/PatternXml.h"
#include "sets/Set.h"
#include "support/FullDisk.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace kv
{
namespace
{
// A fresh folder under the system temp folder, removed with the fixture.
class SetFile : public testing::Test
{
protected:
    // Created with the fixture object, which gtest constructs anew for each test, so files from
    // one test can't show up in another.
    juce::File folder = test::freshTempFolder("korvane-sets");

    void TearDown() override { folder.deleteRecursively(); }

    // The checks are non-fatal: after a failed write or parse the caller still gets a Set, and its
    // own comparisons then fail too. The null test must come first because the parsed element is
    // dereferenced right after it. The file name is fixed, so a second call in one test replaces
    // the first file.
    Set roundTrip(const Set& set)
    {
        const juce::File file = folder.getChildFile("Round.kvset");
        EXPECT_TRUE(writeSetFile(set, file));
        auto xml = juce::parseXML(file);
        Set read;
        EXPECT_TRUE(xml != nullptr && setFromXml(*xml, read));
        return read;
    }
};

// Stricter than ==, which treats 0.0 and -0.0 as equal.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Both strings are pasted in as raw XML, so callers quote attributes with single quotes and have
// to pass well-formed text: the result is null if parsing fails, and they dereference it
// unchecked. Passing "" as attributes gives a root without a name.
std::unique_ptr<juce::XmlElement> setXml(const juce::String& children, const juce::String& rootAttributes = "name='X'")
{
    return juce::parseXML("<KorvaneSet " + rootAttributes + ">" + children + "</KorvaneSet>");
}

// For input the reader must accept; starts from a default-constructed Set, not the INIT set.
Set read(const juce::XmlElement& xml)
{
    Set set;
    EXPECT_TRUE(setFromXml(xml, set));
    return set;
}

TEST(Set, InitSet)
{
    const Set set = Set::init();
    EXPECT_EQ(set.name, "INIT");
    EXPECT_EQ(set.category, 0);
    EXPECT_FALSE(set.factory);
    EXPECT_EQ(set.file, juce::File());
    for (size_t i = 0; i < set.values.size(); ++i)
        EXPECT_EQ(set.values[i], params()[i].def);

    const PatternData& first = set.patterns[0];
    EXPECT_EQ(first.name, "INIT");
    for (int t = 0; t < kNumTracks; ++t)
        for (int i = 0; i < kMaxSteps; ++i)
        {
            // Steps without a note hold the default word, not zero. The kick plays on steps 0, 4,
            // 8 and 12, the hat on 2, 6, 10 and 14, and from step 16 on every track must be at the
            // default.
            uint64_t expected = defaultStepWord();
            if (t == kTrackKick && i < 16 && i % 4 == 0)
                expected = 0x3800080DDull;
            if (t == kTrackHat && i < 16 && i % 4 == 2)
                expected = 0x3800080B5ull;
            EXPECT_EQ(first.tracks[static_cast<size_t>(t)].steps[static_cast<size_t>(i)], expected);
        }
    // Ties the raw kick word above to a readable velocity.
    EXPECT_EQ(Step::fromWord(0x3800080DDull).velocity, 110);
    for (int p = 1; p < kNumPatterns; ++p)
        EXPECT_EQ(set.patterns[static_cast<size_t>(p)], PatternData {});
}

TEST_F(SetFile, RoundTripIsBitExact)
{
    // A fixed seed, so a failing value turns up again on the next run.
    std::mt19937 random(99);
    for (int round = 0; round < 4; ++round)
    {
        Set set = Set::init();
        // The first round uses characters that XML must escape, plus a two-byte letter. The c is
        // spelled \x63 because a hex escape takes every hex digit that follows, so a plain c would
        // be swallowed by \xa4.
        set.name = round == 0 ? juce::String::fromUTF8("Tiefe N\xc3\xa4\x63ht & <Co> \"x\"") : "Set " + juce::String(round);
        // Neither the category nor the factory flag should survive the trip; both are set to
        // values that differ from what is expected back.
        set.category = 3;
        set.factory = true;
        for (size_t i = 0; i < set.values.size(); ++i)
        {
            const ParamInfo& info = params()[i];
            const float u = std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
            // Stays between min and max, so the reader's clamp leaves it alone. Kinds other than
            // Float are rounded here because the reader rounds them as well: a 2.3 would come back
            // as 2.0 and fail the bit comparison.
            float v = info.min + (info.max - info.min) * u;
            if (info.kind != Kind::Float)
                v = std::round(v);
            set.values[i] = v;
        }
        // Each number form of the writer: whole, fixed, tiny and huge magnitudes.
        set.values[param::grvTempo] = 128.0f;
        set.values[param::mstVolume] = -3.0f;
        set.values[param::kickClick] = 0.3f;
        set.values[param::kickDrive] = 3e-6f;
        set.values[param::kickShape] = 1.0e-5f;
        // The largest float below 1. Written with too few digits it would read back as exactly 1.
        set.values[param::rumAmount] = std::nextafter(1.0f, 0.0f);
        set.values[param::bassCutoff] = 11999.999f;
        set.values[param::halPre] = 0.0001234567f;
        set.patterns[5].name = "GROOVE";
        // Step 31 is the last one within the length of 32 set on the next line. The length has to
        // reach it, as steps beyond a track's length don't count as content to be written.
        set.patterns[9].tracks[kTrackStab].steps[31] = Step { true, 64, -12 }.pack();
        set.patterns[9].tracks[kTrackStab].length = 32;

        const Set back = roundTrip(set);
        EXPECT_EQ(back.name, set.name);
        EXPECT_EQ(back.category, kUserCategory);
        EXPECT_FALSE(back.factory);
        for (size_t i = 0; i < set.values.size(); ++i)
            EXPECT_TRUE(sameBits(back.values[i], set.values[i])) << params()[i].id << " " << set.values[i];
        EXPECT_EQ(back.patterns, set.patterns);
    }
}

TEST_F(SetFile, FileForm)
{
    Set set = Set::init();
    set.category = 3;
    set.factory = true;
    set.patterns[7].name = "OUTRO"; // named but empty: written
    set.patterns[2].tracks[0].steps[40] = Step { true }.pack(); // beyond the length only: left out
    const juce::File file = folder.getChildFile("Form.kvset");
    ASSERT_TRUE(writeSetFile(set, file));
    // The temporary sibling must be gone once the write has succeeded.
    EXPECT_FALSE(file.getSiblingFile("Form.kvset.tmp").exists());

    const juce::String text = file.loadFileAsString();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text.substring(0, 80);
    // With every CRLF pair removed, any CR or LF left over would be a stray line ending.
    EXPECT_EQ(text.replace("\r\n", "").indexOfChar('\n'), -1);
    EXPECT_EQ(text.replace("\r\n", "").indexOfChar('\r'), -1);
    EXPECT_TRUE(text.contains("<Param id=\"grv_tempo\" value=\"128.0\"/>\r\n"));
    // The float nearest to 0.35, printed with the digits of its double value; whole numbers such
    // as the tempo keep a ".0".
    EXPECT_TRUE(text.contains("<Param id=\"kick_click\" value=\"0.3499999940395355\"/>\r\n"));

    auto xml = juce::parseXML(text);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "KorvaneSet");
    EXPECT_EQ(xml->getAttributeName(0), "version");
    EXPECT_EQ(xml->getAttributeName(1), "name");
    EXPECT_EQ(xml->getAttributeName(2), "category");
    EXPECT_EQ(xml->getStringAttribute("version"), "1");
    // The set carries category 3, yet the file says User.
    EXPECT_EQ(xml->getStringAttribute("category"), "User");
    EXPECT_EQ(xml->getNumChildElements(), kNumParams + 1);
    // Hides the function of the same name, hence the kv:: qualifier in the loop. The loop stops at
    // the first other tag, so reaching kNumParams proves that the parameters come first, in table
    // order and without gaps.
    int params = 0;
    for (const auto* child : xml->getChildIterator())
    {
        if (child->getTagName() != "Param")
            break;
        EXPECT_EQ(child->getStringAttribute("id"), kv::params()[static_cast<size_t>(params)].id);
        ++params;
    }
    EXPECT_EQ(params, kNumParams);
    const auto* patterns = xml->getChildElement(kNumParams);
    ASSERT_NE(patterns, nullptr);
    EXPECT_EQ(patterns->getTagName(), "Patterns");
    // Slots 0 and 7 are written as index 1 and 8; slot 2 is skipped. Fatal on a mismatch, because
    // the lines below dereference both children.
    ASSERT_EQ(patterns->getNumChildElements(), 2);
    EXPECT_EQ(patterns->getChildElement(0)->getStringAttribute("index"), "1");
    EXPECT_EQ(patterns->getChildElement(1)->getStringAttribute("index"), "8");

    // Nothing to write still gives one empty Patterns element.
    Set bare = Set::init();
    // Clears the notes that the INIT set has in its first pattern.
    bare.patterns = {};
    auto bareXml = setToXml(bare);
    ASSERT_EQ(bareXml->getNumChildElements(), kNumParams + 1);
    EXPECT_EQ(bareXml->getChildElement(kNumParams)->getNumChildElements(), 0);
}

TEST(SetReader, ValueClampsAndFallbacks)
{
    struct Case
    {
        int index;
        const char* value; // nullptr: no value attribute
        float expected;
    };
    const float tempoDefault = params()[param::grvTempo].def;
    // Missing or unreadable text counts as 0 and is then clamped, giving 60 for the tempo. Values
    // that aren't finite as a float take the default instead, so that check must precede the
    // clamp, or "inf" would end up as 200. 1e30 still fits a float and does clamp to 200.
    const Case cases[] = {
        { param::grvTempo, "133.0", 133.0f },
        { param::grvTempo, nullptr, 60.0f },      // 0, clamped into 60..200
        { param::grvTempo, "abc", 60.0f },
        { param::grvTempo, "nan", tempoDefault },
        { param::grvTempo, "inf", tempoDefault },
        { param::grvTempo, "-inf", tempoDefault },
        { param::grvTempo, "1e39", tempoDefault }, // beyond the float range
        { param::grvTempo, "-1e39", tempoDefault },
        { param::grvTempo, "1e30", 200.0f },
        { param::grvTempo, "  150.5xyz", 150.5f },
        { param::track(0, param::pulses), "2.5", 3.0f },  // Int: halves away from zero
        { param::track(0, param::pulses), "2.49", 2.0f },
        { param::sigOctave, "-2.5", -3.0f },
        { param::sigOctave, "-7", -3.0f },               // clamp first
        { param::bassOctave, "-2.5", -2.0f },            // range -2..2: the clamp wins
        { param::stabChord, "15.6", 15.0f },             // Choice 0..15
        { param::halOn, "0.7", 1.0f },                   // Bool
        { param::kickClick, "0.123456789", 0.123456789f }, // Float: not rounded
    };
    for (const Case& c : cases)
    {
        juce::XmlElement root("KorvaneSet");
        auto* p = root.createNewChildElement("Param");
        p->setAttribute("id", params()[static_cast<size_t>(c.index)].id);
        if (c.value != nullptr)
            p->setAttribute("value", c.value);
        const Set set = read(root);
        EXPECT_TRUE(sameBits(set.values[static_cast<size_t>(c.index)], c.expected))
            << params()[static_cast<size_t>(c.index)].id << " " << (c.value ? c.value : "(missing)") << " read "
            << set.values[static_cast<size_t>(c.index)];
    }
}

TEST(SetReader, StartsFromDefaultsAndSkipsForeignContent)
{
    // Ids must match in case, tags need not. Of two entries for one id the later wins, so
    // kick_tune ends at 70. Entries with no id, an unknown id or a foreign parent are skipped, and
    // an unfamiliar version doesn't stop the reading.
    auto xml = setXml("<Param id='MST_VOLUME' value='-20'/>"
                      "<param id='kick_tune' value='60'/>"
                      "<Param id='kick_tune' value='70'/>"
                      "<Param value='1'/><Param id='nope' value='1'/>"
                      "<Other><Param id='kick_bend' value='1'/></Other>",
                      "name='Acidic' category='Acid' version='9'");
    const Set set = read(*xml);
    EXPECT_EQ(set.name, "Acidic");
    EXPECT_EQ(set.category, kUserCategory);
    EXPECT_EQ(set.file, juce::File());
    EXPECT_FALSE(set.factory);
    for (size_t i = 0; i < set.values.size(); ++i)
    {
        if (i != param::kickTune)
        {
            EXPECT_EQ(set.values[i], params()[i].def) << params()[i].id;
        }
    }
    EXPECT_EQ(set.values[param::kickTune], 70.0f);
    // No Patterns child: 16 empty patterns, not the INIT set's.
    for (const PatternData& pattern : set.patterns)
        EXPECT_EQ(pattern, PatternData {});
}

TEST(SetReader, Names)
{
    // 40 characters but 80 bytes, to show that the name limit counts characters.
    const juce::String twoByte = juce::String::repeatedString(juce::String::fromUTF8("\xc3\xa9"), 40);
    // A missing name becomes "Untitled", while an empty one stays empty. Attribute names are
    // case-sensitive, so NAME counts as missing.
    const std::pair<juce::String, juce::String> cases[] = {
        { "name='Deep'", "Deep" },
        { "", "Untitled" },
        { "name=''", "" },
        { "NAME='Deep'", "Untitled" },
        { "name='" + juce::String::repeatedString("a", 45) + "'", juce::String::repeatedString("a", 40) },
        { "name='" + twoByte + "'", twoByte },
        { "name='" + twoByte + "xyz'", twoByte },
    };
    for (const auto& [attributes, expected] : cases)
        EXPECT_EQ(read(*setXml("", attributes)).name, expected) << attributes;
}

TEST(SetReader, PatternsByIndex)
{
    // Only index 1 to 16 is accepted, so 17 and 0 are dropped, as is a Track outside a Pattern. A
    // second Patterns block is read too, here supplying index 16.
    auto xml = setXml("<Patterns>"
                      "<Pattern index='3'><Track id='kick' steps='0:10'/></Pattern>"
                      "<Pattern index='3' name='LATER'><Track id='hat' steps='1:20'/></Pattern>"
                      "<Pattern index='17'><Track id='kick' steps='0:30'/></Pattern>"
                      "<Pattern index='0'><Track id='kick' steps='0:30'/></Pattern>"
                      "<Track id='kick' steps='0:40'/>"
                      "</Patterns>"
                      "<PATTERNS><pattern index='16' name='LAST'/></PATTERNS>");
    const Set set = read(*xml);
    PatternData later;
    later.name = "LATER";
    // Step numbers count from 0, unlike the pattern index: "1:20" is steps[1] with velocity 20.
    later.tracks[kTrackHat].steps[1] = Step { true, 20 }.pack();
    EXPECT_EQ(set.patterns[2], later); // the later element replaces the earlier one whole
    EXPECT_EQ(set.patterns[15].name, "LAST");
    for (int p : { 0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14 })
        EXPECT_EQ(set.patterns[static_cast<size_t>(p)], PatternData {}) << p;
}

TEST(SetReader, ForeignRootLeavesSetUntouched)
{
    for (const char* text : { "<KorvaneState name='x'/>", "<Set/>" })
    {
        // Filled beforehand so that anything the reader changed before rejecting the root would
        // show.
        Set set;
        set.name = "mine";
        set.values[0] = 0.25f;
        EXPECT_FALSE(setFromXml(*juce::parseXML(text), set));
        EXPECT_EQ(set.name, "mine");
        EXPECT_EQ(set.values[0], 0.25f);
    }
    EXPECT_EQ(read(*juce::parseXML("<korvaneset name='lower'/>")).name, "lower");
}

TEST_F(SetFile, FailedWriteKeepsTheOldFileAndLeavesNothing)
{
    const juce::File target = folder.getChildFile("Deep.kvset");
    ASSERT_TRUE(target.replaceWithText("old"));
    const juce::File busy = folder.getChildFile("Busy.kvset");
    // Creating the inner file also creates Busy.kvset as a folder, and one that isn't empty.
    ASSERT_TRUE(busy.getChildFile("inside").create());

    {
        // The set's XML is far longer than 64 bytes, so the write breaks off midway. The block
        // ends the limit before the later writes, which need the space.
        const test::FullDisk full(64);
        EXPECT_FALSE(writeSetFile(Set::init(), target));
    }
    EXPECT_EQ(target.loadFileAsString(), "old");
    EXPECT_FALSE(writeSetFile(Set::init(), folder.getChildFile("missing/Deep.kvset")));
    // A folder in the target's place stays.
    EXPECT_FALSE(writeSetFile(Set::init(), busy));
    EXPECT_TRUE(busy.getChildFile("inside").existsAsFile());
    // Just Deep.kvset and Busy.kvset: a leftover temporary file or a newly made "missing" folder
    // would raise the count.
    EXPECT_EQ(folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*").size(), 2);

    // Replacing an existing set file works; claiming its name does not.
    EXPECT_TRUE(writeSetFile(Set::init(), target));
    EXPECT_TRUE(target.loadFileAsString().startsWith("<?xml"));
    // The target exists by now, so createNew has to report it as taken rather than replace it.
    EXPECT_EQ(writeSetFile(Set::init(), target, WriteMode::createNew), WriteResult::taken);
}
} // namespace
} // namespace kv
