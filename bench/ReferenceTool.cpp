// Writes or checks the reference render of the factory sets
// (bench/ReferenceRender.h):
//
//   korvane_reference --write [FILE]   render every set's window and write it
//   korvane_reference --check [FILE]   each set's peak difference from FILE
//
// FILE defaults to the repository's reference (tests/dsp/reference). Run
// --write only when a change is meant to alter the sound and --check has shown
// how much. For a wider look than the test's window, --write takes
// --start=N (the same first frame for every set), --frames=N, --block=N and
// --hq=off: write such a file before the change with the old build, then
// --check it with the new one.

#include "bench/ReferenceRender.h"
#include "sets/SetLibrary.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
namespace ref = kv::bench::reference;

struct Options
{
    bool write = false;
    bool check = false;
    juce::String path = KORVANE_REFERENCE_FILE;
    ref::File window;
    int start = -1; // each set's own window start
};

bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        auto value = [&](const char* name) { return arg.rfind(name, 0) == 0 ? arg.c_str() + std::strlen(name) : nullptr; };
        if (arg == "--write")
            o.write = true;
        else if (arg == "--check")
            o.check = true;
        else if (const char* start = value("--start="))
            o.start = std::max(0, std::atoi(start));
        else if (const char* frames = value("--frames="))
            o.window.frames = std::clamp(std::atoi(frames), 1, 48000 * 60);
        else if (const char* block = value("--block="))
            o.window.block = std::clamp(std::atoi(block), 16, 4096);
        else if (arg == "--hq=off")
            o.window.highQuality = false;
        else if (arg.rfind("--", 0) != 0)
            o.path = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(arg.c_str())).getFullPathName();
        else
            return false;
    }
    return o.write != o.check;
}

int writeReference(const Options& o)
{
    ref::File file = o.window;
    for (const kv::Set& set : kv::SetLibrary::get().factorySets)
    {
        file.starts.push_back(o.start >= 0 ? o.start : ref::windowStart(set));
        file.sets.push_back(ref::render(set, file.starts.back(), file.frames, file.block, file.highQuality));
    }
    if (! ref::write(juce::File(o.path), file))
    {
        std::fprintf(stderr, "cannot write %s\n", o.path.toRawUTF8());
        return 1;
    }
    std::printf("wrote %s: %zu sets, %d frames each, block %d, high quality %s\n", o.path.toRawUTF8(),
                file.sets.size(), file.frames, file.block, file.highQuality ? "on" : "off");
    return 0;
}

int checkReference(const Options& o)
{
    ref::File file;
    if (! ref::read(juce::File(o.path), file))
    {
        std::fprintf(stderr, "cannot read %s\n", o.path.toRawUTF8());
        return 1;
    }
    const auto& sets = kv::SetLibrary::get().factorySets;
    double worst = -HUGE_VAL;
    int over = 0;
    for (size_t s = 0; s < sets.size() && s < file.sets.size(); ++s)
    {
        const double db = ref::peakDifferenceDb(ref::render(sets[s], file.starts[s], file.frames, file.block, file.highQuality),
                                                file.sets[s]);
        worst = std::max(worst, db);
        over += db >= ref::kBoundDb ? 1 : 0;
        std::printf("%3zu %-24s %8.1f dBFS\n", s, sets[s].name.toRawUTF8(), db);
        std::fflush(stdout);
    }
    std::printf("worst %.1f dBFS; %d of %zu sets at or above %.0f dBFS\n", worst, over, file.sets.size(), ref::kBoundDb);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (! parse(argc, argv, options))
    {
        std::fprintf(stderr, "usage: %s --write|--check [FILE] [--start=N --frames=N --block=N --hq=off]\n", argv[0]);
        return 2;
    }
    // Settings and user sets of a scratch home, never the user's.
    char pattern[] = "/tmp/korvane-reference-XXXXXX";
    if (const char* home = mkdtemp(pattern))
        setenv("HOME", home, 1);
    const juce::ScopedJuceInitialiser_GUI juce;
    const int result = options.write ? writeReference(options) : checkReference(options);
    juce::File(pattern).deleteRecursively();
    return result;
}
