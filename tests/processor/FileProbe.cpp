// A stand-in instance for the tests of the program's shared files between
// real processes (FileProcessTest.cpp): several of these run at once on one
// home folder, as several standalones or hosts would.
//
//   korvane_file_probe construct
//       builds a processor, as a standalone or a host does at start, and
//       prints "constructed" with its peak memory in MiB; it stops itself
//       past kMemoryLimitMiB.
//   korvane_file_probe save-setting KEY ROUNDS START_MS SPACING_MS
//       for each round r, at START_MS + r * SPACING_MS, saves KEY as r;
//       half a spacing later reads it back; prints how many saves failed and
//       how many were lost (overwritten by another process's save of another
//       key that had read the file before this one was written).
//   korvane_file_probe save-sets MARK ROUNDS START_MS SPACING_MS
//       for each round r, at START_MS + r * SPACING_MS, saves a new user set
//       named "Race" whose master volume is MARK, in the home folder
//       $HOME/round-r (a fresh one each round, so that each save rescans two
//       files at most, not all that came before), and prints
//       "r <column or -1> <file name>".
//   korvane_file_probe save-over MARK ROUNDS START_MS SPACING_MS
//       for each round r, at START_MS + r * SPACING_MS, saves a set whose
//       master volume is MARK over $HOME/round-r's user set "Race.kvset", as
//       the browser's OVERWRITE does, and prints "r saved" or "r failed".
//   korvane_file_probe rename ROUNDS START_MS SPACING_MS
//       the same rounds, each r % 9 ms after the save's moment, renames that
//       set to "Renamed" as the browser's RENAME does; prints "r <column>".
//   korvane_file_probe delete ROUNDS START_MS SPACING_MS
//       the same rounds and moments, deletes that set under the user
//       folder's lock, as the browser's DELETE does; prints "r deleted".
//   korvane_file_probe hold-lock FOLDER
//       takes FOLDER's lock, prints "holding" and keeps it until killed, as a
//       stopped instance (SIGSTOP, a debugger) would.
//   korvane_file_probe write-loop
//       writes the settings file, a user set and the owner file without a
//       pause, for ever, and prints "wrote" once it has written each of them
//       once: the test kills it in the middle of a later write.

#include "controller/link/ControllerLink.h"
#include "model/FolderLock.h"
#include "processor/PluginProcessor.h"
#include "sets/SetLibrary.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <unistd.h>

namespace
{
constexpr juce::int64 kMemoryLimitMiB = 2048;

// Resident memory in MiB, from /proc (0 where there is none).
juce::int64 residentMiB()
{
    const juce::String statm = juce::File("/proc/self/statm").loadFileAsString();
    const juce::StringArray fields = juce::StringArray::fromTokens(statm, " ", "");
    if (fields.size() < 2)
        return 0;
    return fields[1].getLargeIntValue() * static_cast<juce::int64>(::sysconf(_SC_PAGESIZE)) / (1024 * 1024);
}

// Stops the process once it holds more memory than any start needs: a read
// without end is then a failure the test sees, not a machine out of memory.
std::atomic<juce::int64> peakMiB { 0 };
void watchMemory()
{
    std::thread([] {
        for (;;)
        {
            const juce::int64 now = residentMiB();
            if (now > peakMiB)
                peakMiB = now;
            if (now > kMemoryLimitMiB)
            {
                std::printf("memory %lld MiB past the limit\n", static_cast<long long>(now));
                std::fflush(stdout);
                std::_Exit(3);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }).detach();
}

void waitUntil(juce::int64 wallMs)
{
    while (juce::Time::currentTimeMillis() < wallMs)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

int construct()
{
    watchMemory();
    {
        kv::KorvaneProcessor processor;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    }
    std::printf("constructed, peak %lld MiB\n", static_cast<long long>(peakMiB.load()));
    return 0;
}

int saveSetting(const char* key, int rounds, juce::int64 start, int spacingMs)
{
    int failed = 0, lost = 0;
    // Off the message thread a save returns once it is written (the message
    // thread hands a save that meets the other's lock to a writer thread,
    // and the read-back below could come before it).
    std::thread saver([&] {
        for (int r = 0; r < rounds; ++r)
        {
            const juce::int64 at = start + static_cast<juce::int64>(r) * spacingMs;
            waitUntil(at);
            failed += kv::KorvaneProcessor::saveSetting(key, juce::String(r)) ? 0 : 1;
            waitUntil(at + spacingMs / 2);
            lost += kv::KorvaneProcessor::loadSetting(key, {}) == juce::String(r) ? 0 : 1;
        }
    });
    saver.join();
    std::printf("failed %d lost %d\n", failed, lost);
    return 0;
}

int saveSets(float mark, int rounds, juce::int64 start, int spacingMs)
{
    kv::SetLibrary& lib = kv::SetLibrary::get();
    const juce::File base("~");
    for (int r = 0; r < rounds; ++r)
    {
        kv::Set set = kv::Set::init();
        set.name = "Race";
        set.values[kv::param::mstVolume] = mark;
        const juce::File home = base.getChildFile("round-" + juce::String(r));
        ::setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
        waitUntil(start + static_cast<juce::int64>(r) * spacingMs);
        const int column = lib.saveUser(set, {});
        const juce::String file = column >= 0 ? lib.copy(kv::SetLibrary::kUserRow, column).file.getFileName() : "-";
        std::printf("%d %d %s\n", r, column, file.toRawUTF8());
    }
    return 0;
}

// The user set of round r's home folder: each round's file has a home of its
// own, so that every operation meets a file in the state the test made.
juce::File enterRound(const juce::File& base, int r)
{
    const juce::File home = base.getChildFile("round-" + juce::String(r));
    ::setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    kv::SetLibrary::get().rescanUser();
    return kv::SetLibrary::userFolder().getChildFile("Race.kvset");
}

enum class RoundAction
{
    saveOver,
    rename,
    remove
};

int raceRounds(RoundAction action, float mark, int rounds, juce::int64 start, int spacingMs)
{
    kv::SetLibrary& lib = kv::SetLibrary::get();
    const juce::File base("~");
    for (int r = 0; r < rounds; ++r)
    {
        const juce::File file = enterRound(base, r);
        const juce::int64 at = start + static_cast<juce::int64>(r) * spacingMs;
        if (action == RoundAction::saveOver)
        {
            kv::Set set = kv::Set::init();
            set.name = "Race";
            set.values[kv::param::mstVolume] = mark;
            waitUntil(at);
            std::printf("%d %s\n", r, lib.saveUser(set, file) >= 0 ? "saved" : "failed");
        }
        else if (action == RoundAction::rename)
        {
            waitUntil(at + r % 9);
            std::printf("%d %d\n", r, lib.renameUser(file, "Renamed"));
        }
        else
        {
            waitUntil(at + r % 9);
            const bool locked = lib.changeUserFolder([&] { return file.deleteFile(); });
            std::printf("%d %s\n", r, locked ? "deleted" : "failed");
        }
    }
    return 0;
}

int holdLock(const juce::File& folder)
{
    kv::FolderLock lock(folder);
    if (lock.tryFor(60000) != kv::FolderLock::Result::taken)
        return 1;
    std::printf("holding\n");
    std::fflush(stdout);
    for (;;)
        ::pause();
}

int writeLoop()
{
    kv::SetLibrary& lib = kv::SetLibrary::get();
    kv::SetLibrary::userFolder().createDirectory();
    const juce::File setFile = kv::SetLibrary::userFolder().getChildFile("Loop.kvset");
    auto link = kv::ControllerLink::acquire();
    for (int i = 0;; ++i)
    {
        kv::KorvaneProcessor::saveSetting("takeover", juce::String(i % 3));
        kv::Set set = kv::Set::init();
        set.name = "Loop";
        lib.saveUser(set, setFile);
        link->writeOwner("probe", "Probe " + juce::String(i));
        if (i == 0)
        {
            std::printf("wrote\n");
            std::fflush(stdout);
        }
    }
}
} // namespace

int main(int argc, char** argv)
{
    const juce::StringArray args(argv + 1, argc - 1);
    juce::ScopedJuceInitialiser_GUI juce;
    if (args.size() == 1 && args[0] == "construct")
        return construct();
    if (args.size() == 5 && args[0] == "save-setting")
        return saveSetting(args[1].toRawUTF8(), args[2].getIntValue(), args[3].getLargeIntValue(),
                           args[4].getIntValue());
    if (args.size() == 5 && args[0] == "save-sets")
        return saveSets(args[1].getFloatValue(), args[2].getIntValue(), args[3].getLargeIntValue(),
                        args[4].getIntValue());
    if (args.size() == 5 && args[0] == "save-over")
        return raceRounds(RoundAction::saveOver, args[1].getFloatValue(), args[2].getIntValue(),
                          args[3].getLargeIntValue(), args[4].getIntValue());
    if (args.size() == 4 && (args[0] == "rename" || args[0] == "delete"))
        return raceRounds(args[0] == "rename" ? RoundAction::rename : RoundAction::remove, 0.0f,
                          args[1].getIntValue(), args[2].getLargeIntValue(), args[3].getIntValue());
    if (args.size() == 2 && args[0] == "hold-lock")
        return holdLock(juce::File(args[1]));
    if (args.size() == 1 && args[0] == "write-loop")
        return writeLoop();
    std::fprintf(stderr, "usage: korvane_file_probe construct | save-setting KEY ROUNDS START_MS SPACING_MS | "
                         "save-sets MARK ROUNDS START_MS SPACING_MS | save-over MARK ROUNDS START_MS SPACING_MS | "
                         "rename ROUNDS START_MS SPACING_MS | delete ROUNDS START_MS SPACING_MS | hold-lock FOLDER | "
                         "write-loop\n");
    return 2;
}
