/*
 * Tests SetLibrary on real files in a temporary home folder, so a run does not depend on the
 * user's own sets. Rows 0 to 7 hold the factory sets, 16 to a style, and row 8 lists the files
 * found in the user folder. A typical test writes files, constructs a library, which scans the
 * folder once, and then reads it back through count, name, copy and search. Later changes on disk
 * show only after rescanUser or a successful saveUser, and revision counts the scans. The home
 * folder has to be in place before the user folder is looked up.
 */
#include "sets/FactorySets.h"
#include "sets/SetLibrary.h"
#include "support/FullDisk.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

#if JUCE_LINUX || JUCE_MAC
#include <sys/stat.h>
#endif

namespace juce
{
// Readable failure messages.
inline void PrintTo(const File& file, std::ostream* os)
{
    *os << file.getFullPathName();
}
} // namespace juce

namespace kv
{
// GoogleTest finds PrintTo through the namespace of the printed type, so this stays in kv and
// outside the unnamed namespace.
inline void PrintTo(const SetLibrary::Hit& hit, std::ostream* os)
{
    *os << "(" << hit.row << ", " << hit.col << ")";
}

namespace
{
using Hit = SetLibrary::Hit;

// Sets made here differ in their name alone, so a test can recognise each one by it.
Set named(const juce::String& name)
{
    Set set = Set::init();
    set.name = name;
    return set;
}

bool sameSet(const Set& a, const Set& b)
{
    // Covers the category, file and factory flag as well as the content, so a set read from disk
    // equals its source only once those are filled in. The values are compared as bytes, without
    // tolerance.
    return a.name == b.name && a.category == b.category && a.file == b.file && a.factory == b.factory
           && std::memcmp(a.values.data(), b.values.data(), sizeof a.values) == 0 && a.patterns == b.patterns;
}

// A temporary HOME with its user-set folder, and a library built against it.
class UserSets : public testing::Test
{
protected:
    // Members are initialised in order of declaration, and folder is looked up in the home that
    // this one sets up. Swapping the two would point the tests at the real user folder.
    test::TempHome home;
    juce::File folder = SetLibrary::userFolder();

    // A fatal failure here keeps the test body from running, so nothing is written when the folder
    // lies outside the temporary home.
    void SetUp() override { ASSERT_TRUE(folder.getFullPathName().startsWith(home.folder().getFullPathName())); }

    // The file name and the set name are given separately, so a test can tell whether the library
    // goes by one or the other.
    juce::File put(const juce::String& fileName, const juce::String& setName)
    {
        folder.createDirectory();
        const juce::File file = folder.getChildFile(fileName);
        EXPECT_TRUE(writeSetFile(named(setName), file));
        return file;
    }

    // Bypasses the set writer to produce files that it would never write.
    juce::File putText(const juce::String& fileName, const juce::String& text)
    {
        folder.createDirectory();
        const juce::File file = folder.getChildFile(fileName);
        EXPECT_TRUE(file.replaceWithText(text));
        return file;
    }

    // The user row's names, "A|B|C".
    static std::string userNames(const SetLibrary& lib)
    {
        juce::StringArray names;
        for (int col = 0; col < lib.count(SetLibrary::kUserRow); ++col)
            names.add(lib.name(SetLibrary::kUserRow, col));
        return names.joinIntoString("|").toStdString();
    }
};

TEST(SetLibrary, FactoryRows)
{
    // Needed although the test is about factory sets: with an empty home the user row is empty and
    // the counts below hold on any machine.
    test::TempHome home;
    const SetLibrary lib;
    ASSERT_EQ(lib.factorySets.size(), 128u);
    for (int style = 0; style < kNumStyles; ++style)
    {
        const auto& row = lib.byStyle[static_cast<size_t>(style)];
        ASSERT_EQ(row.size(), 16u);
        EXPECT_EQ(lib.count(style), 16);
        for (int k = 0; k < kSetsPerStyle; ++k)
        {
            const int j = style * kSetsPerStyle + k;
            // The rows hold indices into factorySets, not sets. Style 3, position 2 is index 3 *
            // 16 + 2 = 50.
            EXPECT_EQ(row[static_cast<size_t>(k)], j);
            const Set& set = lib.factorySets[static_cast<size_t>(j)];
            EXPECT_TRUE(set.factory);
            EXPECT_EQ(set.category, style);
            EXPECT_EQ(set.file, juce::File());
            EXPECT_EQ(set.name, factory::kNames[j]);
            EXPECT_EQ(lib.name(style, k), set.name);
        }
    }
    // No user folder yet: an empty user row, but the scan still counted.
    EXPECT_EQ(lib.count(SetLibrary::kUserRow), 0);
    // The constructor's own scan makes the first revision, even when there is no folder to read.
    EXPECT_EQ(lib.revision.load(), 1);
    EXPECT_EQ(lib.count(-1), 0);
    EXPECT_EQ(lib.count(9), 0);
}

// The library adds a per-set trim to the generator's master volume and
// changes nothing else. The trims of each style span a documented range
// around a documented mean.
TEST(SetLibrary, LoudnessTrims)
{
    struct StyleTrims
    {
        float lowest, highest, mean;
    };
    constexpr StyleTrims kExpected[kNumStyles] = {
        { -3.1f, -1.1f, -2.19f }, { -3.3f, -1.3f, -2.25f }, { -4.2f, -2.7f, -3.67f }, { -1.8f, 0.1f, -1.02f },
        { -1.3f, 0.2f, -0.62f },  { -1.8f, 0.6f, -0.69f },  { 1.1f, 3.5f, 2.38f },    { -1.5f, 1.3f, 0.04f },
    };
    test::TempHome home;
    const SetLibrary lib;
    for (int style = 0; style < kNumStyles; ++style)
    {
        // Both starting values lie far outside the expected trims, so the first set replaces them.
        float lowest = 100.0f, highest = -100.0f, sum = 0.0f;
        for (int k = 0; k < kSetsPerStyle; ++k)
        {
            const Set& trimmed = lib.factorySets[static_cast<size_t>(style * kSetsPerStyle + k)];
            Set generated;
            // Building the set again without the library gives the untrimmed volume, and the
            // difference is the trim.
            factory::buildSet(generated, static_cast<factory::Style>(style), k);

            const float trim = trimmed.values[param::mstVolume] - generated.values[param::mstVolume];
            const float tenths = trim * 10.0f;
            // Trims are whole tenths of a decibel. The tolerance absorbs the rounding of the float
            // subtraction.
            EXPECT_NEAR(tenths, std::round(tenths), 1e-3f) << "style " << style << " set " << k;
            EXPECT_GE(trimmed.values[param::mstVolume], params()[param::mstVolume].min);
            EXPECT_LE(trimmed.values[param::mstVolume], params()[param::mstVolume].max);
            lowest = std::min(lowest, trim);
            highest = std::max(highest, trim);
            sum += trim;

            // With the volume and the factory flag carried over, any remaining difference would be
            // something else the library changed.
            generated.values[param::mstVolume] = trimmed.values[param::mstVolume];
            generated.factory = true;
            EXPECT_TRUE(sameSet(trimmed, generated)) << "style " << style << " set " << k;
        }
        const StyleTrims& want = kExpected[style];
        EXPECT_NEAR(lowest, want.lowest, 1e-4f) << "style " << style;
        EXPECT_NEAR(highest, want.highest, 1e-4f) << "style " << style;
        // The expected means are rounded to two decimals, which can be off by 0.005; the rest is
        // room for float error.
        EXPECT_NEAR(sum / kSetsPerStyle, want.mean, 0.0051f) << "style " << style;
    }
    // Industrial 2 is the quietest trim: -3 dB from the generator, -4.2 on top.
    EXPECT_FLOAT_EQ(lib.factorySets[2 * 16 + 2].values[param::mstVolume], -7.2f);
}

TEST_F(UserSets, CopyAndNameClampOrFallBack)
{
    put("a.kvset", "A");
    put("b.kvset", "B");
    put("c.kvset", "C");
    const SetLibrary lib;
    ASSERT_EQ(lib.count(SetLibrary::kUserRow), 3);
    const Set init = Set::init();

    struct CopyCase
    {
        int row, col;
        int factoryIndex; // -1: the INIT set
    };
    // A factory row clamps the column, so (3, 99) becomes column 15, index 3 * 16 + 15 = 63, and
    // (3, -5) becomes column 0, index 48. The user row does not clamp: column 5 of three sets
    // gives the INIT set, as does a row that does not exist.
    const CopyCase copies[] = {
        { 3, 99, 63 }, { 3, -5, 48 }, { 3, 2, 50 }, { 7, 15, 127 }, { 9, 0, -1 }, { -1, 0, -1 }, { 8, 5, -1 }, { 8, -1, -1 },
    };
    for (const auto& c : copies)
    {
        const Set got = lib.copy(c.row, c.col);
        const Set& want = c.factoryIndex < 0 ? init : lib.factorySets[static_cast<size_t>(c.factoryIndex)];
        EXPECT_TRUE(sameSet(got, want)) << "copy(" << c.row << ", " << c.col << ")";
    }

    const Set user = lib.copy(8, 1);
    EXPECT_EQ(user.name, "B");
    EXPECT_EQ(user.category, 8);
    EXPECT_FALSE(user.factory);
    EXPECT_EQ(user.file, folder.getChildFile("b.kvset"));

    // Unlike copy, name never clamps: a factory column of 99 gives an empty string, not the last
    // name.
    for (auto [row, col] : { std::pair { 3, 99 }, { 3, -1 }, { 8, -1 }, { 8, 3 }, { 9, 0 }, { -1, 0 } })
        EXPECT_EQ(lib.name(row, col), "") << "name(" << row << ", " << col << ")";
    EXPECT_EQ(lib.name(3, 15), "Caustic");
    EXPECT_EQ(lib.name(8, 2), "C");
}

TEST_F(UserSets, UserRowInNaturalOrder)
{
    // The file names sort differently from the set names, so a list in file order would fail.
    // Digits compare as numbers, which puts 2 before 10, and letter case does not separate "Set 1"
    // from "set 2".
    put("one.kvset", "Set 10");
    put("two.kvset", "set 2");
    put("three.kvset", "Alpha");
    put("four.kvset", "Set 1");
    // The same name twice is listed twice; equal names keep a fixed order.
    put("zz.kvset", "alpha");
    put("aa.kvset", "Alpha");
    const SetLibrary lib;
    EXPECT_EQ(userNames(lib), "Alpha|Alpha|alpha|Set 1|set 2|Set 10");
    // The three sets called alpha come back in the order of their file names.
    EXPECT_EQ(lib.copy(8, 0).file.getFileName(), "aa.kvset");
    EXPECT_EQ(lib.copy(8, 1).file.getFileName(), "three.kvset");
    EXPECT_EQ(lib.copy(8, 2).file.getFileName(), "zz.kvset");
}

TEST_F(UserSets, ScanSkipsWhatIsNotAUserSet)
{
    put("Good.kvset", "Good");
    // Another suffix, a subfolder and a folder with the set suffix are all passed over silently;
    // none of them appears in the unreadable list further down.
    put("Other.xml", "Xml File");
    folder.getChildFile("Sub").createDirectory();
    EXPECT_TRUE(writeSetFile(named("In Subfolder"), folder.getChildFile("Sub").getChildFile("Sub.kvset")));
    folder.getChildFile("Folder.kvset").createDirectory();
    putText("Text.kvset", "not xml at all <<");
    putText("Empty.kvset", "");
    // Well-formed XML with a different root element still counts as an unreadable set file.
    putText("Foreign.kvset", "<KorvaneState setName='State'/>");
    const juce::String whole = setToXml(named("Cut"))->toString();
    putText("Truncated.kvset", whole.substring(0, whole.length() / 2));
    // Both would overflow the parser's stack: an entity that expands into
    // itself, and elements nested two hundred thousand deep.
    putText("Entity.kvset", "<?xml version='1.0'?><!DOCTYPE KorvaneSet [<!ENTITY a '&&a;'>]>"
                            "<KorvaneSet name='&a;'/>");
    putText("Nested.kvset", "<KorvaneSet name='Nested'>" + juce::String::repeatedString("<a>", 200000));
    // The counterpart to the two files above: unknown elements at a modest depth and an unclosed
    // tag inside a comment must not make a file unreadable.
    putText("Shallow.kvset", "<KorvaneSet name='Shallow'><!-- <a> --><b><c/><d><e>x</e></d></b></KorvaneSet>");
    // A valid set file, but beyond the size cap.
    juce::String big = setToXml(named("Huge"))->toString();
    // Spaces after the root element keep the XML valid, so size is the only reason left to refuse
    // it.
    big << juce::String::repeatedString(" ", static_cast<int>(SetLibrary::kMaxSetFileBytes));
    putText("Huge.kvset", big);

#if JUCE_LINUX || JUCE_MAC
    // Neither would ever end a read: the scan must not open them.
    ASSERT_EQ(mkfifo(folder.getChildFile("Pipe.kvset").getFullPathName().toRawUTF8(), 0600), 0);
    // The link has an ordinary name and the right suffix, so it takes a look at the kind of its
    // target to keep the scan away from it.
    ASSERT_TRUE(juce::File("/dev/zero").createSymbolicLink(folder.getChildFile("Zero.kvset"), false));
#endif
    // A link to a real set file is followed.
    ASSERT_TRUE(put("Target.set", "Linked").createSymbolicLink(folder.getChildFile("Link.kvset"), false));

    const juce::String truncatedText = folder.getChildFile("Truncated.kvset").loadFileAsString();

    SetLibrary lib;
    // "Linked" appears once, through the link, because its target has a different suffix.
    EXPECT_EQ(userNames(lib), "Good|Linked|Shallow");

    // The set files that could not be read are reported by name, and left as they are.
    auto unreadable = [&lib] {
        juce::StringArray names;
        // The list is read under the library's lock, which is held until the names are copied out.
        const juce::ScopedLock sl(lib.lock);
        for (const juce::File& file : lib.unreadableFiles)
            names.add(file.getFileName());
        return names.joinIntoString("|").toStdString();
    };
#if JUCE_LINUX || JUCE_MAC
    EXPECT_EQ(unreadable(), "Empty.kvset|Entity.kvset|Foreign.kvset|Huge.kvset|Nested.kvset|Pipe.kvset|Text.kvset|"
                            "Truncated.kvset|Zero.kvset");
#else
    EXPECT_EQ(unreadable(),
              "Empty.kvset|Entity.kvset|Foreign.kvset|Huge.kvset|Nested.kvset|Text.kvset|Truncated.kvset");
#endif
    EXPECT_EQ(folder.getChildFile("Truncated.kvset").loadFileAsString(), truncatedText);
    EXPECT_EQ(folder.getChildFile("Empty.kvset").getSize(), 0);

    // A file put right, or taken away, is no longer reported.
    ASSERT_TRUE(writeSetFile(named("Mended"), folder.getChildFile("Truncated.kvset")));
    ASSERT_TRUE(folder.getChildFile("Text.kvset").deleteFile());
    // The rescan builds the list of unreadable files anew: the rewritten file moves to the user
    // row, and the deleted one disappears from both.
    lib.rescanUser();
    EXPECT_EQ(userNames(lib), "Good|Linked|Mended|Shallow");
    EXPECT_EQ(unreadable().find("Truncated"), std::string::npos);
    EXPECT_EQ(unreadable().find("Text"), std::string::npos);
}

// A set file cut short anywhere (a full disk under another program, a copy
// that stopped) is unreadable as a whole: read as far as it went, it would
// come back as the set with patterns missing.
TEST_F(UserSets, EveryCutOfASetFileIsUnreadable)
{
    folder.createDirectory();
    const juce::File whole = folder.getChildFile("Whole.kvset");
    // The factory sets do not depend on the home folder, so the shared library can supply a
    // realistic set here. Its index is 3 * 16 + 1 = 49.
    ASSERT_TRUE(writeSetFile(SetLibrary::get().factorySets[3 * kSetsPerStyle + 1], whole));
    juce::MemoryBlock bytes;
    ASSERT_TRUE(whole.loadFileAsData(bytes));
    ASSERT_TRUE(whole.deleteFile());
    const juce::String text = bytes.toString();
    // Whitespace after the last element is left out, since a file cut there would still be
    // complete. The length is in bytes, because the cuts are made in bytes.
    const auto end = static_cast<int>(text.trimEnd().getNumBytesAsUTF8());
    const juce::File cut = folder.getChildFile("Cut.kvset");
    Set set;
    int refused = 0, cuts = 0;
    // Every third byte (each cut is a file written and read back), and the
    // whole of the last element's end.
    for (int at = 1; at < end; at += (at < end - 64 ? 3 : 1), ++cuts)
    {
        // The file keeps its first at bytes. The longest version is one byte short of the closing
        // bracket.
        ASSERT_TRUE(cut.replaceWithData(bytes.getData(), static_cast<size_t>(at)));
        if (SetLibrary::readUserFile(cut, set))
            ADD_FAILURE() << "read when cut at byte " << at;
        else
            ++refused;
    }
    EXPECT_EQ(refused, cuts);
    // Guards against a loop that passes because it hardly ran.
    EXPECT_GT(cuts, 1000);
    // The last and longest cut is still on disk, so the scan must agree with readUserFile and
    // report it as unreadable.
    SetLibrary lib;
    ASSERT_EQ(lib.unreadableFiles.size(), 1u);
    EXPECT_EQ(lib.unreadableFiles[0].getFileName(), "Cut.kvset");
    EXPECT_EQ(lib.count(SetLibrary::kUserRow), 0);
}

// The fullest set the program can write (every step of every track used with
// every field away from its default) stays well inside the scan's cap.
TEST_F(UserSets, FullestSetFileIsListed)
{
    Set set = named(juce::String::repeatedString("W", kMaxSetNameLength));
    Step step;
    step.on = true;
    step.velocity = 1;
    step.pitch = -48;
    step.slide = true;
    step.cond = 19;
    step.ratchet = 8;
    step.nudge = -24;
    step.gate = 15;
    for (auto& pattern : set.patterns)
    {
        pattern.name = juce::String::repeatedString("N", kMaxPatternNameLength);
        for (auto& track : pattern.tracks)
        {
            // Filling the whole array at full length makes the writer put out every step, which
            // gives the largest file.
            track.steps.fill(step.pack());
            track.length = kMaxSteps;
            track.rate = 5;
        }
    }
    const juce::File file = folder.getChildFile("Full.kvset");
    folder.createDirectory();
    ASSERT_TRUE(writeSetFile(set, file));
    // The margin of one half leaves the format room to grow before the scan would refuse sets that
    // the program itself wrote.
    EXPECT_LT(file.getSize(), SetLibrary::kMaxSetFileBytes / 2);

    const SetLibrary lib;
    ASSERT_EQ(lib.count(8), 1);
    // The library fills in the category and the file when it reads a set, so the expected set
    // needs them before the comparison. The rest must survive the round trip unchanged.
    set.category = 8;
    set.file = file;
    EXPECT_TRUE(sameSet(lib.copy(8, 0), set));
}

TEST_F(UserSets, Search)
{
    put("1.kvset", "Dubious Loop");
    put("2.kvset", "303 Acid Jam");
    put("3.kvset", "303 Rave");
    put("4.kvset", "Rain Check");
    const SetLibrary lib;
    // The hits below are positions in the sorted row, so this order is fixed first: column 2, for
    // example, is "Dubious Loop".
    ASSERT_EQ(userNames(lib), "303 Acid Jam|303 Rave|Dubious Loop|Rain Check");

    // Hits are listed row by row, then by column. An empty or blank query has no words to fail on,
    // so it matches every set.
    std::vector<Hit> everything;
    for (int row = 0; row < SetLibrary::kNumRows; ++row)
        for (int col = 0; col < lib.count(row); ++col)
            everything.push_back({ row, col });
    EXPECT_EQ(lib.search(""), everything);
    EXPECT_EQ(lib.search("    "), everything);

    // Row 4 matches as a whole through its category, whatever its sets are called, and the user
    // set matches through its name. Letter case is ignored.
    std::vector<Hit> dub;
    for (int col = 0; col < 16; ++col)
        dub.push_back({ 4, col });
    dub.push_back({ 8, 2 });
    EXPECT_EQ(lib.search("DUB"), dub);

    // A set is a hit when every word of the query occurs somewhere in its name or category. Words
    // may match inside longer ones and in any order, and extra spaces do not count.
    struct Case
    {
        const char* query;
        std::vector<Hit> hits;
    };
    const Case cases[] = {
        { "rain", { { 0, 7 }, { 3, 1 }, { 6, 10 }, { 8, 3 } } }, // Last Train, Acid Rain, Grain, Rain Check
        { "acid 303", { { 8, 0 } } },                 // both words, in either order
        { "303  acid", { { 8, 0 } } },
        { "squelch acid", { { 3, 0 } } },             // the second word through the category
        { "user rave", { { 8, 1 } } },
        { "acid bath", { { 3, 7 } } },
        { "peak hour x", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(lib.search(c.query), c.hits) << c.query;
}

TEST_F(UserSets, SavedFilesGetUniqueNamesInsideTheFolder)
{
    SetLibrary lib;
    struct Case
    {
        const char* setName;
        const char* fileName;
    };
    // The cases share one library and build on each other. A taken name gets a number, but a name
    // that ends in a digit gets an underscore first, so a second "Set 1" becomes "Set 1_2" and not
    // "Set 12". Blank names become "Untitled", and characters such as the slash are dropped, which
    // keeps "../up" inside the folder as "..up".
    const Case cases[] = {
        { "Deep", "Deep.kvset" },       { "Deep", "Deep2.kvset" },        { "Deep", "Deep3.kvset" },
        { "Set 1", "Set 1.kvset" },     { "Set 1", "Set 1_2.kvset" },     { "   ", "Untitled.kvset" },
        { "", "Untitled2.kvset" },      { " a/b:c? ", "abc.kvset" },      { "../up", "..up.kvset" },
        { "~Dark", "~Dark.kvset" },     { "Nuit \xc3\xa9t\xc3\xa9", "Nuit \xc3\xa9t\xc3\xa9.kvset" },
    };
    for (const auto& c : cases)
    {
        const Set set = named(juce::String::fromUTF8(c.setName));
        // An empty file asks for a new file name. The result is the set's column after the rescan,
        // which depends on where its name sorts.
        const int col = lib.saveUser(set, {});
        ASSERT_GE(col, 0) << c.setName;
        const Set stored = lib.copy(8, col);
        // Compared by parts: getChildFile itself misreads a name that begins with '~'.
        EXPECT_EQ(stored.file.getParentDirectory(), folder) << c.setName;
        EXPECT_EQ(stored.file.getFileName(), juce::String::fromUTF8(c.fileName)) << c.setName;
        // Only the file name is cleaned up; the set keeps the name it was given, blanks included.
        EXPECT_EQ(stored.name, set.name);
        EXPECT_EQ(stored.category, 8);
    }
    EXPECT_EQ(lib.count(8), static_cast<int>(std::size(cases)));
    // The recursive count would also find a leftover temporary file or an unexpected subfolder.
    EXPECT_EQ(folder.findChildFiles(juce::File::findFilesAndDirectories, true).size(), static_cast<int>(std::size(cases)));
}

TEST_F(UserSets, SaveOverAnExistingUserSet)
{
    put("a.kvset", "Alpha");
    const juce::File file = put("m.kvset", "Middle");
    put("z.kvset", "Zulu");
    SetLibrary lib;
    const juce::int64 before = lib.revision;

    Set renamed = named("Yankee");
    renamed.values[param::mstVolume] = -12.0f;
    // Passing a file overwrites it, even when the set has a new name. The file stays "m.kvset"
    // while the row shows "Yankee".
    const int col = lib.saveUser(renamed, file);
    EXPECT_EQ(col, 1);
    EXPECT_EQ(userNames(lib), "Alpha|Yankee|Zulu");
    EXPECT_EQ(lib.copy(8, col).file, file);
    EXPECT_EQ(lib.copy(8, col).values[param::mstVolume], -12.0f);
    // A successful save causes exactly one rescan.
    EXPECT_EQ(lib.revision, before + 1);
    EXPECT_FALSE(file.getSiblingFile("m.kvset.tmp").exists());
}

TEST_F(UserSets, FailedSaveTouchesNothing)
{
    const juce::File existing = put("Deep.kvset", "Deep");
    const juce::String original = existing.loadFileAsString();
    SetLibrary lib;
    const juce::int64 before = lib.revision;

    // An existing folder as the target; moving over it would remove it when empty.
    const juce::File emptyFolder = folder.getChildFile("Hollow.kvset");
    ASSERT_TRUE(emptyFolder.createDirectory());
    // A target below a plain file.
    const juce::File belowFile = existing.getChildFile("inner.kvset");

    for (const juce::File& target : { emptyFolder, belowFile })
    {
        // Failure is reported as -1 and leaves the revision alone, so code that watches the
        // revision sees no change.
        EXPECT_EQ(lib.saveUser(named("Changed"), target), -1) << target.getFullPathName();
        EXPECT_EQ(lib.revision, before) << "no rescan after a failure";
    }
    {
        // A full disk, for the set it overwrites and for a new one.
        const test::FullDisk full(64);
        // The old file must survive a write that fails halfway, so its text is compared with the
        // original below.
        EXPECT_EQ(lib.saveUser(named("Changed"), existing), -1);
        EXPECT_EQ(lib.saveUser(named("Changed"), {}), -1);
    }
    EXPECT_EQ(lib.revision, before) << "no rescan after a failure";
    EXPECT_EQ(existing.loadFileAsString(), original);
    // The folder is still there, and together with "Deep.kvset" it makes the two entries counted
    // at the end.
    EXPECT_TRUE(emptyFolder.isDirectory());
    EXPECT_EQ(userNames(lib), "Deep");
    // Nothing left beside them.
    EXPECT_EQ(folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*").size(), 2);
}

TEST_F(UserSets, SaveOutsideTheFolderIsWrittenButNotListed)
{
    SetLibrary lib;
    folder.createDirectory();
    const juce::File outside = home.folder().getChildFile("Elsewhere.kvset");
    const juce::File wrongSuffix = folder.getChildFile("Notes.xml");
    for (const juce::File& target : { outside, wrongSuffix })
    {
        // Here -1 means that the set is not in the user row, although the file was written.
        // Callers cannot take -1 alone as proof that nothing was saved.
        EXPECT_EQ(lib.saveUser(named("Away"), target), -1);
        EXPECT_TRUE(target.existsAsFile());
    }
    EXPECT_EQ(lib.count(8), 0);
}

TEST_F(UserSets, RescanFollowsTheFolder)
{
    SetLibrary lib;
    EXPECT_EQ(lib.count(8), 0);
    // With no user sets, any column of the user row falls back to the INIT set.
    EXPECT_EQ(lib.copy(8, 0).name, "INIT");

    const juce::File beta = put("b.kvset", "Beta");
    put("a.kvset", "Alpha");
    EXPECT_EQ(lib.count(8), 0) << "nothing changes until a rescan";
    lib.rescanUser();
    EXPECT_EQ(lib.revision, 2);
    EXPECT_EQ(userNames(lib), "Alpha|Beta");
    EXPECT_EQ(lib.userIndexOfFile(beta), 1);

    ASSERT_TRUE(folder.getChildFile("a.kvset").deleteFile());
    lib.rescanUser();
    EXPECT_EQ(lib.revision, 3);
    // Positions shift when a set before them goes away, so a column kept from before a rescan may
    // point at another set.
    EXPECT_EQ(lib.userIndexOfFile(beta), 0);
    EXPECT_EQ(lib.userIndexOfFile(folder.getChildFile("a.kvset")), -1);

    // Another HOME, another folder.
    {
        // The library looks up the user folder again on each rescan, so it follows the home of the
        // moment. When this object goes out of scope the first home returns, and the next rescan
        // finds "Beta" again.
        test::TempHome other;
        lib.rescanUser();
        EXPECT_EQ(lib.count(8), 0);
        EXPECT_EQ(lib.userIndexOfFile(beta), -1);
    }
    lib.rescanUser();
    EXPECT_EQ(userNames(lib), "Beta");
    // One scan by the constructor and four rescans, including the one that found no sets.
    EXPECT_EQ(lib.revision, 5);
}

// Files are told apart by the platform's own rules for file names: where
// names are case-sensitive, sets whose files differ only in case are two sets.
TEST_F(UserSets, FileLookupFollowsThePlatformRules)
{
    const juce::File upper = put("Deep.kvset", "Deep One");
    const juce::File lower = folder.getChildFile("deep.kvset");
    // File comparison in JUCE follows the platform's case rule. It works on the path text, so
    // these two files need not exist.
    const bool caseSensitive = juce::File("/x/Deep") != juce::File("/x/deep");
    if (caseSensitive)
    {
        // Written only where case matters; elsewhere it would overwrite the first file under the
        // same name.
        EXPECT_TRUE(writeSetFile(named("deep two"), lower));
    }
    const SetLibrary lib;

    EXPECT_EQ(lib.userIndexOfFile(upper), 0);
    EXPECT_EQ(lib.userIndexOfFile(lower), caseSensitive ? 1 : 0);
    // No file has this spelling, so it is found only where case is ignored.
    EXPECT_EQ(lib.userIndexOfFile(folder.getChildFile("DEEP.kvset")), caseSensitive ? -1 : 0);
    EXPECT_EQ(lib.userIndexOfFile({}), -1);
}

TEST(SetLibrary, ProcessWideInstanceIsBuiltOnce)
{
    test::TempHome home;
    constexpr int kThreads = 4;
    const SetLibrary* seen[kThreads] {};
    {
        // A jthread joins when it is destroyed, so the end of this block waits for all four and
        // seen is complete before it is read. Each thread writes its own element, so the array
        // needs no lock.
        std::vector<std::jthread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&seen, i] { seen[i] = &SetLibrary::get(); });
    }
    for (const SetLibrary* lib : seen)
    {
        ASSERT_EQ(lib, &SetLibrary::get());
        EXPECT_EQ(lib->factorySets.size(), 128u);
        // Holds as long as no other test in the process rescans or saves through the shared
        // instance; the tests that do either construct their own library.
        EXPECT_EQ(lib->revision, 1);
    }
}
} // namespace
} // namespace kv
