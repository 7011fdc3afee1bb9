// Writes or checks the reference render of the factory sets
// (bench/tools/ReferenceRender.h):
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
// render in blocks of 64 and the peak difference. --check fails (exit 1) when a
// set is at or above the test's bound, --blocks when any set differs; a usage
// error exits 2.

#include "bench/tools/ReferenceRender.h"
#include "bench/tools/ToolArgs.h"
#include "sets/SetLibrary.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

constexpr const char* kSynopsis = "korvane_reference --write|--check [FILE] [--set=INDEX] [--start=N --frames=N --block=N --hq=on|off]\n"
                                  "       korvane_reference --blocks [--frames=N --set=INDEX --hq=on|off]";
constexpr const char* kDetails =
    "  --write    render every factory set's window and write FILE (default: the repository's\n"
    "             tests/dsp/reference/factory-sets.kvref, in the source tree)\n"
    "  --check    each set's peak difference from FILE; fails when a set is at or above the bound\n"
    "  --blocks   each set in blocks of 1, 37, 512 and 4096 against blocks of 64; fails when any differs\n"
    "  --set=INDEX      one factory set (0 to 127) for --check and --blocks\n"
    "  --start=N        for --write: the same first frame for every set (default each set's own)\n"
    "  --frames=N       frames per set (1 to 2880000)\n"
    "  --block=N        for --write: block size (16 to 4096)\n"
    "  --hq=off         high quality off\n";

Options parse(int argc, char** argv)
{
    kv::bench::ToolArgs args(argc, argv, kSynopsis, kDetails);
    Options o;
    o.write = args.flag("--write");
    o.check = args.flag("--check");
    o.blocks = args.flag("--blocks");
    o.only = args.integer("--set", o.only, 0, kv::SetLibrary::kNumFactorySets - 1);
    o.start = args.integer("--start", o.start, 0, 48000 * 600);
    o.framesGiven = args.value("--frames").has_value();
    o.window.frames = args.integer("--frames", o.window.frames, 1, 48000 * 60);
    o.window.block = args.integer("--block", o.window.block, 16, 4096);
    o.window.highQuality = args.onOff("--hq", o.window.highQuality);
    const auto file = args.operands(0, o.blocks ? 0 : 1, "FILE");
    args.done();
    if ((o.write ? 1 : 0) + (o.check ? 1 : 0) + (o.blocks ? 1 : 0) != 1)
        args.fail("give one of --write, --check and --blocks");
    if (o.write && o.only >= 0)
        args.fail("--set is for --check and --blocks; --write renders every set");
    if (! file.empty())
        o.path = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(file[0].c_str())).getFullPathName();
    return o;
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
    int checked = 0;
    for (size_t s = 0; s < sets.size() && s < file.sets.size(); ++s)
    {
        if (o.only >= 0 && static_cast<int>(s) != o.only)
            continue;
        ++checked;
        const double db = ref::peakDifferenceDb(ref::render(sets[s], file.starts[s], file.frames, file.block, file.highQuality),
                                                file.sets[s]);
        worst = std::max(worst, db);
        over += db >= ref::kBoundDb ? 1 : 0;
        std::printf("%3zu %-24s %8.1f dBFS\n", s, sets[s].name.toRawUTF8(), db);
        std::fflush(stdout);
    }
    // The count is of the sets checked: all the file holds, or the one --set names.
    std::printf("worst %.1f dBFS; %d of %d %s at or above %.0f dBFS\n", worst, over, checked,
                checked == 1 ? "set" : "sets", ref::kBoundDb);
    if (file.sets.size() != sets.size())
    {
        std::printf("the file holds %zu sets, the program has %zu\n", file.sets.size(), sets.size());
        return 1;
    }
    return over == 0 ? 0 : 1;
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
    return differing == 0 ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    const Options options = parse(argc, argv);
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
