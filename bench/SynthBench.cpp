// What the synth tracks cost: one sounding voice (or chord) on its own, and the
// whole engine over the busy pattern with high quality on and off. Counter
// `realtime` = seconds of audio per CPU second.

#include "bench/BusyPattern.h"
#include "dsp/BassTrack.h"
#include "dsp/Engine.h"
#include "dsp/SignalTrack.h"
#include "dsp/StabTrack.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

void reportRealtime(benchmark::State& state, int64_t samples)
{
    state.counters["realtime"] = benchmark::Counter(static_cast<double>(samples) / kRate, benchmark::Counter::kIsRate);
}

// A held note at the default settings, started again whenever it ends.
template <typename Track>
void monoSynth(benchmark::State& state)
{
    const bool hq = state.range(0) != 0;
    Track track;
    track.prepare(kRate, kBlock, hq);
    kv::Snapshot s = kv::dsp::SnapshotSanitiser().defaults();
    s.values[kv::param::sigSustain] = 0.5f;
    std::vector<float> left(kBlock), right(kBlock);
    int64_t samples = 0;
    for (auto _ : state)
    {
        if (! track.isActive())
            track.noteOn(45, 0.9f, false);
        track.render(left.data(), right.data(), kBlock, s);
        benchmark::DoNotOptimize(left.data());
        samples += kBlock;
    }
    reportRealtime(state, samples);
}

void bassNote(benchmark::State& state) { monoSynth<kv::dsp::BassTrack>(state); }
void signalNote(benchmark::State& state) { monoSynth<kv::dsp::SignalTrack>(state); }

// range(0) chords of the default MINOR 9 (five notes) held at once: 1 chord is
// the usual case, 4 fill all sixteen voices.
void stabChords(benchmark::State& state)
{
    const int chords = static_cast<int>(state.range(0));
    kv::dsp::StabTrack track;
    track.prepare(kRate);
    kv::Snapshot s = kv::dsp::SnapshotSanitiser().defaults();
    s.values[kv::param::stabSustain] = 0.5f;
    std::vector<float> left(kBlock), right(kBlock);
    int64_t samples = 0;
    int id = 0;
    for (auto _ : state)
    {
        if (! track.busy())
            for (int c = 0; c < chords; ++c)
                track.chordOn(48 + 3 * c, 0.9f, ++id, s);
        track.render(left.data(), right.data(), kBlock, s);
        benchmark::DoNotOptimize(left.data());
        samples += kBlock;
    }
    reportRealtime(state, samples);
}

// The engine over the busy pattern, every track sounding; range(0) the block,
// range(1) high quality.
void engineQuality(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    auto engine = std::make_unique<kv::dsp::Engine>();
    auto bank = std::make_unique<kv::PatternBank>();
    kv::Snapshot snapshot = kv::dsp::SnapshotSanitiser().defaults();
    kv::busy::fillPattern(*bank, snapshot);
    snapshot.values[kv::param::rumAmount] = 0.6f;
    engine->prepare(kRate, block, state.range(1) != 0);
    engine->shared.followHost.store(false);
    engine->shared.playRequest.store(true);
    const kv::dsp::HostInfo host;
    const juce::MidiBuffer midi;
    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
    int64_t samples = 0;
    for (auto _ : state)
    {
        engine->process(left.data(), right.data(), block, midi, snapshot, host, *bank);
        benchmark::DoNotOptimize(left.data());
        samples += block;
    }
    reportRealtime(state, samples);
}
} // namespace

BENCHMARK(bassNote)->ArgName("hq")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(signalNote)->ArgName("hq")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(stabChords)->ArgName("chords")->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(engineQuality)->ArgNames({ "block", "hq" })->ArgsProduct({ { 64, 512 }, { 0, 1 } })->Unit(benchmark::kMicrosecond);
