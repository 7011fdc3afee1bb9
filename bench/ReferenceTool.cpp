// Writes or checks the reference render of the factory sets
// (bench/ReferenceRender.h):
//
//   korvane_reference --write [FILE]   render every set's window and write it
//   korvane_reference --check [FILE]   each set's peak difference from FILE
//   korvane_reference --blocks         each set at other block sizes against blocks of 64
//
// FILE defaults to the repository's reference (tests/dsp/reference). Run
// --write only when a change is meant to alter the sound and --check has shown
// how much (--set=INDEX checks one set). For a wider look than the test's window, --write takes
// --start=N (the same first frame for every set), --frames=N, --block=N and
// --hq=off: write such a file before the change with the old build, then
// --check it with the new one. --blocks renders the first --frames=N frames
// (default one second) of every set, or of --set=INDEX alone, in blocks of 1,
// 37, 512 and 4096 and names, per set, the first frame that differs from the
// render in blocks of 64 and the peak difference.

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
    bool blocks = false;
    int only = -1;
    juce::String path = KORVANE_REFERENCE_FILE;
    ref::File window;
    int start = -1; // each set's own window start
    bool framesGiven = false;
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
        else if (arg == "--blocks")
            o.blocks = true;
        else if (const char* set = value("--set="))
            o.only = std::clamp(std::atoi(set), 0, kv::SetLibrary::kNumFactorySets - 1);
        else if (const char* start = value("--start="))
            o.start = std::max(0, std::atoi(start));
        else if (const char* frames = value("--frames="))
        {
            o.window.frames = std::clamp(std::atoi(frames), 1, 48000 * 60);
            o.framesGiven = true;
        }
        else if (const char* block = value("--block="))
            o.window.block = std::clamp(std::atoi(block), 16, 4096);
        else if (arg == "--hq=off")
            o.window.highQuality = false;
        else if (arg.rfind("--", 0) != 0)
            o.path = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(arg.c_str())).getFullPathName();
        else
            return false;
    }
    return (o.write ? 1 : 0) + (o.check ? 1 : 0) + (o.blocks ? 1 : 0) == 1;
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
        if (o.only >= 0 && static_cast<int>(s) != o.only)
            continue;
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
// The first frame at which two renders differ in any bit, -1 when none does.
int firstDifference(const ref::Render& a, const ref::Render& b)
{
    for (size_t i = 0; i < a.left.size() && i < b.left.size(); ++i)
        if (std::memcmp(&a.left[i], &b.left[i], sizeof(float)) != 0
            || std::memcmp(&a.right[i], &b.right[i], sizeof(float)) != 0)
            return static_cast<int>(i);
    return a.left.size() == b.left.size() ? -1 : static_cast<int>(std::min(a.left.size(), b.left.size()));
}

int compareBlocks(const Options& o)
{
    const int frames = o.framesGiven ? o.window.frames : 48000;
    const auto& sets = kv::SetLibrary::get().factorySets;
    int differing = 0;
    for (size_t s = 0; s < sets.size(); ++s)
    {
        if (o.only >= 0 && static_cast<int>(s) != o.only)
            continue;
        const ref::Render base = ref::render(sets[s], 0, frames, 64, o.window.highQuality);
        std::printf("%3zu %-24s", s, sets[s].name.toRawUTF8());
        bool same = true;
        for (const int block : { 1, 37, 512, 4096 })
        {
            const ref::Render other = ref::render(sets[s], 0, frames, block, o.window.highQuality);
            const int first = firstDifference(base, other);
            same = same && first < 0;
            if (first < 0)
                std::printf("  %4d: same", block);
            else
                std::printf("  %4d: from %d, %.1f dBFS", block, first, ref::peakDifferenceDb(other, base));
        }
        std::printf("\n");
        std::fflush(stdout);
        differing += same ? 0 : 1;
    }
    std::printf("%d sets differ between block sizes\n", differing);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (! parse(argc, argv, options))
    {
        std::fprintf(stderr, "usage: %s --write|--check [FILE] [--start=N --frames=N --block=N --hq=off]\n"
                             "       %s --blocks [--frames=N --set=INDEX --hq=off]\n", argv[0], argv[0]);
        return 2;
    }
    // Settings and user sets of a scratch home, never the user's.
    char pattern[] = "/tmp/korvane-reference-XXXXXX";
    if (const char* home = mkdtemp(pattern))
        setenv("HOME", home, 1);
    const juce::ScopedJuceInitialiser_GUI juce;
    const int result = options.write    ? writeReference(options)
                       : options.check ? checkReference(options)
                                       : compareBlocks(options);
    juce::File(pattern).deleteRecursively();
    return result;
}
