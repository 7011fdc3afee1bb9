// The engine's cost over every factory set, and what one processor instance
// costs to build and keep:
//
//   korvane_perf [--bars=N] [--sets=N] [--reps=N] [--set=INDEX | --each] [--block=N] [--hq=on|off] [--hash]
//
// For each combination of high quality (on, off) and block size (64, 512) at
// 48 kHz, every factory set plays its busiest pattern on one thread: one bar to
// warm up, then the fastest of `reps` runs of `bars` bars is timed in thread
// CPU time. The table gives the real-time factor (seconds of audio per CPU
// second) over the sets: lowest, median, highest, and which set was slowest.
// Run it pinned to one core (taskset -c N) on a quiet machine. --set=INDEX
// plays only that factory set (style * 16 + k), for a profiler; --each lists
// the factor of every set; both at high quality on and blocks of 512 unless
// --hq=off or --block=N say otherwise; --set also says how many samples the
// engine rendered in all, to divide a profiler's count by. --hash prints fingerprints of the
// sound instead: the output bits of `bars` bars of every set, high quality on
// and off, blocks of 64 and 512, to check that a change to the engine that
// should leave the output as it was really does. --sets=N plays N sets spread
// evenly over the library instead of all 128, in the table, --each and --hash
// alike, so a short run still hears every style.

#include "bench/FactorySetPlayer.h"
#include "bench/tools/ReferenceRender.h"
#include "bench/tools/ToolArgs.h"
#include "processor/PluginProcessor.h"
#include "sets/SetLibrary.h"

#include <juce_events/juce_events.h>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;

double threadSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

double wallMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

// Bytes the C allocator has handed out and not yet taken back, all arenas and
// large mappings included.
double heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]));
}

struct Options
{
    double bars = 2.0;
    int sets = kv::SetLibrary::kNumFactorySets;
    int reps = 3;
    int only = -1; // one set alone, for profiling
    bool each = false;
    int block = 512;     // for --set and --each
    bool quality = true; // for --set and --each
    bool hash = false;
};

constexpr const char* kSynopsis =
    "korvane_perf [--bars=N] [--sets=N] [--reps=N] [--set=INDEX | --each] [--block=N] [--hq=on|off] [--hash]";
constexpr const char* kDetails =
    "Without --set, --each or --hash: the real-time factor table over every factory set and one\n"
    "processor instance's costs (a few minutes). Run it pinned to one core (taskset -c N).\n"
    "  --bars=N      bars timed per run (0.25 to 64, default 2)\n"
    "  --sets=N      N factory sets spread evenly over the library, every style's among them\n"
    "                (1 to 128, default all), in the table, --each and --hash alike; not with --set\n"
    "  --reps=N      runs per set, the fastest counts (1 to 50, default 3)\n"
    "  --set=INDEX   one factory set alone (0 to 127: style * 16 + set), for a profiler; it also\n"
    "                says how many samples the engine rendered in all\n"
    "  --each        the factor of every set\n"
    "  --block=N     block size for --set and --each (16 to 4096, default 512)\n"
    "  --hq=off      high quality off for --set and --each\n"
    "  --hash        fingerprints of every set's output instead\n";

Options parse(int argc, char** argv)
{
    kv::bench::ToolArgs args(argc, argv, kSynopsis, kDetails);
    Options o;
    o.bars = args.number("--bars", o.bars, 0.25, 64.0);
    const bool setsGiven = args.value("--sets").has_value();
    o.sets = args.integer("--sets", o.sets, 1, kv::SetLibrary::kNumFactorySets);
    o.reps = args.integer("--reps", o.reps, 1, 50);
    o.only = args.integer("--set", o.only, 0, kv::SetLibrary::kNumFactorySets - 1);
    o.each = args.flag("--each");
    o.block = args.integer("--block", o.block, 16, 4096);
    o.quality = args.onOff("--hq", o.quality);
    o.hash = args.flag("--hash");
    args.operands(0, 0, "");
    args.done();
    if (o.only >= 0 && o.each)
        args.fail("--set and --each exclude each other");
    if (o.only >= 0 && setsGiven)
        args.fail("--set and --sets exclude each other");
    return o;
}

// The factory index of the k-th of `count` sets spread evenly over the
// library: all of them, in order, when count is the whole library.
int playedSet(int k, int count)
{
    return k * kv::SetLibrary::kNumFactorySets / count;
}

struct SetFigure
{
    double factor = 0.0;
    int set = 0;
};

// Real-time factor of one set in one configuration. `rendered`, when given,
// gets the number of samples the engine rendered in all (the bar of warm-up
// included), for counts taken over the whole run, such as a profiler's.
double measureSet(const kv::Set& set, int block, bool hq, const Options& o, int64_t* rendered = nullptr)
{
    kv::bench::SetPlayer player;
    player.start(set, kv::bench::densestPattern(set), kRate, block, hq);
    int64_t samples = 0;
    const int warm = player.samplesInBars(1.0);
    for (int done = 0; done < warm; done += block, samples += block)
        player.renderBlock();

    const int timed = std::max(block, player.samplesInBars(o.bars) / block * block);
    double best = 1e30;
    for (int r = 0; r < o.reps; ++r)
    {
        const double t0 = threadSeconds();
        for (int done = 0; done < timed; done += block)
            player.renderBlock();
        best = std::min(best, threadSeconds() - t0);
        samples += timed;
    }
    if (rendered != nullptr)
        *rendered = samples;
    return (timed / kRate) / std::max(best, 1e-9);
}

// FNV-1a over the output bits of every set, one fingerprint for each
// combination of high quality and block size the table measures. Each set
// gives the same frames at every block size, `bars` bars at its tempo, hashed
// frame by frame (left, then right), so the fingerprints of one quality agree
// across block sizes exactly when the output does.
void printHash(const kv::SetLibrary& lib, const Options& o)
{
    for (const bool hq : { true, false })
        for (const int block : { 64, 512 })
        {
            uint64_t h = 1469598103934665603ull;
            auto add = [&h](float v)
            {
                uint32_t bits = 0;
                std::memcpy(&bits, &v, sizeof bits);
                h = (h ^ bits) * 1099511628211ull;
            };
            for (int s = 0; s < o.sets; ++s)
            {
                const kv::Set& set = lib.factorySets[static_cast<size_t>(playedSet(s, o.sets))];
                const double bpm = std::clamp(static_cast<double>(set.values[kv::param::grvTempo]), 20.0, 300.0);
                const int frames = static_cast<int>(o.bars * 4.0 * 60.0 / bpm * kRate);
                const auto out = kv::bench::reference::render(set, 0, frames, block, hq);
                for (size_t i = 0; i < out.left.size(); ++i)
                {
                    add(out.left[i]);
                    add(out.right[i]);
                }
            }
            std::printf("output fingerprint over %d sets, %.2g bars, high quality %s, block %d: %016llx\n", o.sets,
                        o.bars, hq ? "on" : "off", block, static_cast<unsigned long long>(h));
        }
}

void engineTable(const kv::SetLibrary& lib, const Options& o)
{
    std::printf("Engine over %d factory sets at 48 kHz (busiest pattern of each, %.2g bars timed, best of %d)\n\n",
                o.sets, o.bars, o.reps);
    std::printf("| high quality | block | min | median | max | slowest set |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const bool hq : { true, false })
    {
        std::vector<double> medians;
        for (const int block : { 64, 512 })
        {
            std::vector<SetFigure> figures;
            for (int s = 0; s < o.sets; ++s)
            {
                const int index = playedSet(s, o.sets);
                const kv::Set& set = lib.factorySets[static_cast<size_t>(index)];
                figures.push_back({ measureSet(set, block, hq, o), index });
            }
            std::vector<double> factors;
            for (const auto& f : figures)
                factors.push_back(f.factor);
            const auto slowest = *std::min_element(figures.begin(), figures.end(),
                                                   [](const SetFigure& a, const SetFigure& b) { return a.factor < b.factor; });
            const auto& set = lib.factorySets[static_cast<size_t>(slowest.set)];
            std::printf("| %s | %d | %.0fx | %.0fx | %.0fx | %s %s |\n", hq ? "on" : "off", block,
                        *std::min_element(factors.begin(), factors.end()), median(factors),
                        *std::max_element(factors.begin(), factors.end()),
                        kv::kCategoryShort[std::clamp(set.category, 0, kv::kNumCategories - 1)], set.name.toRawUTF8());
            std::fflush(stdout);
            medians.push_back(median(factors));
        }
        std::printf("|   | 64 vs 512 | | %+.1f%% | | |\n", 100.0 * (medians[0] / medians[1] - 1.0));
    }
    std::printf("\n");
}

void processorFigures()
{
    // The library is built once per process; the first instance pays for it.
    const double libStart = wallMs();
    kv::SetLibrary::get();
    const double firstLibraryMs = wallMs() - libStart;

    std::vector<double> libraryMs;
    for (int i = 0; i < 10; ++i)
    {
        const double t0 = wallMs();
        kv::SetLibrary lib;
        libraryMs.push_back(wallMs() - t0);
    }

    std::vector<double> constructMs;
    for (int i = 0; i < 10; ++i)
    {
        const double t0 = wallMs();
        auto p = std::make_unique<kv::KorvaneProcessor>();
        constructMs.push_back(wallMs() - t0);
        p.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }

    const double before = heapBytes();
    auto p = std::make_unique<kv::KorvaneProcessor>();
    const double built = heapBytes();
    p->prepareToPlay(kRate, 512);
    const double prepared = heapBytes();

    std::printf("Processor instance\n\n");
    std::printf("| figure | value |\n|---|---|\n");
    std::printf("| object size | %.1f KiB |\n", sizeof(kv::KorvaneProcessor) / 1024.0);
    std::printf("| heap after construction | %.1f KiB |\n", (built - before) / 1024.0);
    std::printf("| heap after prepareToPlay(48 kHz, 512) | %.1f KiB |\n", (prepared - before) / 1024.0);
    std::printf("| construction (median of 10, library built) | %.2f ms |\n", median(constructMs));
    std::printf("| factory library, first build (128 sets, empty user folder) | %.2f ms |\n", firstLibraryMs);
    std::printf("| factory library build (median of 10) | %.2f ms |\n", median(libraryMs));
    p.reset();
}
} // namespace

int main(int argc, char** argv)
{
    const Options options = parse(argc, argv);

    // Settings, owner file and user sets of a scratch home, never the user's.
    char pattern[] = "/tmp/korvane-perf-XXXXXX";
    if (const char* home = mkdtemp(pattern))
        setenv("HOME", home, 1);

    const juce::ScopedJuceInitialiser_GUI juce;
    if (options.hash)
    {
        printHash(kv::SetLibrary::get(), options);
        juce::File(pattern).deleteRecursively();
        return 0;
    }
    if (options.only >= 0)
    {
        const auto& set = kv::SetLibrary::get().factorySets[static_cast<size_t>(options.only)];
        int64_t rendered = 0;
        const double factor = measureSet(set, options.block, options.quality, options, &rendered);
        std::printf("%s: %.1fx (%lld samples rendered)\n", set.name.toRawUTF8(), factor, static_cast<long long>(rendered));
        juce::File(pattern).deleteRecursively();
        return 0;
    }
    if (options.each)
    {
        const auto& lib = kv::SetLibrary::get();
        for (int s = 0; s < options.sets; ++s)
        {
            const int index = playedSet(s, options.sets);
            const auto& set = lib.factorySets[static_cast<size_t>(index)];
            std::printf("%3d %-5s %-24s %.1fx\n", index,
                        kv::kCategoryShort[std::clamp(set.category, 0, kv::kNumCategories - 1)],
                        set.name.toRawUTF8(), measureSet(set, options.block, options.quality, options));
            std::fflush(stdout);
        }
        juce::File(pattern).deleteRecursively();
        return 0;
    }
    processorFigures();
    engineTable(kv::SetLibrary::get(), options);
    juce::File(pattern).deleteRecursively();
    return 0;
}
