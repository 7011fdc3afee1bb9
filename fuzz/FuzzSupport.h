#pragma once

#include "model/Params.h"
#include "model/pattern/Pattern.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

// Shared by the fuzz targets: a scratch home folder for the files they write,
// a reader over the input bytes, and the failure report.

namespace kv::fuzz
{
namespace detail
{
// The scratch folder of this process, removed when it exits. At exit the
// framework's own statics may already be gone, so the removal does without it.
inline char scratchPath[4096] = {};

inline void removeScratch()
{
    std::error_code ignored;
    if (scratchPath[0] != '\0')
        std::filesystem::remove_all(scratchPath, ignored);
}
} // namespace detail

// Points HOME at a fresh temporary folder (in TMPDIR, else /tmp) once per
// process, so the settings, owner and set files the targets write never touch
// the real ones; a run that ends normally removes it. (A crash leaves it,
// as it leaves its input in the findings.)
inline const juce::File& scratchHome()
{
    static const juce::File home = []
    {
        const char* tmp = std::getenv("TMPDIR");
        const std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/korvane-fuzz-XXXXXX";
        if (pattern.size() >= sizeof detail::scratchPath)
            return juce::File("/tmp");
        std::memcpy(detail::scratchPath, pattern.c_str(), pattern.size() + 1);
        if (mkdtemp(detail::scratchPath) == nullptr)
        {
            detail::scratchPath[0] = '\0';
            return juce::File("/tmp");
        }
        std::atexit(&detail::removeScratch);
        setenv("HOME", detail::scratchPath, 1);
        return juce::File(juce::String(detail::scratchPath));
    }();
    return home;
}

// Starts the message manager for targets whose objects need one (timers,
// the process-wide controller link), inside the scratch home so nothing the
// framework opens at start-up is the user's. It is never shut down: the
// framework's own statics go first at exit, and shutting down after them
// frees twice.
inline void startMessageManager()
{
    scratchHome();
    static const auto* const running = new juce::ScopedJuceInitialiser_GUI();
    (void) running;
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

// A value as every reader must leave it: already what validValue makes of it,
// so finite, inside the range and whole unless the parameter is continuous.
inline void checkValue(const ParamInfo& info, float value)
{
    check(validValue(info, value) == value, "value valid for its parameter");
}

// Every track of a pattern has a length and a rate the engine can play.
inline void checkLayout(const PatternData& pattern)
{
    for (const auto& track : pattern.tracks)
        check(track.length >= 1 && track.length <= kMaxSteps && track.rate >= 0 && track.rate < kNumRates,
              "track layout");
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
