// KorvaneProcessor::processBlock against Engine::process on the same set, the
// same block size and the same automation: what the processor itself costs
// per call, beside the engine it runs.
//
// The processor plays one of the benchmark sets (bench/PlayedSets.h) under a
// host's running transport at the set's tempo; a bare engine beside it gets,
// block for block, the snapshot and host information the processor hands its
// own engine, so both do the same work to the bit (checked before timing).
// Each iteration times one block of the processor and then the same block of
// the bare engine. The time column is the processor's call; counters:
//   engine_ns   the bare engine's call, mean
//   own_ns      the processor's own cost per call: the median over the blocks
//               of the processor's time less the engine's for the same block
//               (a median of pairs, so a block preempted on a loaded machine
//               does not count)
// Arguments: the set (index into kPlayedSets), the block, automation (1: the
// host moves one parameter every block, as the plug-in's wrapper would,
// outside the timed call).

#include "bench/FactorySetPlayer.h"
#include "bench/PlayedSets.h"
#include "processor/PluginProcessor.h"
#include "sets/SetLibrary.h"
#include "support/TempHome.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using kv::bench::kRate;
using kv::bench::PlayingHost;
constexpr int kCheckBlocks = 400; // blocks both play, compared, before timing

// What the processor reads of the host's transport, for the bare engine.
kv::dsp::HostInfo hostInfoOf(const kv::bench::PlayingHost& host) noexcept
{
    kv::dsp::HostInfo info;
    info.bpm = host.bpm;
    info.ppq = host.ppq;
    info.playing = true;
    info.hasTempo = true;
    return info;
}

// The factory set `processor` lists as host program `program`, found by the
// processor's own program names (those the plug-in benchmark picks by), and
// its row and column in the library.
const kv::Set* findSet(kv::KorvaneProcessor& processor, const char* program, int& row, int& col)
{
    const auto& sets = kv::SetLibrary::get().factorySets;
    for (int i = 0; i < static_cast<int>(sets.size()); ++i)
        if (processor.getProgramName(i) == program)
        {
            row = i / kv::kSetsPerStyle;
            col = i % kv::kSetsPerStyle;
            return &sets[static_cast<size_t>(i)];
        }
    return nullptr;
}

// The processor and the bare engine, both playing one set from its start.
struct Rig
{
    Rig(std::unique_ptr<kv::KorvaneProcessor> processorIn, const kv::Set& set, int row, int col, int pattern,
        int blockSize)
        : block(blockSize), processor(std::move(processorIn))
    {
        processor->loadSet(row, col);
        processor->prepareToPlay(kRate, block);
        processor->engine.shared.currentPattern = pattern;
        processor->engine.shared.queuedPattern = -1;
        processor->setPlayHead(&host);
        host.bpm = set.values[kv::param::grvTempo];

        bare.start(set, pattern, kRate, block, processor->highQuality.load());
        bare.engine->shared.followHost = true;
        bare.engine->shared.playRequest = false;
        for (int i = 0; i < kv::kNumParams; ++i)
            bare.snapshot.values[static_cast<size_t>(i)] = processor->rawValues[static_cast<size_t>(i)]->load();

        buffer.setSize(2, block);
        midi.ensureSize(4096);
    }

    ~Rig() { processor->setPlayHead(nullptr); }

    // Moves the automated parameter as a host does, between blocks.
    void automate(long b)
    {
        auto* parameter = processor->paramObjects[kv::bench::kAutomatedParam];
        parameter->setValueNotifyingHost(kv::bench::automatedValue(b));
        bare.snapshot.values[kv::bench::kAutomatedParam] = processor->rawValues[kv::bench::kAutomatedParam]->load();
    }

    void processorBlock()
    {
        processor->processBlock(buffer, midi);
    }

    void engineBlock()
    {
        const juce::ScopedNoDenormals noDenormals;
        bare.engine->process(bare.left.data(), bare.right.data(), block, bare.midi, bare.snapshot, hostInfoOf(host),
                             *bare.bank);
    }

    bool sameOutput() const
    {
        const auto bytes = static_cast<size_t>(block) * sizeof(float);
        return std::memcmp(buffer.getReadPointer(0), bare.left.data(), bytes) == 0
               && std::memcmp(buffer.getReadPointer(1), bare.right.data(), bytes) == 0;
    }

    int block;
    std::unique_ptr<kv::KorvaneProcessor> processor;
    kv::bench::SetPlayer bare;
    PlayingHost host;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

double nanosecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

void processorBlock(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const kv::test::TempHome home;
    const kv::bench::PlayedSet& played = kv::bench::kPlayedSets[state.range(0)];
    const int block = static_cast<int>(state.range(1));
    const bool automation = state.range(2) != 0;

    auto processor = std::make_unique<kv::KorvaneProcessor>();
    int row = 0, col = 0;
    const kv::Set* set = findSet(*processor, played.program, row, col);
    if (set == nullptr)
    {
        state.SkipWithError("no such factory set");
        return;
    }
    if (const int densest = kv::bench::densestPattern(*set); densest != played.pattern)
    {
        static std::string error;
        error = "the set's densest pattern is " + std::to_string(densest) + ", not the one listed";
        state.SkipWithError(error.c_str());
        return;
    }
    state.SetLabel(played.program);

    Rig rig(std::move(processor), *set, row, col, played.pattern, block);
    long b = 0;
    for (; b < kCheckBlocks; ++b)
    {
        if (automation)
            rig.automate(b);
        rig.processorBlock();
        rig.engineBlock();
        rig.host.advance(block);
        if (! rig.sameOutput())
        {
            state.SkipWithError("the processor and the bare engine played apart");
            return;
        }
    }

    // The timed run starts from the top again, as the plug-in benchmark's does.
    rig.host.rewind();
    std::vector<double> own;
    own.reserve(static_cast<size_t>(state.max_iterations));
    double engineTotal = 0.0;
    for (auto _ : state)
    {
        if (automation)
            rig.automate(b);
        auto start = std::chrono::steady_clock::now();
        rig.processorBlock();
        const double processorNs = nanosecondsSince(start);
        start = std::chrono::steady_clock::now();
        rig.engineBlock();
        const double engineNs = nanosecondsSince(start);
        rig.host.advance(block);
        ++b;

        state.SetIterationTime(processorNs * 1e-9);
        engineTotal += engineNs;
        own.push_back(processorNs - engineNs);
    }

    const auto middle = own.begin() + static_cast<long>(own.size() / 2);
    std::nth_element(own.begin(), middle, own.end());
    state.counters["own_ns"] = own.empty() ? 0.0 : *middle;
    state.counters["engine_ns"] = benchmark::Counter(engineTotal, benchmark::Counter::kAvgIterations);
}
} // namespace

[[maybe_unused]] const bool registered = []
{
    kv::bench::registerPlayedCases("processorBlock", processorBlock);
    return true;
}();
