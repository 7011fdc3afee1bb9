#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Shared by the fuzz targets: a scratch home folder for the files they write,
// a reader over the input bytes, and the failure report.

namespace kv::fuzz
{
// Points HOME at a fresh temporary folder once per process, so the settings,
// owner and set files the targets write never touch the real ones.
inline const juce::File& scratchHome()
{
    static const juce::File home = []
    {
        char pattern[] = "/tmp/korvane-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made != nullptr)
            setenv("HOME", made, 1);
        return juce::File(made != nullptr ? juce::String(made) : juce::String("/tmp"));
    }();
    return home;
}

// Writes `size` bytes as the whole content of `file`, creating its folder.
inline void writeFile(const juce::File& file, const uint8_t* data, size_t size)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithData(data, size);
}

// An invariant the input broke: abort, so the fuzzer keeps the input.
[[noreturn]] inline void fail(const char* what)
{
    fprintf(stderr, "invariant broken: %s\n", what);
    abort();
}

inline void check(bool holds, const char* what)
{
    if (! holds)
        fail(what);
}

// The input bytes, taken from the front; past the end every read gives 0.
class Bytes
{
public:
    Bytes(const uint8_t* d, size_t n) noexcept : data(d), size(n) {}

    bool empty() const noexcept { return at >= size; }
    size_t left() const noexcept { return size - at; }
    uint8_t byte() noexcept { return at < size ? data[at++] : 0; }
    const uint8_t* take(size_t n, size_t& got) noexcept
    {
        got = n < left() ? n : left();
        const uint8_t* p = data + at;
        at += got;
        return p;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};
} // namespace kv::fuzz
