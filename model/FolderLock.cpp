#include "model/FolderLock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kv
{
namespace
{
// How often a held lock is tried again: short against a save's few
// milliseconds, long enough not to spin.
constexpr auto kRetryEvery = std::chrono::milliseconds(2);

const char* const kFallbackName = ".korvane.lock";

// flock on a folder fails with these where the file system cannot lock one
// (NFS emulates flock with byte-range locks, which need a writable file).
bool cannotLockFolders(int error)
{
    return error == EBADF || error == EINVAL || error == ENOLCK || error == EOPNOTSUPP || error == ENOTSUP;
}
} // namespace

FolderLock::FolderLock(const juce::File& lockedFolder) : folder(lockedFolder) {}

FolderLock::~FolderLock()
{
    release();
}

FolderLock::Result FolderLock::tryFor(int waitMs)
{
    if (locked)
        return Result::taken;
    if (fd < 0)
    {
        if (folder.getFullPathName().isEmpty())
            return Result::unavailable;
        fd = ::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return Result::unavailable;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, waitMs));
    bool fellBack = false;
    for (;;)
    {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        {
            locked = true;
            return Result::taken;
        }
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EWOULDBLOCK)
        {
            if (fellBack || ! cannotLockFolders(error))
                return Result::unavailable;
            // Every process meets the same refusal on that file system, so
            // all of them take the lock file's lock instead.
            ::close(fd);
            fd = ::open(folder.getChildFile(kFallbackName).getFullPathName().toRawUTF8(),
                        O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            fellBack = true;
            if (fd < 0)
                return Result::unavailable;
            continue;
        }
        if (std::chrono::steady_clock::now() >= until)
            return Result::busy;
        std::this_thread::sleep_for(kRetryEvery);
    }
}

void FolderLock::release() noexcept
{
    if (fd >= 0)
        ::close(fd); // closing the descriptor drops its lock
    fd = -1;
    locked = false;
}
} // namespace kv
