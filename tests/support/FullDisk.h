#pragma once

#include <csignal>

#include <sys/resource.h>

namespace kv::test
{
// Makes every write of this process past `bytes` into a file fail as on a
// full disk (EFBIG, the signal ignored), for the scope's lifetime. It holds
// for root too, which a read-only folder does not. Pipes and terminals are
// not files: the test's own output still gets through.
class FullDisk
{
public:
    explicit FullDisk(rlim_t bytes)
    {
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FullDisk()
    {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit previous {};
    void (*previousHandler)(int) = nullptr;
};
} // namespace kv::test
