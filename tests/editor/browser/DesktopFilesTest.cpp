/*
 * Checks how set files reach the desktop's trash and how the user folder is handed to the
 * desktop's opener. The trash tests move real files inside a temporary home and read back the
 * files/ and info/ folders. The opener tests put a script on PATH and compare what it recorded
 * with what the browser or a FolderOpener sent. The last test runs a separate probe program for
 * each trash layout and judges its printed lines. Environment variables are changed through scoped
 * objects, so each change must end before the home it points into.
 */
#include "editor/EditorFixture.h"
#include "editor/browser/BrowserRig.h"
#include "editor/browser/DesktopFiles.h"
#include "processor/ProcessorFixture.h"
#include "sets/SetLibrary.h"

#include <filesystem>

namespace kv::test
{
namespace
{
// A home with XDG_DATA_HOME removed, so the trash falls back to .local/share/Trash in it. The home
// is declared first and therefore outlives the changed variable.
class TrashTest : public ::testing::Test
{
protected:
    juce::File homeTrash() const { return home.folder().getChildFile(".local/share/Trash"); }

    // Creates missing parent folders and overwrites an existing file. The checks are EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    juce::File makeFile(const juce::String& relativePath, const juce::String& text = "set")
    {
        const juce::File file = home.folder().getChildFile(relativePath);
        EXPECT_TRUE(file.getParentDirectory().createDirectory());
        EXPECT_TRUE(file.replaceWithText(text));
        return file;
    }

    static std::filesystem::perms permissionsOf(const juce::File& file)
    {
        return std::filesystem::status(file.getFullPathName().toStdString()).permissions();
    }

    TempHome home;
    ScopedEnvironment dataHome { "XDG_DATA_HOME", nullptr };
};

// A stand-in for the desktop's opener, first on PATH, that writes down the
// arguments it was started with.
class OpenerTest : public EditorTest
{
protected:
    OpenerTest()
    {
        const juce::File bin = rig.home.folder().getChildFile("bin");
        bin.createDirectory();
        const juce::File script = bin.getChildFile("xdg-open");
        // The argument count is written before the path, so a test that sees a non-empty record
        // can read the count too. PATH will hold only this bin folder, so the script names its
        // shell in full and uses nothing but printf.
        const juce::String text = "#!/bin/sh\nprintf '%s' \"$#\" > '" + record.getFullPathName()
                                  + ".count'\nprintf '%s' \"$1\" > '" + record.getFullPathName() + "'\n";
        script.replaceWithText(text, false, false, "\n");
        script.setExecutePermission(true);
        // Replaces PATH rather than extending it, so a real xdg-open on the machine cannot be
        // picked up.
        path = std::make_unique<ScopedEnvironment>("PATH", bin.getFullPathName().toRawUTF8());
    }

    BrowserRig rig;
    // Its initializer reads rig.home, so it must stay declared after rig.
    juce::File record = rig.home.folder().getChildFile("opened");
    std::unique_ptr<ScopedEnvironment> path;
};
} // namespace

// Escaping works on UTF-8 bytes with upper-case hex: the two bytes of the a-umlaut become %C3%A4.
// Letters, digits, slash, hyphen, underscore, full stop and tilde stay as they are, and a percent
// sign itself becomes %25.
TEST(DesktopFilesTest, TheTrashRecordEscapesThePathAsTheDesktopsToolsDo)
{
    struct Case
    {
        const char* path;
        const char* recorded;
    };
    // As GLib's "gio trash" writes them.
    const Case cases[] = {
        { "/home/u/Documents/Vessmark Studio/Korvane/User Sets/Deep B\xc3\xa4ss #2.kvset",
          "/home/u/Documents/Vessmark%20Studio/Korvane/User%20Sets/Deep%20B%C3%A4ss%20%232.kvset" },
        { "/t/a$(b) `c` 'q\" ~!&=+,;@.kvset", "/t/a%24%28b%29%20%60c%60%20%27q%22%20~%21%26%3D%2B%2C%3B%40.kvset" },
        { "/t/Plain-name_1.2~x", "/t/Plain-name_1.2~x" },
        { "/t/100%\x09tab", "/t/100%25%09tab" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(desktop::trashInfoPath(juce::File(juce::CharPointer_UTF8(c.path))), c.recorded) << c.path;
}

TEST_F(TrashTest, AFileGoesIntoTheHomeTrashWithARecordOfWhereAndWhen)
{
    const juce::File file = makeFile(juce::CharPointer_UTF8("Documents/User Sets/Deep B\xc3\xa4ss #2.kvset"), "one");
    const juce::Time before = juce::Time::getCurrentTime() - juce::RelativeTime::seconds(1.0);
    ASSERT_TRUE(desktop::moveToTrash(file));
    const juce::Time after = juce::Time::getCurrentTime() + juce::RelativeTime::seconds(1.0);

    EXPECT_FALSE(file.exists());
    const juce::String name = file.getFileName();
    EXPECT_EQ(homeTrash().getChildFile("files").getChildFile(name).loadFileAsString(), "one");
    const juce::String record = homeTrash().getChildFile("info").getChildFile(name + ".trashinfo").loadFileAsString();
    const juce::String head = "[Trash Info]\nPath=" + desktop::trashInfoPath(file) + "\nDeletionDate=";
    ASSERT_TRUE(record.startsWith(head)) << record;
    const juce::String date = record.fromFirstOccurrenceOf(head, false, false);
    ASSERT_EQ(date.length(), 20) << date; // YYYY-MM-DDThh:mm:ss, local time, and the line's end
    EXPECT_EQ(date.getLastCharacter(), '\n');
    // Cuts the fixed-width date into its fields. juce::Time counts months from 0, so "03" is
    // passed as 2; the final true reads the fields as local time.
    const juce::Time stamp(date.substring(0, 4).getIntValue(), date.substring(5, 7).getIntValue() - 1,
                           date.substring(8, 10).getIntValue(), date.substring(11, 13).getIntValue(),
                           date.substring(14, 16).getIntValue(), date.substring(17, 19).getIntValue(), 0, true);
    EXPECT_EQ(date[10], 'T');
    // The record holds whole seconds, so the lower bound is cut to one as well: a start at 5.700 s
    // gives 4.700 for before, compared as 4.000 with a stamp of 5.000.
    EXPECT_GE(stamp, juce::Time(before.toMilliseconds() / 1000 * 1000));
    EXPECT_LE(stamp, after);

    using std::filesystem::perms;
    // The empty name stands for the trash folder itself. The match is exact, so a single
    // permission bit for group or others fails it.
    for (const char* folder : { "", "files", "info" })
        EXPECT_EQ(permissionsOf(homeTrash().getChildFile(folder)), perms::owner_all) << folder;

    // The same name again gets the first free number; a file left in files/
    // without its record keeps its name too.
    ASSERT_TRUE(homeTrash().getChildFile("files/Deep.3.kvset").replaceWithText("left over"));
    // Each move takes the source away, so makeFile writes it anew with the expected name as its
    // text, which shows which move landed where. The first finds Deep.kvset free, the second takes
    // 2, and the third finds 2 used and 3 occupied by the leftover, so it takes 4.
    for (const char* expected : { "Deep.kvset", "Deep.2.kvset", "Deep.4.kvset" })
    {
        ASSERT_TRUE(desktop::moveToTrash(makeFile("Documents/User Sets/Deep.kvset", expected)));
        EXPECT_EQ(homeTrash().getChildFile("files").getChildFile(expected).loadFileAsString(), expected);
        EXPECT_TRUE(homeTrash().getChildFile("info").getChildFile(juce::String(expected) + ".trashinfo").existsAsFile());
    }
    EXPECT_EQ(homeTrash().getChildFile("files/Deep.3.kvset").loadFileAsString(), "left over");
    EXPECT_FALSE(homeTrash().getChildFile("info/Deep.3.kvset.trashinfo").exists());
}

TEST_F(TrashTest, TheTrashFollowsAnAbsoluteDataHomeOnly)
{
    const juce::File data = home.folder().getChildFile("data");
    {
        ScopedEnvironment absolute("XDG_DATA_HOME", data.getFullPathName().toRawUTF8());
        EXPECT_EQ(desktop::trashFolder(), data.getChildFile("Trash"));
        ASSERT_TRUE(desktop::moveToTrash(makeFile("a.kvset")));
        EXPECT_TRUE(data.getChildFile("Trash/files/a.kvset").existsAsFile());
    }
    // The same folder name, now relative: it is ignored and the trash is the home's again, not a
    // folder under the working directory.
    ScopedEnvironment relative("XDG_DATA_HOME", "data");
    EXPECT_EQ(desktop::trashFolder(), homeTrash());
}

TEST_F(TrashTest, WhatCannotBeTrashedStaysWhereItWas)
{
    // A missing file and a folder are both refused.
    EXPECT_FALSE(desktop::moveToTrash(home.folder().getChildFile("missing.kvset")));
    EXPECT_FALSE(desktop::moveToTrash(home.folder()));

    const juce::File file = makeFile("b.kvset", "kept");
    ASSERT_TRUE(homeTrash().getParentDirectory().createDirectory());
    // A plain file where the trash folder belongs means files/ and info/ cannot be created below
    // it.
    ASSERT_TRUE(homeTrash().replaceWithText("not a folder"));
    EXPECT_FALSE(desktop::moveToTrash(file));
    EXPECT_EQ(file.loadFileAsString(), "kept");
}

// SHOW FOLDER hands the path to the opener as one argument, whatever it holds;
// no shell ever reads it.
TEST_F(OpenerTest, TheFolderReachesTheOpenerByteForByte)
{
    // Each command substitution would create a file if a shell expanded the name, while the spaces
    // and quotes would split or break an unquoted argument.
    const juce::String folderName = "Docs $(touch marker) 'q\" `touch tick` end";
    const juce::File documents = rig.home.folder().getChildFile(folderName);
    ASSERT_TRUE(documents.createDirectory());
    const juce::File dirs = rig.home.folder().getChildFile(".config/user-dirs.dirs");
    ASSERT_TRUE(dirs.getParentDirectory().createDirectory());
    ASSERT_TRUE(dirs.replaceWithText("XDG_DOCUMENTS_DIR=\"$HOME/" + folderName + "\"\n"));
    const juce::File folder = SetLibrary::userFolder();
    ASSERT_TRUE(folder.isAChildOf(documents));

    rig.browser->open(false);
    rig.browser->showFolder();
    // The script's redirection creates the record before printf fills it, so existence alone would
    // let the test read an empty file.
    ASSERT_TRUE(waitUntil([&] { return record.existsAsFile() && record.getSize() > 0; }));
    EXPECT_EQ(record.loadFileAsString(), folder.getFullPathName());
    EXPECT_EQ(juce::File(record.getFullPathName() + ".count").loadFileAsString(), "1");
    EXPECT_TRUE(folder.isDirectory());
    EXPECT_EQ(rig.browser->liveStatus(), "");
    // A command run by a shell would leave its file in that shell's working directory, so the
    // likely ones are searched.
    for (const juce::File& place : { rig.home.folder(), juce::File::getCurrentWorkingDirectory(), documents })
        for (const char* made : { "marker", "tick" })
            EXPECT_FALSE(place.getChildFile(made).exists()) << place.getFullPathName() << " " << made;
}

TEST_F(OpenerTest, FinishedOpenersAreReaped)
{
    desktop::FolderOpener opener;
    ASSERT_TRUE(opener.open(rig.home.folder()));
    ASSERT_TRUE(opener.open(rig.home.folder()));
    EXPECT_EQ(opener.running(), 2);
    // The script ends by itself after its two writes, so the count must fall to 0 with no further
    // call to open.
    EXPECT_TRUE(waitUntil([&] { return opener.running() == 0; }));
}

TEST_F(OpenerTest, WithoutAnOpenerTheFolderCannotBeShownAndTheBrowserSaysSo)
{
    // Overrides the fixture's PATH with a folder that does not exist, and gives the fixture's
    // value back when the test body ends.
    ScopedEnvironment emptyPath("PATH", rig.home.folder().getChildFile("nothing-here").getFullPathName().toRawUTF8());
    desktop::FolderOpener opener;
    EXPECT_FALSE(opener.open(rig.home.folder()));
    EXPECT_EQ(opener.running(), 0);

    rig.browser->open(false);
    rig.browser->showFolder();
    EXPECT_EQ(rig.browser->liveStatus(), "Could not open " + SetLibrary::userFolder().getFullPathName());
    EXPECT_TRUE(rig.browser->statusError);
    // The user folder exists even though showing it failed.
    EXPECT_TRUE(SetLibrary::userFolder().isDirectory());
}
// A set on another file system than the home (a documents folder on a data
// drive) goes to that file system's own trash, as the desktop's file managers
// put it there, with its place recorded from the file system's top. Where no
// trash can take it, it stays where it was.
TEST(DesktopFilesTest, ASetOnAnotherFileSystemGoesToThatFileSystemsTrash)
{
    // For user 1000 these are .Trash/1000, inside a trash shared by all users, and .Trash-1000,
    // the user's own at the file system's top.
    const juce::String uid(static_cast<int>(getuid()));
    const juce::String shared = ".Trash/" + uid, own = ".Trash-" + uid;
    struct Case
    {
        const char* layout;
        juce::String trash; // empty: not trashed
    };
    // A shared .Trash counts only if it is a real folder with the sticky bit; otherwise the user's
    // own trash is used. On the read-only layout neither can take the file.
    const Case cases[] = {
        { "plain", own }, { "shared", shared }, { "unsticky", own }, { "linked", own }, { "readonly", {} },
    };
    for (const Case& c : cases)
    {
        const TempHome place;
        juce::ChildProcess probe;
        ASSERT_TRUE(
            probe.start(juce::StringArray { KORVANE_TRASH_PROBE, c.layout, place.folder().getFullPathName() }));
        // Reads to the end of the output before waiting, so the probe cannot stall on a full pipe.
        const juce::String output = probe.readAllProcessOutput();
        probe.waitForProcessToFinish(60000);
        // Exit code 77 is the probe's sign that it could not mount; the skip leaves the whole
        // test, not just this layout.
        if (probe.getExitCode() == 77)
            GTEST_SKIP() << "mounting a file system needs root: " << output;
        ASSERT_EQ(probe.getExitCode(), 0u) << c.layout << ": " << output;

        // What the probe says from its first line on (a debug build of the
        // framework prints its version first).
        const juce::StringArray lines =
            juce::StringArray::fromLines(output.fromFirstOccurrenceOf("trashed", true, false).trim());
        const juce::String set = "Documents/Vessmark Studio/Korvane/User Sets/Deep Room.kvset";
        if (c.trash.isEmpty())
        {
            // Compares the entire output, so a half-made trash folder's file or a stray record
            // would show up as an extra line.
            EXPECT_EQ(lines.joinIntoString("\n"), "trashed 0\nfile " + set) << c.layout;
            continue;
        }
        EXPECT_EQ(lines[0], "trashed 1") << c.layout << ": " << output;
        EXPECT_TRUE(lines.contains("file " + c.trash + "/files/Deep Room.kvset")) << c.layout << ": " << output;
        EXPECT_TRUE(lines.contains("file " + c.trash + "/info/Deep Room.kvset.trashinfo"))
            << c.layout << ": " << output;
        // No leading slash: the path is relative to the file system's top, unlike the absolute one
        // in the home trash.
        EXPECT_TRUE(lines.contains("Path=Documents/Vessmark%20Studio/Korvane/User%20Sets/Deep%20Room.kvset"))
            << c.layout << ": " << output;
        EXPECT_FALSE(lines.contains("file " + set)) << c.layout;
    }
}

} // namespace kv::test
