// What the synth tracks cost: one sounding voice (or chord) on its own.
// Counter `realtime` = seconds of audio per CPU second.

#include "bench/BusyEngine.h"
#include "dsp/synths/BassTrack.h"
#include "dsp/synths/SignalTrack.h"
#include "dsp/synths/StabTrack.h"

#include <memory>
#include <vector>

namespace
{
constexpr double kRate = kv::bench::kBenchRate;
constexpr int kBlock = 512;

using kv::bench::reportRealtime;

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

} // namespace

BENCHMARK(bassNote)->ArgName("hq")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(signalNote)->ArgName("hq")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(stabChords)->ArgName("chords")->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);
