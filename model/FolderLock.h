#pragma once

#include <juce_core/juce_core.h>

// A lock on one of the program's folders, shared by every process and thread
// of the user, around changes of its files that must not interleave: reading
// a file, changing it and writing it back. The folder itself is locked (an
// flock on its descriptor), so no lock file is ever made or left behind;
// only a file system that cannot lock a folder (some network ones) gets a
// hidden ".korvane.lock" in it instead. The result is always checked: this
// never reports a lock it does not hold.

namespace kv
{
class FolderLock
{
public:
    enum class Result
    {
        taken,      // held until release() or destruction
        busy,       // another holder kept it for the whole wait
        unavailable // the folder is missing or cannot be locked at all
    };

    // Does not lock yet. The folder must exist for tryFor to succeed.
    explicit FolderLock(const juce::File& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Tries to take the lock for up to `waitMs` milliseconds (0: a single
    // try). Blocks the calling thread for at most that long.
    Result tryFor(int waitMs);
    bool held() const noexcept { return locked; }
    void release() noexcept;

private:
    juce::File folder;
    int fd = -1;
    bool locked = false;
};
} // namespace kv
