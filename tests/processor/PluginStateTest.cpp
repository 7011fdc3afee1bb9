#include "ProcessorFixture.h"

#include "model/pattern/PatternXml.h"
#include "processor/ReportedValues.h"
#include "sets/SetLibrary.h"

#include <climits>
#include <cstring>
#include <vector>

namespace kv
{
namespace
{
using test::putUserSet;

constexpr uint8_t kMagic[] = { 0x56, 0x43, 0x32, 0x21 };

// The framework's block around `text`: magic, length, text, zero byte.
juce::MemoryBlock blockOf(const juce::String& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    out.write(kMagic, 4);
    out.writeInt(static_cast<int>(text.getNumBytesAsUTF8()) + 1);
    out.write(text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte(0);
    return block;
}

juce::String textOf(const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8(static_cast<const char*>(block.getData()) + 8,
                                  static_cast<int>(block.getSize()) - 9);
}

// One value per parameter, spread over its range and away from its default.
float spreadValue(int i)
{
    const ParamInfo& info = params()[static_cast<size_t>(i)];
    const float share = static_cast<float>((i * 37) % 97 + 1) / 99.0f;
    float v = info.min + share * (info.max - info.min);
    if (info.kind != Kind::Float)
        v = std::round(v);
    return v;
}

class StateTest : public test::ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        SetLibrary::get().rescanUser();
    }

    static juce::MemoryBlock save(KorvaneProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation(block);
        return block;
    }
    static void restore(KorvaneProcessor& p, const juce::MemoryBlock& block)
    {
        p.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    }

    std::unique_ptr<juce::XmlElement> savedXml() { return juce::parseXML(textOf(save(*processor))); }

    // Restores a state element as given.
    void restore(const juce::XmlElement& state)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary(state, block);
        restore(*processor, block);
    }

    // The saved state with its root's attributes replaced by `attributes`
    // ("name=value" pairs; a name alone removes that attribute).
    void restoreWith(std::initializer_list<const char*> attributes)
    {
        auto xml = savedXml();
        for (const char* a : attributes)
        {
            const juce::String item(a);
            if (item.containsChar('='))
                xml->setAttribute(item.upToFirstOccurrenceOf("=", false, false),
                                  item.fromFirstOccurrenceOf("=", false, false));
            else
                xml->removeAttribute(item);
        }
        restore(*xml);
    }

    float raw(int i) const { return processor->rawValues[static_cast<size_t>(i)]->load(); }
    int undoSteps() const { return processor->undoManager.getUndoDescriptions().size(); }
};

TEST_F(StateTest, RoundTripsEverything)
{
    for (int i = 0; i < kNumParams; ++i)
        processor->setValue(i, spreadValue(i), false);

    PatternData groove;
    groove.tracks[2].length = 32;
    groove.tracks[2].rate = 4;
    groove.tracks[2].steps[31] = 0x3800080C9;
    groove.tracks[7].steps[0] = 0x3800080C9;
    groove.name = "Groove";
    PatternData named;
    named.name = "Named";
    PatternData unplayed; // a step beyond the length only: not kept
    unplayed.tracks[0].length = 8;
    unplayed.tracks[0].steps[20] = 0x3800080C9;
    processor->bank.clearAll();
    processor->bank.setPattern(3, groove);
    processor->bank.setPattern(5, named);
    processor->bank.setPattern(9, unplayed);
    {
        const juce::ScopedLock sl(processor->currentLock);
        processor->currentName = juce::String::fromUTF8("D\xc3\xbcnkel & \"Nacht\"");
        processor->currentCategory = 8;
        processor->currentIndex = 3;
        processor->currentFile = home.folder().getChildFile("Gone <1>.kvset");
    }
    processor->engine.shared.currentPattern = 11;
    processor->engine.shared.selectedTrack = 6;
    Surface& surface = *processor->surface;
    surface.section = 8; // the effects section: the selected track stands
    surface.page = 1;
    surface.seqPage = 0;
    surface.focusStep = 40;
    const juce::MemoryBlock block = save(*processor);

    KorvaneProcessor other;
    const int64_t counter = other.setCounter.load();
    restore(other, block);

    // The host's normalised form may move a value by a rounding step.
    for (int i = 0; i < kNumParams; ++i)
    {
        const ParamInfo& info = params()[static_cast<size_t>(i)];
        EXPECT_NEAR(other.rawValues[static_cast<size_t>(i)]->load(), spreadValue(i), 1e-6f * (info.max - info.min))
            << info.id;
    }
    for (int p = 0; p < kNumPatterns; ++p)
    {
        const PatternData expected = p == 3 ? groove : p == 5 ? named : PatternData();
        EXPECT_TRUE(other.bank.copyPattern(p) == expected) << p;
    }
    const CurrentSet current = other.currentSet();
    EXPECT_EQ(current.name, processor->currentSet().name);
    EXPECT_EQ(current.row, 8);
    EXPECT_EQ(current.index, 3); // its file is not a user set: the index stays as saved
    EXPECT_EQ(current.userFile, processor->currentSet().userFile);
    EXPECT_EQ(other.engine.shared.currentPattern.load(), 11);
    EXPECT_EQ(other.engine.shared.queuedPattern.load(), -1);
    EXPECT_EQ(other.engine.shared.selectedTrack.load(), 6);
    EXPECT_EQ(other.surface->positionText(), "sec=8;page=1;seq=0;focus=40");
    EXPECT_EQ(other.setCounter.load(), counter + 1);
    EXPECT_EQ(other.undoManager.getUndoDescriptions().size(), 0);

    // Saved again, everything but the parameters' last digits reads the same.
    const auto first = juce::parseXML(textOf(block));
    const auto again = juce::parseXML(textOf(save(other)));
    for (int a = 0; a < first->getNumAttributes(); ++a)
        EXPECT_EQ(again->getAttributeValue(a), first->getAttributeValue(a)) << first->getAttributeName(a);
    EXPECT_TRUE(again->getChildByName("Patterns")->isEquivalentTo(first->getChildByName("Patterns"), false));
}

TEST_F(StateTest, BlockLayout)
{
    processor->bank.clearAll();
    juce::MemoryBlock block = save(*processor);
    const auto* bytes = static_cast<const uint8_t*>(block.getData());
    const auto size = block.getSize();
    ASSERT_GT(size, 9u);
    EXPECT_EQ(std::memcmp(bytes, kMagic, 4), 0);
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 4), size - 9);
    EXPECT_EQ(bytes[size - 1], 0);

    const juce::String text = textOf(block);
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KorvaneState version=\"1\" setName=\""))
        << text.substring(0, 80);
    EXPECT_FALSE(text.containsAnyOf("\r\n"));

    const auto xml = juce::parseXML(text);
    ASSERT_NE(xml, nullptr);
    juce::StringArray names;
    for (int a = 0; a < xml->getNumAttributes(); ++a)
        names.add(xml->getAttributeName(a));
    EXPECT_EQ(names.joinIntoString(" "), "version setName category index userFile pattern track surface");
    ASSERT_EQ(xml->getNumChildElements(), 2);
    EXPECT_EQ(xml->getChildElement(0)->getTagName(), "PARAMS");
    EXPECT_EQ(xml->getChildElement(0)->getNumChildElements(), kNumParams);
    EXPECT_EQ(xml->getChildElement(1)->getTagName(), "Patterns");
    EXPECT_EQ(xml->getChildElement(1)->getNumChildElements(), 0) << "an empty bank";

    processor->bank.setName(12, "Only a name");
    const auto named = savedXml();
    ASSERT_EQ(named->getChildElement(1)->getNumChildElements(), 1);
    EXPECT_EQ(named->getChildElement(1)->getChildElement(0)->getIntAttribute("index"), 13);
}

TEST_F(StateTest, BlocksThatCannotBeUsedChangeNothing)
{
    (void) processor->apvts.copyState(); // the parameter tree takes in the loaded set
    processor->undoManager.clearUndoHistory();
    processor->changeTrack(0, 0, [](TrackData& t) { t.length = 7; });
    const int steps = undoSteps();
    ASSERT_GT(steps, 0);
    const juce::MemoryBlock before = save(*processor);
    const int64_t counter = processor->setCounter.load();

    auto withHeader = [](uint32_t magic, uint32_t length, const juce::String& text) {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out(block, false);
        out.writeInt(static_cast<int>(magic));
        out.writeInt(static_cast<int>(length));
        out.write(text.toRawUTF8(), text.getNumBytesAsUTF8());
        return block;
    };
    const juce::String good = textOf(before);
    juce::MemoryBlock invalidUtf8 = withHeader(0x21324356, 9, "<KorvaneS");
    static_cast<char*>(invalidUtf8.getData())[12] = static_cast<char>(0xC3);
    // Ends inside a character: nothing may be read past the block.
    juce::MemoryBlock cutCharacter = withHeader(0x21324356, 1000000, good.substring(0, 40));
    cutCharacter.append("\xE2\x82", 2);

    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
    };
    const Case cases[] = {
        { "empty", {} },
        { "header only", withHeader(0x21324356, 0, "") },
        { "other magic", withHeader(0x21324357, static_cast<uint32_t>(good.length()), good) },
        { "length 0", withHeader(0x21324356, 0, good) },
        { "negative length", withHeader(0x21324356, 0x80000000u, good) },
        { "not XML", blockOf("not xml at all <<") },
        { "a set file's root", blockOf("<KorvaneSet name=\"Set\"><Patterns/></KorvaneSet>") },
        { "another root", blockOf("<KorvaneStat setName=\"x\"/>") },
        { "not UTF-8", invalidUtf8 },
        { "cut inside a character", cutCharacter },
        { "a self-referring entity",
          blockOf("<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e \"&e;&e;\">]><KorvaneState setName=\"&e;\"/>") },
        { "nested past the parser's stack",
          blockOf("<KorvaneState>" + juce::String::repeatedString("<a x=\"/>\">", 200000)) },
    };
    for (const Case& c : cases)
    {
        restore(*processor, c.block);
        EXPECT_EQ(save(*processor), before) << c.what;
        EXPECT_EQ(undoSteps(), steps) << c.what;
        EXPECT_EQ(processor->setCounter.load(), counter) << c.what;
    }
    processor->setStateInformation(nullptr, 100);
    EXPECT_EQ(save(*processor), before);
}

// A factory set's state, damaged as a host's project file can be: cut at
// any byte (the stated length then runs past the end, or was rewritten to
// match), or with one bit flipped in the name of an element that has an end
// tag. Each restore must leave the instance exactly as it was, where the
// parser alone would restore what it could read and clear the rest.
class DamagedStateTest : public StateTest
{
protected:
    void SetUp() override
    {
        StateTest::SetUp();
        SetLibrary& lib = SetLibrary::get();
        int acidBath = -1;
        for (int col = 0; col < lib.count(3); ++col)
            if (lib.name(3, col) == "Acid Bath")
                acidBath = col;
        ASSERT_GE(acidBath, 0);
        processor->loadSet(3, acidBath);
        damaged = save(*processor);
        // What the instance holds when the damaged blocks arrive: another set.
        processor->loadSet(0, 5);
        before = save(*processor);
        ASSERT_NE(before, damaged);
    }

    // Every restore that takes a block counts a new set, so the counter
    // tells at once; the whole state is compared now and then, and last.
    void expectUnchanged(const juce::MemoryBlock& block, const juce::String& what)
    {
        const int64_t counter = processor->setCounter.load();
        restore(*processor, block);
        const bool compareWhole = ++restores % 256 == 0;
        if (processor->setCounter.load() != counter || (compareWhole && save(*processor) != before))
        {
            ADD_FAILURE() << what;
            restore(*processor, before);
        }
    }

    void TearDown() override
    {
        EXPECT_EQ(save(*processor), before);
        StateTest::TearDown();
    }

    int restores = 0;

    juce::MemoryBlock damaged, before;
};

TEST_F(DamagedStateTest, EveryCutChangesNothing)
{
    const juce::String text = textOf(damaged);
    const int textBytes = static_cast<int>(text.getNumBytesAsUTF8());
    ASSERT_GT(textBytes, 5000);
    const char* bytes = static_cast<const char*>(damaged.getData());
    for (int cut = 9; cut < static_cast<int>(damaged.getSize()) - 2; ++cut)
    {
        juce::MemoryBlock block(bytes, static_cast<size_t>(cut));
        expectUnchanged(block, "cut at byte " + juce::String(cut) + ", length as stored");
        // As a host that stores the length of what it kept would hand it back.
        const int kept = cut - 8;
        static_cast<uint8_t*>(block.getData())[4] = static_cast<uint8_t>(kept & 0xFF);
        static_cast<uint8_t*>(block.getData())[5] = static_cast<uint8_t>((kept >> 8) & 0xFF);
        static_cast<uint8_t*>(block.getData())[6] = static_cast<uint8_t>((kept >> 16) & 0xFF);
        static_cast<uint8_t*>(block.getData())[7] = 0;
        expectUnchanged(block, "cut at byte " + juce::String(cut) + ", length rewritten");
    }
    const int64_t counter = processor->setCounter.load();
    restore(*processor, damaged);
    EXPECT_EQ(processor->setCounter.load(), counter + 1) << "the whole block still restores";
    EXPECT_EQ(save(*processor), damaged);
    restore(*processor, before);
}

TEST_F(DamagedStateTest, AFlippedBitInATagNameChangesNothing)
{
    const juce::String text = textOf(damaged);
    int flipped = 0;
    // The first start and end tag of each element with an end tag ("<Pattern "
    // and not "<Pattern", which "<Patterns>" begins with); every bit of every
    // letter of its name.
    const char* const marks[] = { "<KorvaneState ", "</KorvaneState>", "<PARAMS>", "</PARAMS>",
                                  "<Patterns>",     "</Patterns>",     "<Pattern ", "</Pattern>" };
    for (const char* mark : marks)
    {
        const juce::String m(mark);
        const size_t found = text.toStdString().find(mark); // a byte offset, as in the block
        ASSERT_NE(found, std::string::npos) << mark;
        const int at = static_cast<int>(found);
        const int first = m.startsWith("</") ? 2 : 1;
        for (int letter = first; letter < m.length() - 1; ++letter)
            for (int bit = 0; bit < 7; ++bit)
            {
                juce::MemoryBlock block = damaged;
                static_cast<uint8_t*>(block.getData())[8 + at + letter] ^= static_cast<uint8_t>(1 << bit);
                expectUnchanged(block, m + " letter " + juce::String(letter) + " bit " + juce::String(bit));
                ++flipped;
            }
    }
    EXPECT_GT(flipped, 200);
}

TEST_F(StateTest, TheRootNameMatchesInAnyCase)
{
    for (const char* tag : { "korvanestate", "KORVANESTATE" })
    {
        auto xml = savedXml();
        xml->setTagName(tag);
        xml->setAttribute("setName", tag);
        restore(*xml);
        EXPECT_EQ(processor->currentSet().name, tag);
    }
}

TEST_F(StateTest, AttributesAreClampedAndDefaulted)
{
    const juce::String fifty = juce::String::repeatedString("0123456789", 5);

    restoreWith({ "category=12", "index=-7", "pattern=-4", "track=9", "surface=sec=8" });
    CurrentSet current = processor->currentSet();
    EXPECT_EQ(current.row, 8);
    EXPECT_EQ(current.index, -1);
    EXPECT_EQ(processor->engine.shared.currentPattern.load(), 0);
    EXPECT_EQ(processor->engine.shared.selectedTrack.load(), 7);

    restoreWith({ "category=-3", "index=99999999999999", "pattern=99", "track= 2x", "surface=sec=8" });
    current = processor->currentSet();
    EXPECT_EQ(current.row, 0);
    EXPECT_EQ(current.index, 999999);
    EXPECT_EQ(processor->engine.shared.currentPattern.load(), 15);
    EXPECT_EQ(processor->engine.shared.selectedTrack.load(), 2);

    restoreWith({ "setName=", "category=abc", "index= 5 sets", "pattern=3.9" });
    current = processor->currentSet();
    EXPECT_EQ(current.name, "");
    EXPECT_EQ(current.row, 0);
    EXPECT_EQ(current.index, 5);
    EXPECT_EQ(processor->engine.shared.currentPattern.load(), 3);

    // Missing: the defaults.
    restoreWith({ "setName", "category", "index", "userFile", "pattern", "track", "surface" });
    current = processor->currentSet();
    EXPECT_EQ(current.name, "INIT");
    EXPECT_EQ(current.row, 0);
    EXPECT_EQ(current.index, -1);
    EXPECT_EQ(current.userFile, juce::File());
    EXPECT_EQ(processor->engine.shared.currentPattern.load(), 0);
    EXPECT_EQ(processor->engine.shared.selectedTrack.load(), 0);

    // A name is kept to the 40 characters of a set name; a path comes back
    // exactly as it was given, not expanded or resolved.
    const juce::String paths[] = { "~/Sets/x.kvset", "relative/y.kvset", "/a/../b/z.kvset" };
    for (const juce::String& path : paths)
    {
        auto xml = savedXml();
        xml->setAttribute("setName", fifty);
        xml->setAttribute("userFile", path);
        restore(*xml);
        EXPECT_EQ(processor->currentSet().name, fifty.substring(0, 40));
        EXPECT_EQ(savedXml()->getStringAttribute("userFile"), path);
    }
}

// No state the program writes meets the size cap: neither the largest
// factory set's nor the fullest there can be (every step of every pattern
// with every field set; names and path as long as they are kept, of the
// characters the XML writer writes longest), which restores and saves back
// the same.
TEST_F(StateTest, TheSizeCapStandsFarAboveEveryRealState)
{
    SetLibrary& lib = SetLibrary::get();
    size_t largestFactory = 0;
    for (int row = 0; row < SetLibrary::kUserRow; ++row)
        for (int k = 0; k < lib.count(row); ++k)
        {
            processor->loadSet(row, k);
            largestFactory = std::max(largestFactory, save(*processor).getSize());
        }

    Step longest;
    longest.velocity = 127;
    longest.pitch = -48;
    longest.slide = true;
    longest.cond = kNumConditions - 1;
    longest.ratchet = 8;
    longest.nudge = -24;
    longest.gate = 15;
    const juce::String widest = juce::String::charToString(static_cast<juce::juce_wchar>(0x10FFFF)); // "&#1114111;"
    PatternData full;
    for (TrackData& track : full.tracks)
    {
        track.length = kMaxSteps;
        track.rate = 1; // "1/16T", the longest rate name
        track.steps.fill(longest.pack());
    }
    full.name = juce::String::repeatedString(widest, kMaxPatternNameLength);
    for (int p = 0; p < kNumPatterns; ++p)
        processor->bank.setPattern(p, full);
    for (int i = 0; i < kNumParams; ++i)
        processor->setValue(i, spreadValue(i), false);
    {
        const juce::ScopedLock sl(processor->currentLock);
        processor->currentName = juce::String::repeatedString(widest, kMaxSetNameLength);
        processor->currentCategory = SetLibrary::kUserRow;
        processor->currentIndex = -1;
        // The longest path that is kept, of the character written longest ("&quot;").
        processor->currentFile
            = juce::File::createFileWithoutCheckingPath("/" + juce::String::repeatedString("\"", PATH_MAX - 1));
    }
    const juce::MemoryBlock fullest = save(*processor);

    KorvaneProcessor other;
    restore(other, fullest);
    EXPECT_EQ(save(other), fullest);
    EXPECT_LT(fullest.getSize() * 3, static_cast<size_t>(KorvaneProcessor::kMaxStateBytes));
    EXPECT_LT(largestFactory * 40, static_cast<size_t>(KorvaneProcessor::kMaxStateBytes));
}

// A state blown up far past any real one costs no more than a real one and
// keeps nothing of its size. A block that states more text than the cap is
// refused unread and changes nothing. Under the cap, a path longer than any
// the system opens names no file, a surface position is read from its first
// characters only, and names keep the lengths of a set file's.
TEST_F(StateTest, OversizedStatesKeepNothingPastTheirCaps)
{
    const juce::MemoryBlock before = save(*processor);
    const int64_t counter = processor->setCounter.load();

    // The saved state with its surface position padded to `textBytes` bytes
    // of text, which the block states.
    auto blockOfText = [this](int textBytes) {
        auto xml = savedXml();
        xml->setAttribute("surface", "sec=5");
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary(*xml, block);
        const int padding = textBytes - (static_cast<int>(block.getSize()) - 9);
        xml->setAttribute("surface", "sec=5" + juce::String::repeatedString(";", padding));
        juce::AudioProcessor::copyXmlToBinary(*xml, block);
        return block;
    };
    const juce::MemoryBlock overCap = blockOfText(KorvaneProcessor::kMaxStateBytes + 1);
    ASSERT_EQ(juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(overCap.getData(), 4)),
              static_cast<juce::uint32>(KorvaneProcessor::kMaxStateBytes) + 1);
    struct Refused
    {
        const char* what;
        juce::MemoryBlock block;
    };
    const Refused refused[] = {
        { "one byte over the cap", overCap },
        { "16 times the cap", blockOfText(16 * KorvaneProcessor::kMaxStateBytes) },
    };
    for (const Refused& c : refused)
    {
        restore(*processor, c.block);
        EXPECT_EQ(processor->setCounter.load(), counter) << c.what;
        EXPECT_EQ(save(*processor), before) << c.what;
    }
    restore(*processor, blockOfText(KorvaneProcessor::kMaxStateBytes));
    EXPECT_EQ(processor->setCounter.load(), counter + 1) << "a block at the cap is read";
    EXPECT_EQ(savedXml()->getStringAttribute("surface"), "sec=5;page=0;seq=0;focus=0");

    const juce::String huge = juce::String::repeatedString("a", 512 * 1024);
    const juce::String longestPath = "/" + juce::String::repeatedString("p", PATH_MAX - 1);
    struct Kept
    {
        const char* what;
        const char* attribute;
        juce::String value;
        juce::String savedBack; // what the next state holds
    };
    const Kept kept[] = {
        { "the longest path the system opens", "userFile", longestPath, longestPath },
        { "a path a byte longer", "userFile", longestPath + "p", "" },
        { "a path of half a megabyte", "userFile", "/" + huge, "" },
        { "a surface position read from its beginning", "surface",
          "sec=5;page=0;seq=0;focus=9" + juce::String::repeatedString(";", 512 * 1024) + "sec=2;focus=3",
          "sec=5;page=0;seq=0;focus=9" },
        { "a set name of half a megabyte", "setName", huge, huge.substring(0, kMaxSetNameLength) },
    };
    for (const Kept& c : kept)
    {
        auto xml = savedXml();
        xml->setAttribute("category", SetLibrary::kUserRow);
        xml->setAttribute(c.attribute, c.value);
        const int64_t restores = processor->setCounter.load();
        restore(*xml);
        EXPECT_EQ(processor->setCounter.load(), restores + 1) << c.what;
        // Compared whole, told in short: a failure would print half a megabyte.
        const juce::String saved = savedXml()->getStringAttribute(c.attribute);
        EXPECT_TRUE(saved == c.savedBack) << c.what << ": " << saved.length() << " characters saved back, "
                                          << saved.substring(0, 40) << "...";
    }
    EXPECT_EQ(processor->currentSet().userFile, juce::File()) << "the last path was no file";

    auto xml = savedXml();
    PatternData named;
    named.name = "x";
    auto pattern = patternToXml(named, 2);
    pattern->setAttribute("name", huge);
    xml->getChildByName("Patterns")->addChildElement(pattern.release());
    restore(*xml);
    EXPECT_EQ(processor->bank.copyPattern(2).name.length(), kMaxPatternNameLength);
}

TEST_F(StateTest, StoredParametersAreMadeValid)
{
    const ParamInfo& tune = params()[param::kickTune];   // Float 25..120 Hz
    const ParamInfo& model = params()[param::clapModel]; // Choice
    const ParamInfo& pulses = params()[param::track(2, param::pulses)];
    const ParamInfo& bend = params()[param::kickBend];
    const ParamInfo& decay = params()[param::kickDecay];
    const ParamInfo& drive = params()[param::kickDrive];

    for (int i = 0; i < kNumParams; ++i)
        processor->setValue(i, spreadValue(i), false);
    auto xml = savedXml();
    auto* stored = xml->getChildByName("PARAMS");
    ASSERT_NE(stored, nullptr);
    stored->setTagName("params"); // any letter case
    auto valueOf = [stored](const juce::String& id) -> juce::XmlElement* {
        return stored->getChildByAttribute("id", id);
    };
    valueOf(tune.id)->setAttribute("value", "1e39");
    valueOf(model.id)->setAttribute("value", "2.6");
    valueOf(pulses.id)->setAttribute("value", "-40");
    valueOf(bend.id)->setAttribute("value", "nan");
    valueOf(drive.id)->setAttribute("value", "3e4070000000000"); // an exponent beyond any int
    valueOf(decay.id)->removeAttribute("value");
    // Only the first entry of an id counts; unknown ids are ignored.
    stored->createNewChildElement("PARAM")->setAttribute("id", model.id);
    stored->getChildElement(stored->getNumChildElements() - 1)->setAttribute("value", "0");
    stored->createNewChildElement("PARAM")->setAttribute("id", "no_such_param");
    // A parameter not stored at all takes its default.
    stored->removeChildElement(valueOf(params()[param::kickClick].id), true);
    restore(*xml);

    EXPECT_EQ(raw(param::kickTune), tune.max);
    EXPECT_EQ(raw(param::clapModel), 3.0f);
    EXPECT_EQ(raw(param::track(2, param::pulses)), pulses.min);
    EXPECT_EQ(raw(param::kickBend), bend.def);
    EXPECT_EQ(raw(param::kickDrive), drive.def);
    EXPECT_EQ(raw(param::kickDecay), decay.def);
    EXPECT_EQ(raw(param::kickClick), params()[param::kickClick].def);
    EXPECT_FLOAT_EQ(raw(param::kickShape), spreadValue(param::kickShape));

    // Without a parameter element the parameters stay; without patterns the
    // bank is left empty.
    auto bare = savedXml();
    bare->deleteAllChildElements();
    processor->setValue(param::kickShape, spreadValue(param::kickShape + 1), false);
    const float kept = raw(param::kickShape);
    restore(*bare);
    EXPECT_EQ(raw(param::kickShape), kept);
    for (int p = 0; p < kNumPatterns; ++p)
        EXPECT_TRUE(processor->bank.copyPattern(p) == PatternData()) << p;
}

TEST_F(StateTest, PatternsOutsideTheBankAreSkipped)
{
    PatternData pattern;
    pattern.tracks[1].steps[2] = 0x3800080C9;
    juce::XmlElement state("KorvaneState");
    auto* patterns = state.createNewChildElement("PATTERNS");
    patterns->addChildElement(patternToXml(pattern, 4).release());
    auto outside = patternToXml(pattern, 0);
    outside->setAttribute("index", 17);
    patterns->addChildElement(outside.release());
    patterns->createNewChildElement("Other")->setAttribute("index", 2);
    state.createNewChildElement("Patterns")->addChildElement(patternToXml(pattern, 6).release()); // ignored
    restore(state);
    for (int p = 0; p < kNumPatterns; ++p)
        EXPECT_EQ(processor->bank.hasNotes(p), p == 4) << p;
}

TEST_F(StateTest, SurfacePosition)
{
    Surface& surface = *processor->surface;
    restoreWith({ "surface=sec=3;page=2;seq=9;focus=100", "track=0" });
    const int pages = static_cast<int>(surface.pageList(3).size());
    const int seqs = static_cast<int>(seqPages(3).size());
    EXPECT_EQ(surface.section.load(), 3);
    EXPECT_EQ(surface.page.load(), std::min(2, pages - 1));
    EXPECT_EQ(surface.pageMemory[3].load(), std::min(2, pages - 1));
    EXPECT_EQ(surface.seqPage.load(), std::min(3, seqs - 1));
    EXPECT_EQ(surface.focusStep.load(), 63);
    EXPECT_EQ(processor->engine.shared.selectedTrack.load(), 3) << "a track section selects its track";

    // Keys in any order, unknown keys and items without "=" are passed over.
    restoreWith({ "surface=page=1;junk;x=4;sec=1;focus;seq=0" });
    EXPECT_EQ(surface.section.load(), 1);
    EXPECT_EQ(surface.page.load(), std::min(1, static_cast<int>(surface.pageList(1).size()) - 1));
    EXPECT_EQ(surface.focusStep.load(), 0);

    // Without the attribute: section 0 on its first page; the sequencer page
    // (as far as section 0 has it) and the focus step stay.
    surface.seqPage = 1;
    surface.focusStep = 17;
    restoreWith({ "surface" });
    EXPECT_EQ(surface.section.load(), 0);
    EXPECT_EQ(surface.page.load(), 0);
    EXPECT_EQ(surface.seqPage.load(), std::min(1, static_cast<int>(seqPages(0).size()) - 1));
    EXPECT_EQ(surface.focusStep.load(), 17);
}

TEST_F(StateTest, EditedAfterRestoreComparesWithTheLibrarysSet)
{
    processor->loadSet(2, 5);
    processor->setValue(param::kickTune, spreadValue(param::kickTune), false);
    const auto edited = savedXml();

    // The state still names its factory set: the edit shows.
    processor->loadSet(0, 0);
    restore(*edited);
    processor->timerCallback();
    EXPECT_TRUE(processor->edited.load());

    // A name the library does not have there, or an index beyond the row:
    // the state is its own reference.
    for (const char* change : { "setName=Renamed", "index=16" })
    {
        auto xml = savedXml();
        xml->setAttribute(juce::String(change).upToFirstOccurrenceOf("=", false, false),
                          juce::String(change).fromFirstOccurrenceOf("=", false, false));
        restore(*xml);
        processor->timerCallback();
        EXPECT_FALSE(processor->edited.load()) << change;
    }
}

TEST_F(StateTest, UserSetsAreFoundByTheirFile)
{
    putUserSet("a.kvset", "A");
    putUserSet("c.kvset", "C");
    SetLibrary& lib = SetLibrary::get();
    lib.rescanUser();
    processor->loadSet(8, 1);
    processor->setValue(param::kickTune, spreadValue(param::kickTune), false);
    auto state = savedXml();
    state->setAttribute("index", 7); // a stale index is put right from the file

    restore(*state);
    processor->timerCallback();
    EXPECT_EQ(processor->currentSet().index, 1);
    EXPECT_TRUE(processor->edited.load()) << "compared with the set in its file";

    // The file is gone: the state is its own reference, path and index stay.
    const juce::File c = SetLibrary::userFolder().getChildFile("c.kvset");
    ASSERT_TRUE(c.deleteFile());
    lib.rescanUser();
    restore(*state);
    processor->timerCallback();
    EXPECT_FALSE(processor->edited.load());
    EXPECT_EQ(processor->currentSet().index, 7);
    EXPECT_EQ(processor->currentSet().userFile, c);
}

TEST_F(StateTest, AFileNamedByAStateIsWrittenOnlyWhenItIsAListedUserSet)
{
    const juce::File outside = home.folder().getChildFile("elsewhere.kvset");
    ASSERT_TRUE(writeSetFile(Set::init(), outside));
    const juce::String original = outside.loadFileAsString();
    restoreWith({ "category=8", ("userFile=" + outside.getFullPathName()).toRawUTF8() });

    ASSERT_TRUE(processor->saveCurrentAsUser("Mine", true));
    EXPECT_EQ(outside.loadFileAsString(), original);
    EXPECT_EQ(processor->currentSet().userFile, SetLibrary::userFolder().getChildFile("Mine.kvset"));
}

// A host may leave a switch between its two values (the validators do); the
// parameter tree would see no change from 0.23 to a stored 0 and leave it,
// and the host would keep reading 0.23. Every switch reads exactly what was
// restored, and the host hears of it.
TEST_F(StateTest, SwitchesLeftOffTheirValuesAreRestoredExactly)
{
    std::vector<int> switches;
    for (int i = 0; i < kNumParams; ++i)
        if (params()[static_cast<size_t>(i)].kind == Kind::Bool)
            switches.push_back(i);
    ASSERT_FALSE(switches.empty());

    test::HostEar ear;
    processor->addListener(&ear);
    for (const float stored : { 0.0f, 1.0f })
        for (const float offGrid : { 0.23f, 0.77f })
        {
            for (int i : switches)
                processor->setValue(i, stored, false);
            const juce::MemoryBlock block = save(*processor);
            for (int i : switches)
                processor->paramObjects[static_cast<size_t>(i)]->setValueNotifyingHost(offGrid);
            ear.log.clear();
            restore(*processor, block);
            for (int i : switches)
                EXPECT_EQ(processor->paramObjects[static_cast<size_t>(i)]->getValue(), stored)
                    << params()[static_cast<size_t>(i)].id << " left at " << offGrid;
            EXPECT_EQ(ear.changes(), static_cast<int>(switches.size()));
            EXPECT_EQ(save(*processor), block);
        }
    processor->removeListener(&ear);
}

// Saving, restoring and saving again gives the same bytes, whatever was
// restored before: each value comes back as it was read (a logarithmic range
// would otherwise move it in the seventh digit), in a fixed order, defaults
// included. Values come as the program's controls give them and as a host
// gives them, as any normalised value.
TEST_F(StateTest, SaveRestoreSaveIsAFixedPoint)
{
    KorvaneProcessor other;
    juce::Random random(2024);
    for (int trial = 0; trial < 200; ++trial)
    {
        for (int i = 0; i < kNumParams; ++i)
        {
            const ParamInfo& info = params()[static_cast<size_t>(i)];
            switch (random.nextInt(3))
            {
                case 0: processor->setValue(i, info.def, false); break;
                case 1: processor->setValue(i, info.min + random.nextFloat() * (info.max - info.min), false); break;
                default: processor->paramObjects[static_cast<size_t>(i)]->setValueNotifyingHost(random.nextFloat()); break;
            }
        }
        processor->bank.clearAll();
        for (int n = random.nextInt(4); n > 0; --n)
        {
            const int pattern = random.nextInt(kNumPatterns);
            processor->changeTrack(pattern, random.nextInt(kNumTracks), [&random](TrackData& t) {
                t.length = 1 + random.nextInt(kMaxSteps);
                t.steps[static_cast<size_t>(random.nextInt(kMaxSteps))] = 0x3800080C9;
            });
            if (random.nextBool())
                processor->bank.setName(pattern, "P" + juce::String(trial));
        }

        const juce::MemoryBlock first = save(*processor);
        restore(other, first);
        ASSERT_EQ(save(other), first) << "into another instance, trial " << trial << "\n" << textOf(save(other));
        restore(*processor, first);
        ASSERT_EQ(save(*processor), first) << "into the same instance, trial " << trial;
    }
}

// A state saved before values were kept as read holds the parameter tree's
// own order and the values its round trips had moved; it loads as it stands
// and saves back in catalogue order with those values.
TEST_F(StateTest, OlderStatesStillLoad)
{
    auto older = savedXml();
    auto* stored = older->getChildByName("PARAMS");
    std::vector<std::pair<juce::String, juce::String>> entries;
    for (const auto* entry : stored->getChildIterator())
        entries.emplace_back(entry->getStringAttribute("id"), entry->getStringAttribute("value"));
    std::sort(entries.begin(), entries.end());
    stored->deleteAllChildElements();
    for (const auto& [id, value] : entries)
    {
        auto* entry = stored->createNewChildElement("PARAM");
        entry->setAttribute("id", id);
        entry->setAttribute("value", id == "hal_decay" ? "9.393317222595215" : value);
    }
    restore(*older);

    EXPECT_NEAR(raw(param::halDecay), 9.393317f, 1e-5f);
    const auto again = savedXml();
    const auto* saved = again->getChildByName("PARAMS");
    ASSERT_EQ(saved->getNumChildElements(), kNumParams);
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto* entry = saved->getChildElement(i);
        EXPECT_EQ(entry->getStringAttribute("id"), params()[static_cast<size_t>(i)].id);
        EXPECT_EQ(entry->getStringAttribute("value"), stored->getChildByAttribute("id", entry->getStringAttribute("id"))
                                                           ->getStringAttribute("value"));
    }
}

// A host saves on one program, moves to another and reloads its project:
// the program it reads back is the one it saved, and it is told of the
// change. A state of a user set or INIT keeps the program chosen last.
TEST_F(StateTest, TheProgramComesBackWithTheState)
{
    test::HostEar ear;
    processor->addListener(&ear);
    for (const int program : { 0, 31, 77, 127 })
    {
        processor->setCurrentProgram(program);
        const juce::MemoryBlock saved = save(*processor);
        processor->setCurrentProgram((program + 45) % 128);
        const int told = ear.programChanges;
        restore(*processor, saved);
        EXPECT_EQ(processor->getCurrentProgram(), program);
        EXPECT_EQ(processor->currentSet().name, SetLibrary::get().factorySets[static_cast<size_t>(program)].name);
        EXPECT_EQ(ear.programChanges, told + 1) << program;
    }

    processor->initSet();
    const juce::MemoryBlock init = save(*processor);
    ASSERT_TRUE(processor->saveCurrentAsUser("Mine", false));
    const juce::MemoryBlock mine = save(*processor);
    for (const auto* state : { &init, &mine })
    {
        processor->setCurrentProgram(64);
        restore(*processor, *state);
        EXPECT_EQ(processor->getCurrentProgram(), 64);
    }

    // A factory place that now holds another set (a project saved when the
    // library was otherwise) gives no program: the state plays as itself.
    processor->setCurrentProgram(64);
    restoreWith({ "category=1", "index=15", "setName=Not The Set There" });
    EXPECT_EQ(processor->getCurrentProgram(), 64);
    processor->removeListener(&ear);
}

TEST_F(StateTest, DamagedBlocksNeverCrash)
{
    const juce::MemoryBlock good = save(*processor);
    juce::Random random(1234);
    for (int trial = 0; trial < 300; ++trial)
    {
        juce::MemoryBlock block = good;
        auto* bytes = static_cast<uint8_t*>(block.getData());
        const int size = static_cast<int>(block.getSize());
        switch (trial % 3)
        {
            case 0: // a few bytes of the text changed
                for (int n = 0; n < 1 + random.nextInt(8); ++n)
                    bytes[8 + random.nextInt(size - 8)] = static_cast<uint8_t>(random.nextInt(256));
                break;
            case 1: // cut short (the stored length then runs past the end)
                block.setSize(static_cast<size_t>(random.nextInt(size)));
                break;
            default: // markup characters dropped in
                for (int n = 0; n < 1 + random.nextInt(4); ++n)
                    bytes[8 + random.nextInt(size - 9)] = static_cast<uint8_t>("<>\"'&/=;"[random.nextInt(8)]);
                break;
        }
        restore(*processor, block);
        ASSERT_GT(save(*processor).getSize(), 9u) << trial;
    }
}
// A restore after a set load whose reports a host may still hold: the
// parameter reported to another value with at most one block begun since is
// reported again once the delay has passed, and until then its stale value
// is refused, on any thread, as the host hands it back. A parameter reported
// to the restored value, reported blocks before, or never, is left alone, and
// a set load after the restore leaves nothing to refuse.
TEST(ReportedValuesTest, AStaleReportIsRefusedUntilItIsReportedAgain)
{
    ReportedValues values;
    values.reported(0, 0.25f, 10);
    values.reported(1, 0.5f, 10);
    values.reported(2, 0.75f, 5);
    std::array<float, kNumParams> restored {};
    restored[0] = 0.1f;
    restored[1] = 0.5f;
    restored[2] = 0.2f;
    values.restored(restored, 11, 1000.0);
    EXPECT_TRUE(values.handedBack(0, 0.25f));
    EXPECT_FALSE(values.handedBack(0, 0.1f));
    EXPECT_FALSE(values.handedBack(1, 0.5f));
    EXPECT_FALSE(values.handedBack(2, 0.75f));
    EXPECT_FALSE(values.handedBack(3, 0.0f));

    std::vector<int> repeated;
    const auto repeat = [&repeated](int index, float stale)
    {
        repeated.push_back(index);
        EXPECT_EQ(stale, 0.25f);
    };
    EXPECT_FALSE(values.takeDue(1000.0 + ReportedValues::kRepeatDelayMs - 1.0, repeat));
    EXPECT_TRUE(values.handedBack(0, 0.25f));
    EXPECT_TRUE(values.takeDue(1000.0 + ReportedValues::kRepeatDelayMs, repeat));
    EXPECT_EQ(repeated, std::vector<int> { 0 });
    EXPECT_FALSE(values.handedBack(0, 0.25f)) << "the repeat follows the stale value in the host's queue";

    values.restored(restored, 11, 2000.0);
    values.cancel();
    EXPECT_FALSE(values.handedBack(0, 0.25f));
    EXPECT_FALSE(values.takeDue(3000.0, repeat));
}

} // namespace
} // namespace kv
