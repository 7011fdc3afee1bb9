// The program's shared files between real processes, each a probe program
// (FileProbe.cpp) on one home folder, as several standalones or hosts would
// run: a start that meets hostile files behind the names it reads, saves
// raced from two processes, and writes killed half-way.

#include "controller/link/ControllerLink.h"
#include "model/SafeFile.h"
#include "processor/PluginProcessor.h"
#include "sets/SetLibrary.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <thread>

#include <sys/stat.h>

namespace kv
{
namespace
{
// Far above what a start takes, even under the sanitizers: only a start that
// hangs gets near it.
constexpr int kStartLimitMs = 60000;

class Probe
{
public:
    explicit Probe(const juce::StringArray& args)
    {
        juce::StringArray command { KORVANE_FILE_PROBE };
        command.addArray(args);
        started = process.start(command, juce::ChildProcess::wantStdOut);
    }
    ~Probe()
    {
        if (process.isRunning())
            process.kill();
    }

    // Its output once it has ended, or nothing when it ran past `limitMs`
    // (then it is killed). The output is read on a thread of its own, so a
    // probe that hangs is noticed here rather than holding the test.
    std::optional<juce::String> finish(int limitMs)
    {
        if (! started)
            return std::nullopt;
        juce::String output;
        std::atomic<bool> done { false };
        std::thread reader([&] {
            output = process.readAllProcessOutput();
            done = true;
        });
        const double until = juce::Time::getMillisecondCounterHiRes() + limitMs;
        while (! done && juce::Time::getMillisecondCounterHiRes() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const bool inTime = done;
        if (! inTime)
            process.kill();
        reader.join();
        process.waitForProcessToFinish(limitMs);
        if (! inTime)
            return std::nullopt;
        return output;
    }

    // Reads the probe's output until it ends in `text`; false when the probe
    // ended first. A byte at a time: a read waits until it has all it asked
    // for, and the probe says nothing more while it runs.
    bool readUntil(const juce::String& text)
    {
        juce::String output;
        char byte = 0;
        while (! output.endsWith(text))
        {
            if (process.readProcessOutput(&byte, 1) != 1)
                return false;
            output += juce::String::charToString(static_cast<juce::juce_wchar>(static_cast<unsigned char>(byte)));
        }
        return true;
    }

    juce::ChildProcess process;
    bool started = false;
};

// A probe that ends within the limit with exit code 0; its output.
juce::String runProbe(const juce::StringArray& args, int limitMs = kStartLimitMs)
{
    Probe probe(args);
    const auto output = probe.finish(limitMs);
    if (! output)
    {
        ADD_FAILURE() << "korvane_file_probe " << args.joinIntoString(" ") << " did not end within " << limitMs
                      << " ms";
        return {};
    }
    EXPECT_EQ(probe.process.getExitCode(), 0u) << *output;
    return *output;
}

// Every file the program reads at start, in each form that used to hang it
// (a FIFO no one writes: the open waits for ever) or exhaust its memory (a
// device that never ends, which reports a size of 0).
TEST(FileProcessTest, HostileFilesBehindEveryNameNeverHangOrExhaustAStart)
{
    struct Form
    {
        const char* what;
        std::function<bool(const juce::File&)> make;
    };
    const Form forms[] = {
        { "a FIFO", [](const juce::File& f) { return mkfifo(f.getFullPathName().toRawUTF8(), 0600) == 0; } },
        { "a link to /dev/zero", [](const juce::File& f) { return juce::File("/dev/zero").createSymbolicLink(f, false); } },
        { "a link to /dev/urandom",
          [](const juce::File& f) { return juce::File("/dev/urandom").createSymbolicLink(f, false); } },
    };
    for (const Form& form : forms)
    {
        const test::TempHome home;
        const juce::File names[] = {
            KorvaneProcessor::settingsFile(),
            ControllerLink::ownerFile(),
            SetLibrary::userFolder().getChildFile("Hostile.kvset"),
            home.folder().getChildFile(".config/user-dirs.dirs"),
        };
        for (const juce::File& name : names)
        {
            ASSERT_TRUE(name.getParentDirectory().createDirectory());
            ASSERT_TRUE(form.make(name)) << name.getFullPathName();
        }
        const juce::String output = runProbe({ "construct" });
        EXPECT_TRUE(output.contains("constructed")) << form.what << ": " << output;
    }
}

// A start clears what killed writes of its own left in the folders it shares
// with the user and with the maker's other programs, and nothing else: a
// user's file whose name merely looks like a temporary one stays, however
// old it is.
TEST(FileProcessTest, AStartRemovesOnlyWhatItsOwnKilledWritesLeft)
{
    const test::TempHome home;
    struct Case
    {
        juce::File folder;
        const char* name;
        bool ours;
    };
    const juce::File sets = SetLibrary::userFolder();
    const juce::File settings = KorvaneProcessor::settingsFile().getParentDirectory();
    const juce::File owner = ControllerLink::ownerFile().getParentDirectory();
    // 2147480000 is beyond any process id the system hands out: a dead writer.
    const Case cases[] = {
        { sets, ".Deep.kvset.korvane-write-2147480000-1f.tmp", true },
        { sets, "Deep.kvset_temp3c0ffee.tmp", true },
        { sets, "My.kvset.tmp", false },
        { sets, "Groove.kvset_temp copy.tmp", false },
        { sets, ".my.korvane-write-notes.tmp", false },
        { sets, ".Notes.txt.korvane-write-2147480000-1f.tmp", false },
        { settings, ".settings.xml.korvane-write-2147480000-2e.tmp", true },
        { settings, "settings_temp9a8b7c6d.xml", true },
        { settings, "settings_temp9a8b_tempc6d.xml", true },
        { settings, "settings_temp_backup.xml", false },
        { owner, ".owner.txt.korvane-write-2147480000-3d.tmp", true },
        { owner, "owner.tmp5e", true },
        { owner, ".owner_temp12.tmp5e", true },
        { owner, "owner.tmp.bak", false },
        { owner, ".owner_temp_notes", false },
        { owner, ".other.txt.korvane-write-2147480000-3d.tmp", false },
    };
    const juce::Time longAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours(1);
    for (const Case& c : cases)
    {
        const juce::File file = c.folder.getChildFile(c.name);
        ASSERT_TRUE(c.folder.createDirectory());
        ASSERT_TRUE(file.replaceWithText("the user's own words"));
        ASSERT_TRUE(file.setLastModificationTime(longAgo));
    }
    EXPECT_TRUE(runProbe({ "construct" }).contains("constructed"));
    for (const Case& c : cases)
        EXPECT_EQ(c.folder.getChildFile(c.name).exists(), ! c.ours)
            << c.folder.getFileName() << "/" << c.name << (c.ours ? " was left" : " was deleted");
}

// Two instances saving a new set under one name at the same moment, round
// after round (each round in a home folder of its own): both sets are kept,
// under two file names, each holding what its instance saved; or the one
// that failed is told so.
TEST(FileProcessTest, TwoInstancesSavingOneNewNameKeepBothSets)
{
    const test::TempHome home;
    constexpr int kRounds = 50;
    constexpr int kSpacingMs = 40;
    // Late enough for both probes to have built their libraries.
    const juce::String start(juce::Time::currentTimeMillis() + 5000);
    const float marks[2] = { -11.0f, -22.0f };
    Probe first({ "save-sets", "-11", juce::String(kRounds), start, juce::String(kSpacingMs) });
    Probe second({ "save-sets", "-22", juce::String(kRounds), start, juce::String(kSpacingMs) });
    const auto outputs = std::array { first.finish(kStartLimitMs), second.finish(kStartLimitMs) };
    ASSERT_TRUE(outputs[0] && outputs[1]);

    // Per round, the file names each probe was told it saved, with its mark.
    std::map<int, std::map<juce::String, float>> saved;
    int told = 0;
    for (int p = 0; p < 2; ++p)
        for (const juce::String& line : juce::StringArray::fromLines(*outputs[static_cast<size_t>(p)]))
        {
            // "<round> <column> <file name>".
            const juce::StringArray fields = juce::StringArray::fromTokens(line, " ", "");
            if (fields.size() != 3)
                continue;
            ++told;
            if (fields[1].getIntValue() < 0)
                continue; // told it failed: nothing to find
            auto& round = saved[fields[0].getIntValue()];
            EXPECT_EQ(round.count(fields[2]), 0u) << "both told they saved " << fields[2] << " in round " << fields[0];
            round[fields[2]] = marks[p];
        }
    EXPECT_EQ(told, 2 * kRounds);

    int kept = 0;
    for (int r = 0; r < kRounds; ++r)
    {
        const juce::File folder = home.folder()
                                      .getChildFile("round-" + juce::String(r))
                                      .getChildFile("Documents/Vessmark Studio/Korvane/User Sets");
        const auto files = folder.findChildFiles(juce::File::findFiles, false, "*.kvset");
        EXPECT_EQ(files.size(), static_cast<int>(saved[r].size())) << "round " << r;
        for (const auto& [fileName, mark] : saved[r])
        {
            Set set;
            ASSERT_TRUE(SetLibrary::readUserFile(folder.getChildFile(fileName), set)) << fileName << " round " << r;
            EXPECT_EQ(set.values[param::mstVolume], mark) << fileName << " round " << r;
            ++kept;
        }
    }
    EXPECT_GE(kept, kRounds);
}

// Two processes saving different settings at the same moment, round after
// round, lose neither: each reads the file again under a lock the other
// takes too, so neither writes back what it read before the other's save.
TEST(FileProcessTest, TwoProcessesSavingSettingsAtOnceLoseNeither)
{
    const test::TempHome home;
    constexpr int kRounds = 50;
    const juce::String rounds(kRounds), spacing(40);
    const juce::String start(juce::Time::currentTimeMillis() + 1500);
    Probe first({ "save-setting", "takeover", rounds, start, spacing });
    Probe second({ "save-setting", "keysVisible", rounds, start, spacing });
    const auto outputs = std::array { first.finish(kStartLimitMs), second.finish(kStartLimitMs) };
    ASSERT_TRUE(outputs[0] && outputs[1]);
    EXPECT_TRUE(outputs[0]->contains("failed 0 lost 0")) << *outputs[0];
    EXPECT_TRUE(outputs[1]->contains("failed 0 lost 0")) << *outputs[1];
    EXPECT_EQ(KorvaneProcessor::loadSetting("takeover", "none"), juce::String(kRounds - 1));
    EXPECT_EQ(KorvaneProcessor::loadSetting("keysVisible", "none"), juce::String(kRounds - 1));
    // The lock leaves no file behind, here or anywhere else.
    EXPECT_EQ(KorvaneProcessor::settingsFile().getParentDirectory().getNumberOfChildFiles(
                  juce::File::findFilesAndDirectories),
              1);
}

// One instance saves a set over its file (OVERWRITE) while another renames or
// deletes that set a few milliseconds later, round after round, each round on
// a file of its own. A rename never writes back what it read before the save
// (the saved sound stays, under either name), and the saving instance is told
// the truth: every save was written, so none may say it failed.
TEST(FileProcessTest, ARenameOrDeleteRacingASaveNeitherUndoesItNorMakesItLie)
{
    constexpr int kRounds = 40;
    constexpr float kMark = -11.0f;
    for (const char* other : { "rename", "delete" })
    {
        const test::TempHome home;
        const juce::String rounds(kRounds), spacing(40);
        std::vector<juce::File> files;
        for (int r = 0; r < kRounds; ++r)
        {
            const juce::File folder = home.folder()
                                          .getChildFile("round-" + juce::String(r))
                                          .getChildFile("Documents/Vessmark Studio/Korvane/User Sets");
            ASSERT_TRUE(folder.createDirectory());
            Set set = Set::init();
            set.name = "Race";
            files.push_back(folder.getChildFile("Race.kvset"));
            ASSERT_EQ(writeSetFile(set, files.back(), WriteMode::replace), WriteResult::written);
        }
        const juce::String start(juce::Time::currentTimeMillis() + 1500);
        Probe saver({ "save-over", juce::String(kMark), rounds, start, spacing });
        Probe racer({ other, rounds, start, spacing });
        const auto outputs = std::array { saver.finish(kStartLimitMs), racer.finish(kStartLimitMs) };
        ASSERT_TRUE(outputs[0] && outputs[1]) << other;
        const juce::StringArray saves = juce::StringArray::fromLines(outputs[0]->trim());
        ASSERT_EQ(saves.size(), kRounds) << *outputs[0];
        for (int r = 0; r < kRounds; ++r)
        {
            EXPECT_EQ(saves[r], juce::String(r) + " saved") << other;
            Set onDisk;
            if (juce::String(other) == "delete" && ! files[static_cast<size_t>(r)].exists())
                continue; // deleted after the save
            ASSERT_TRUE(SetLibrary::readUserFile(files[static_cast<size_t>(r)], onDisk)) << other << " round " << r;
            EXPECT_EQ(onDisk.values[param::mstVolume], kMark) << other << " round " << r << " undid the save";
        }
    }
}

// A settings save that meets the lock held by a stuck instance (stopped, or
// in a debugger) returns at once on the message thread, and is written as
// soon as the lock is free; saves made meanwhile follow it, the latest value
// of each key winning.
TEST(FileProcessTest, ASettingsSaveNeverWaitsOnTheMessageThreadForAStuckInstance)
{
    const test::TempHome home;
    const juce::File folder = KorvaneProcessor::settingsFile().getParentDirectory();
    ASSERT_TRUE(makeFolder(folder));
    const juce::int64 failuresBefore = KorvaneProcessor::settingsSaveFailures().load();
    Probe holder({ "hold-lock", folder.getFullPathName() });
    char line[9] = {};
    ASSERT_EQ(holder.process.readProcessOutput(line, 8), 8);
    ASSERT_STREQ(line, "holding\n");

    ASSERT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());
    EXPECT_TRUE(KorvaneProcessor::saveSetting("takeover", "2"));
    EXPECT_TRUE(KorvaneProcessor::saveSetting("midiMode", "1"));
    EXPECT_TRUE(KorvaneProcessor::saveSetting("takeover", "0"));
    // Every call came back while the lock was still held.
    EXPECT_TRUE(holder.process.isRunning());
    EXPECT_EQ(KorvaneProcessor::loadSetting("takeover", "none"), "none");

    holder.process.kill(); // the lock goes with its process
    holder.process.waitForProcessToFinish(kStartLimitMs);
    const double until = juce::Time::getMillisecondCounterHiRes() + kStartLimitMs;
    while (KorvaneProcessor::loadSetting("midiMode", "none") == "none"
           && juce::Time::getMillisecondCounterHiRes() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(KorvaneProcessor::loadSetting("takeover", "none"), "0");
    EXPECT_EQ(KorvaneProcessor::loadSetting("midiMode", "none"), "1");
    EXPECT_EQ(KorvaneProcessor::settingsSaveFailures().load(), failuresBefore);
}

// A process killed in the middle of its writes leaves every file whole, and
// the next start clears what it left behind.
TEST(FileProcessTest, WritesKilledHalfWayLeaveNothingAfterTheNextStart)
{
    const test::TempHome home;
    juce::Random random(50);
    for (int kill = 0; kill < 20; ++kill)
    {
        Probe writer({ "write-loop" });
        ASSERT_TRUE(writer.started);
        // Once every file has been written whole, at some point of a later
        // round: the test asks that nothing is left half-written, so the
        // files must exist before the kill, however slow the first round.
        ASSERT_TRUE(writer.readUntil("wrote\n")) << "the probe ended before it had written every file";
        std::this_thread::sleep_for(std::chrono::milliseconds(random.nextInt(40)));
        writer.process.kill(); // SIGKILL: no handler, no clean-up
        writer.process.waitForProcessToFinish(5000);
    }
    // The probes' temporary files are told apart from a live write by their age.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_TRUE(runProbe({ "construct" }).contains("constructed"));

    const juce::File folders[] = { KorvaneProcessor::settingsFile().getParentDirectory(),
                                   ControllerLink::ownerFile().getParentDirectory(), SetLibrary::userFolder() };
    for (const juce::File& folder : folders)
        for (const juce::File& file : folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
            EXPECT_TRUE(file.getFileName() == "settings.xml" || file.getFileName() == "owner.txt"
                        || file.getFileName() == "Loop.kvset")
                << "left behind: " << file.getFullPathName();
    EXPECT_NE(KorvaneProcessor::loadSetting("takeover", "none"), "none");
    Set loop;
    EXPECT_TRUE(SetLibrary::readUserFile(SetLibrary::userFolder().getChildFile("Loop.kvset"), loop));
    // The owner file, if the last start has not taken it over and left, is whole.
    if (ControllerLink::ownerFile().exists())
    {
        const auto owner = readTextCapped(ControllerLink::ownerFile(), ControllerLink::kMaxOwnerFileBytes);
        EXPECT_EQ(juce::StringArray::fromLines(owner.value_or("")).size(), 4);
    }
}
} // namespace
} // namespace kv
