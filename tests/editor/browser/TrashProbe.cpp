// Moves a file into the trash on a file system of its own, as a documents
// folder on a data drive would be (DesktopFilesTest.cpp starts it): the
// probe enters a mount namespace of its own, mounts a small tmpfs there
// (which takes root), lays the file system out as the case asks, moves a set
// file from it into the trash and prints what became of it.
//
//   korvane_trash_probe CASE FOLDER
//       FOLDER: an empty folder to work in (the home and the mount point
//       are made inside it). CASE: plain (no trash on it yet), shared (an administrator's sticky
//       ".Trash"), unsticky (a ".Trash" without the sticky bit), linked (a
//       ".Trash" that is a link elsewhere) or readonly (nothing can be
//       written there). Prints "trashed 1" or "trashed 0", then every file on
//       the mounted file system as "file PATH" (from its top), and each
//       record's "Path=" line. Exits 77 where nothing can be mounted.

#include "editor/browser/DesktopFiles.h"

#include <cstdio>
#include <cstdlib>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int kCannotMount = 77;

bool mountTmpfs(const juce::File& at, unsigned long flags)
{
    return ::mount("korvane-test", at.getFullPathName().toRawUTF8(), "tmpfs", flags, "size=1m,mode=0755") == 0;
}

int run(const juce::String& which, const juce::File& folder)
{
    const juce::File home = folder.getChildFile("home");
    const juce::File drive = folder.getChildFile("drive");
    if (! home.createDirectory() || ! drive.createDirectory())
        return 1;
    ::setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::unsetenv("XDG_DATA_HOME");

    // Everything mounted from here on is this process's own and goes with it.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ! mountTmpfs(drive, 0))
    {
        std::printf("cannot mount\n");
        return kCannotMount;
    }

    const juce::File set = drive.getChildFile("Documents/Vessmark Studio/Korvane/User Sets/Deep Room.kvset");
    if (! set.getParentDirectory().createDirectory() || ! set.replaceWithText("the set"))
        return 1;
    const juce::File shared = drive.getChildFile(".Trash");
    const bool sticky = which == "shared";
    if ((sticky || which == "unsticky")
        && (! shared.createDirectory() || ::chmod(shared.getFullPathName().toRawUTF8(), sticky ? 01777 : 0777) != 0))
        return 1;
    if (which == "linked")
    {
        const juce::File elsewhere = drive.getChildFile("elsewhere");
        if (! elsewhere.createDirectory() || ::chmod(elsewhere.getFullPathName().toRawUTF8(), 01777) != 0
            || ! elsewhere.createSymbolicLink(shared, false))
            return 1;
    }
    if (which == "readonly"
        && ::mount(nullptr, drive.getFullPathName().toRawUTF8(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        return 1;

    std::printf("trashed %d\n", kv::desktop::moveToTrash(set) ? 1 : 0);
    for (const juce::File& file :
         drive.findChildFiles(juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
    {
        std::printf("file %s\n", file.getRelativePathFrom(drive).toRawUTF8());
        if (file.hasFileExtension("trashinfo"))
            for (const juce::String& line : juce::StringArray::fromLines(file.loadFileAsString()))
                if (line.startsWith("Path="))
                    std::printf("%s\n", line.toRawUTF8());
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || ! juce::File::isAbsolutePath(argv[2]))
    {
        std::fprintf(stderr, "usage: korvane_trash_probe plain|shared|unsticky|linked|readonly FOLDER\n");
        return 2;
    }
    return run(argv[1], juce::File(argv[2]));
}
