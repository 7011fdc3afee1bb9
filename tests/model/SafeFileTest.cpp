/*
 * Checks capped reading, atomic writing, the removal of left-over temporary files and the lookup
 * of the user's folders, all on a real file system. The fixture gives each test a new folder, so a
 * plain list of its names shows whether a write left something behind. The write tests compare
 * both the reported result and the bytes on disk, first one call at a time and then with two
 * threads racing. The last test works in a temporary home folder instead and changes the desktop's
 * folder list between lookups.
 */
#include "model/SafeFile.h"

#include "support/FullDisk.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace kv
{
namespace
{
// GoogleTest builds a new fixture object for each test, so no test sees the files of another. The
// folder is made with the object and deleted in TearDown, also when an ASSERT ends the test early.
class SafeFile : public ::testing::Test
{
protected:
    void TearDown() override { folder.deleteRecursively(); }

    // The names in the folder, hidden ones included, sorted.
    juce::StringArray namesInFolder() const
    {
        // Hidden names matter here, as the names of unfinished writes start with a dot. Sorting
        // makes two lists comparable whatever order the file system returns its entries in.
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
            names.add(f.getFileName());
        names.sort(false);
        return names;
    }

    static WriteResult write(const juce::File& target, const juce::String& text, WriteMode mode)
    {
        // The byte count leaves out the terminating null, so the file holds exactly the text and
        // can be compared with it when read back.
        return writeFileAtomically(target, text.toRawUTF8(), text.getNumBytesAsUTF8(), mode);
    }

    const juce::File folder = test::freshTempFolder("korvane-safe-file");
};

TEST_F(SafeFile, ReadsOnlyRegularFilesWithinTheCap)
{
    const juce::File regular = folder.getChildFile("regular.txt");
    ASSERT_TRUE(regular.replaceWithText("one\r\ntwo"));
    const juce::File empty = folder.getChildFile("empty.txt");
    ASSERT_TRUE(empty.create());
    const juce::File large = folder.getChildFile("large.txt");
    // 101 bytes are one more than the cap of 100 used in the loop. The last check reads the same
    // file with a cap of 101, which shows that a file of exactly the cap's size is still read.
    ASSERT_TRUE(large.replaceWithText(juce::String::repeatedString("x", 101)));
    const juce::File fifo = folder.getChildFile("fifo");
    ASSERT_EQ(mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const juce::File linkedRegular = folder.getChildFile("linked.txt");
    // The link appears at the path given as the argument and points to the file the method is
    // called on. The two device links below are made the same way.
    ASSERT_TRUE(regular.createSymbolicLink(linkedRegular, false));
    const juce::File zero = folder.getChildFile("zero");
    ASSERT_TRUE(juce::File("/dev/zero").createSymbolicLink(zero, false));
    const juce::File random = folder.getChildFile("random");
    ASSERT_TRUE(juce::File("/dev/urandom").createSymbolicLink(random, false));

    // One row per kind of file. An empty file gives no value, just like a missing one, so a caller
    // of readTextCapped cannot tell the two apart.
    struct Case
    {
        const char* what;
        juce::File file;
        bool read;
    };
    const Case cases[] = {
        { "a regular file", regular, true },
        { "a link to a regular file", linkedRegular, true },
        { "an empty file", empty, false },
        { "a file past the cap", large, false },
        { "a missing file", folder.getChildFile("missing"), false },
        { "a folder", folder, false },
        // Each of these would block the reader for ever or feed it without end.
        { "a FIFO without a writer", fifo, false },
        { "a link to /dev/zero", zero, false },
        { "a link to /dev/urandom", random, false },
    };
    for (const Case& c : cases)
    {
        const auto text = readTextCapped(c.file, 100);
        EXPECT_EQ(text.has_value(), c.read) << c.what;
        if (c.read)
        {
            // Both readable rows lead to the same file, one directly and one through the link, so
            // a single expected text serves. It also shows that the line ending \r\n comes back
            // unchanged.
            EXPECT_EQ(*text, "one\r\ntwo") << c.what;
        }
    }
    EXPECT_TRUE(readTextCapped(large, 101).has_value());
}

TEST_F(SafeFile, AWriteThatFailsChangesNothingAndLeavesNothing)
{
    const juce::File target = folder.getChildFile("Deep.kvset");
    ASSERT_TRUE(target.replaceWithText("old"));
    const juce::File busy = folder.getChildFile("Busy.kvset");
    // Creating the inner file also creates its parent, so Busy.kvset is a folder with something in
    // it, which a rename cannot put a file over.
    ASSERT_TRUE(busy.getChildFile("inside").create());
    // Taken after the set-up and before the first write, so that each later comparison shows a
    // stray temporary file or a newly made folder.
    const juce::StringArray before = namesInFolder();

    // The parent folder does not exist and the write must not create it; the comparison with the
    // earlier names would show a new entry called missing.
    EXPECT_EQ(write(folder.getChildFile("missing/Deep.kvset"), "new", WriteMode::replace), WriteResult::failed);
    EXPECT_EQ(write(busy, "new", WriteMode::replace), WriteResult::failed);
    EXPECT_TRUE(busy.getChildFile("inside").existsAsFile());
    {
        // The block limits how long the full disk lasts: the write further down has to succeed on
        // the same target.
        const test::FullDisk full(2);
        EXPECT_EQ(write(target, "a longer text than the disk holds", WriteMode::replace), WriteResult::failed);
    }
    EXPECT_EQ(target.loadFileAsString(), "old");
    EXPECT_EQ(namesInFolder(), before);

    // The same target accepts a write again, so the failure before it left nothing that blocks the
    // next one.
    EXPECT_EQ(write(target, "new", WriteMode::replace), WriteResult::written);
    EXPECT_EQ(target.loadFileAsString(), "new");
    EXPECT_EQ(namesInFolder(), before);
}

TEST_F(SafeFile, ANewFileIsWrittenOnlyWhereNoneIs)
{
    const juce::File target = folder.getChildFile("Deep.kvset");
    EXPECT_EQ(write(target, "first", WriteMode::createNew), WriteResult::written);
    // A name in use is reported as taken, not as failed, which lets a caller tell a clash of names
    // from a disk error. The first text stays, and the single name in the folder shows that the
    // refused write removed its temporary file.
    EXPECT_EQ(write(target, "second", WriteMode::createNew), WriteResult::taken);
    EXPECT_EQ(target.loadFileAsString(), "first");
    EXPECT_EQ(namesInFolder(), juce::StringArray { "Deep.kvset" });
}

// Two writers at the same moment, many times over: of two new files of one
// name exactly one is written and the other told so; of two replacements
// both are written and the target holds one of them whole.
TEST_F(SafeFile, TwoWritersAtOnceAreEachToldTheTruth)
{
    constexpr int kRounds = 200;
    // The texts differ in letter and in length, so a file that mixes both, or holds a part of one,
    // equals neither.
    const juce::String texts[2] = { juce::String::repeatedString("a", 20000), juce::String::repeatedString("b", 30000) };
    for (int round = 0; round < kRounds; ++round)
    {
        // The new file has another name in each round, so both threads compete for a free name
        // every time. The shared file stays, so from the second round on the replacements meet an
        // existing file.
        const juce::File fresh = folder.getChildFile("new" + juce::String(round) + ".kvset");
        const juce::File shared = folder.getChildFile("shared.kvset");
        WriteResult created[2] {}, replaced[2] {};
        std::atomic<int> ready { 0 };
        // Each thread counts itself in and then spins until the count is 2, so both begin writing
        // at nearly the same moment. Each one stores its results at its own index, and they are
        // read after both joins, so the arrays need no lock.
        auto writer = [&](int w) {
            ++ready;
            while (ready.load() < 2)
            {
            }
            created[w] = write(fresh, texts[w], WriteMode::createNew);
            replaced[w] = write(shared, texts[w], WriteMode::replace);
        };
        std::thread first(writer, 0), second(writer, 1);
        first.join();
        second.join();

        // The two comparisons add up to the number of writers told that they made the file. This
        // must stop the test when it fails, since the winner chosen next means nothing unless the
        // sum is 1.
        ASSERT_EQ((created[0] == WriteResult::written) + (created[1] == WriteResult::written), 1) << round;
        const int winner = created[0] == WriteResult::written ? 0 : 1;
        EXPECT_EQ(created[1 - winner], WriteResult::taken) << round;
        EXPECT_EQ(fresh.loadFileAsString(), texts[winner]) << round;
        EXPECT_EQ(replaced[0], WriteResult::written) << round;
        EXPECT_EQ(replaced[1], WriteResult::written) << round;
        const juce::String now = shared.loadFileAsString();
        EXPECT_TRUE(now == texts[0] || now == texts[1]) << round;
    }
    // Looks for names left by any of the rounds, the refused new files among them.
    for (const juce::String& name : namesInFolder())
        EXPECT_FALSE(isTemporaryWriteName(name)) << name;
}

TEST_F(SafeFile, StaleWritesAreRemovedAndLiveOnesKept)
{
    // An hour back counts as stale in the rows below, while files just created count as recent.
    const juce::Time longAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours(1);
    // The id of the running test stands in for SELF in the names, so those rows belong to a writer
    // that is alive.
    const juce::String self(static_cast<int>(getpid()));
    struct Case
    {
        const char* name;
        bool old;
        // Whether the file must still exist after the clean-up. Among the well-formed names age
        // decides: a recent file stays even if its writer is dead, and an old one goes even if its
        // writer, this process, is alive.
        bool kept;
    };
    // 2147480000 is beyond any process id the system hands out: a dead writer.
    const Case cases[] = {
        { ".Deep.kvset.korvane-write-2147480000-ab12.tmp", true, false },
        // A dead writer's new file is given a moment first: the writer may
        // live in another container, and a write lasts milliseconds.
        { ".Dub.kvset.korvane-write-2147480000-cd34.tmp", false, true },
        { ".Deep.kvset.korvane-write-SELF-ef56.tmp", false, true },
        { ".Deep.kvset.korvane-write-SELF-ef57.tmp", true, false },
        { "Deep.kvset_temp9f.tmp", true, false },
        { "Deep.kvset_temp9f.tmp2", true, true },
        { "Deep.kvset", true, true },
        { "notes.tmp", true, true },
        { ".hidden", true, true },
        // Nothing but the exact shapes is ours, however old or close: the
        // user's own files, and temporary files of writes to names this
        // folder's program never writes.
        { "My.kvset.tmp", true, true },
        { "Groove.kvset_temp copy.tmp", true, true },
        { "Groove.kvset_tempABC.tmp", true, true },
        { "Groove.kvset_temp123456789.tmp", true, true },
        { ".my.korvane-write-notes.tmp", true, true },
        { ".korvane-write-2147480000-ab12.tmp", true, true },
        { ".Deep.kvset.korvane-write-2147480000-ab12.tmp.bak", true, true },
        { ".Deep.kvset.korvane-write-02147480-ab12.tmp", true, true },
        { ".Deep.kvset.korvane-write-2147480000-AB12.tmp", true, true },
        { ".Deep.kvset.korvane-write-2147480000-.tmp", true, true },
        { ".Notes.txt.korvane-write-2147480000-ab12.tmp", true, true },
    };
    // All files exist before the one clean-up call, so each is judged among the others. The time
    // is set after the text is written, because writing would make the file recent again.
    for (const Case& c : cases)
    {
        const juce::File file = folder.getChildFile(juce::String(c.name).replace("SELF", self));
        ASSERT_TRUE(file.replaceWithText("x"));
        if (c.old)
            file.setLastModificationTime(longAgo);
    }
    // The first pattern limits which target names count, which is why the row for Notes.txt stays.
    // In the second, the rows show what the # accepts: 9f matches, while ABC, a blank with a word,
    // and nine digits do not.
    removeStaleWrites(folder, "*.kvset", { "*.kvset_temp#.tmp" });
    for (const Case& c : cases)
        EXPECT_EQ(folder.getChildFile(juce::String(c.name).replace("SELF", self)).exists(), c.kept) << c.name;
}

// The documents and application-data folders as the framework finds them,
// without the framework's blocking read of the desktop's folder list.
TEST(UserLocation, FollowsTheDesktopsFolderListWhateverItIs)
{
    // Has to exist before the first lookup, as every expected path below is built from its folder.
    const test::TempHome home;
    const juce::File config = home.folder().getChildFile(".config");
    ASSERT_TRUE(config.createDirectory());
    const juce::File list = config.getChildFile("user-dirs.dirs");
    const juce::File documents = home.folder().getChildFile("Papers");
    // The listed folder must really exist: the entry for Gone further down names one that does
    // not, and the lookup then falls back to Documents.
    ASSERT_TRUE(documents.createDirectory());

    EXPECT_EQ(userLocation(juce::File::userDocumentsDirectory), home.folder().getChildFile("Documents"));
    ASSERT_TRUE(list.replaceWithText("# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n"));
    EXPECT_EQ(userLocation(juce::File::userDocumentsDirectory), documents);
    // Compared with the framework's own answer as well, so that replacing its lookup does not move
    // the user's files.
    EXPECT_EQ(userLocation(juce::File::userDocumentsDirectory),
              juce::File::getSpecialLocation(juce::File::userDocumentsDirectory));
    EXPECT_EQ(userLocation(juce::File::userApplicationDataDirectory), config);
    ASSERT_TRUE(list.replaceWithText("XDG_DOCUMENTS_DIR=\"$HOME/Gone\"\n"));
    EXPECT_EQ(userLocation(juce::File::userDocumentsDirectory), home.folder().getChildFile("Documents"));

    // A FIFO (which the framework would wait on for ever) or a device reads
    // as no list at all.
    ASSERT_TRUE(list.deleteFile());
    // The old list is deleted first because mkfifo fails when the path already exists. The same
    // holds for the link below, which is told not to overwrite.
    ASSERT_EQ(mkfifo(list.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ(userLocation(juce::File::userDocumentsDirectory), home.folder().getChildFile("Documents"));
    ASSERT_TRUE(list.deleteFile());
    ASSERT_TRUE(juce::File("/dev/zero").createSymbolicLink(list, false));
    // The application-data lookup must also return while the list is a device that never ends.
    EXPECT_EQ(userLocation(juce::File::userApplicationDataDirectory), config);
}
} // namespace
} // namespace kv
