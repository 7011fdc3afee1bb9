// What the CLAP, HAT, OPEN and PERC voices cost at 48 kHz.
//
//   drumHit/<model>   one hit at catalogue defaults, rendered from its trigger
//                     until it ends (time per hit; `realtime` = seconds of
//                     the hit's sound per CPU second).
//   drumBusy/<track>  Engine::process in blocks of 512 over the busy pattern
//                     with only that track's steps left (`realtime` as in
//                     engineProcess); "frame" keeps none, the engine's own
//                     cost, and "drums" keeps all five drum tracks.

#include "bench/BusyEngine.h"
#include "dsp/drums/ClapTrack.h"
#include "dsp/drums/MetalTrack.h"
#include "dsp/drums/PercTrack.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = kv::bench::kBenchRate;
constexpr int kBlock = 512;

// Times one model of a track. Preparation and buffers stay outside the timed loop, so an iteration
// pays for the trigger and the rendering alone. The model number is written into the snapshot as a
// float, under the parameter index the caller gives.
template <typename Track>
void hitUntilSilent(benchmark::State& state, Track& track, int modelParam, int model)
{
    kv::Snapshot s = kv::dsp::SnapshotSanitiser().defaults();
    s.values[static_cast<size_t>(modelParam)] = static_cast<float>(model);
    track.prepare(kRate);
    std::vector<float> left(kBlock), right(kBlock);
    int64_t samples = 0;
    for (auto _ : state)
    {
        track.trigger({ 1.0f, 0.0f, 1.0f }, s);
        // Renders before asking, so a hit costs at least one block, and the last block counts
        // whole: a hit found silent after its second block adds 1024 samples. The loop has no
        // other exit, so a model must reach silence for the benchmark to finish.
        do
        {
            track.render(left.data(), right.data(), kBlock, s, 120.0);
            samples += kBlock;
        } while (! track.isSilent());
        benchmark::DoNotOptimize(left.data());
    }
    // 96000 samples rendered in 0.02 s of CPU time are 2 s of sound, reported as 100.
    kv::bench::reportRealtime(state, samples);
}

void registerHits()
{
    // A name's position is the model number passed on, so the order here must follow the model
    // parameters' own numbering.
    const char* clap[] = { "CLAP", "SNARE", "RIM", "SNAP" };
    const char* hat[] = { "808", "909", "METAL", "NOISE" };
    const char* open[] = { "OPEN", "RIDE", "CRASH", "SHAKER" };
    const char* perc[] = { "TOM", "CONGA", "COWBELL", "BLIP", "METAL", "ZAP", "CLAVE", "NOISE" };
    for (int m = 0; m < 4; ++m)
    {
        // The lambda runs long after this loop has ended, so it holds its own copy of m. It builds
        // a new track on each call, leaving no state from an earlier run.
        benchmark::RegisterBenchmark((std::string("drumHit/clap.") + clap[m]).c_str(), [m](benchmark::State& st)
                                     {
                                         kv::dsp::ClapTrack t;
                                         hitUntilSilent(st, t, kv::param::clapModel, m);
                                     })
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("drumHit/hat.") + hat[m]).c_str(), [m](benchmark::State& st)
                                     {
                                         // Hat and open share one track class; the constructor
                                         // flag and the model parameter have to change together.
                                         kv::dsp::MetalTrack t(false);
                                         hitUntilSilent(st, t, kv::param::hatModel, m);
                                     })
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("drumHit/open.") + open[m]).c_str(), [m](benchmark::State& st)
                                     {
                                         kv::dsp::MetalTrack t(true);
                                         hitUntilSilent(st, t, kv::param::openModel, m);
                                     })
            ->Unit(benchmark::kMicrosecond);
    }
    for (int m = 0; m < 8; ++m)
        benchmark::RegisterBenchmark((std::string("drumHit/perc.") + perc[m]).c_str(), [m](benchmark::State& st)
                                     {
                                         kv::dsp::PercTrack t;
                                         hitUntilSilent(st, t, kv::param::percModel, m);
                                     })
            ->Unit(benchmark::kMicrosecond);
}

// keep: a track index, or -1 for none, or kNumTracks for the five drum tracks.
void drumBusy(benchmark::State& state, int keep)
{
    kv::bench::runBusyEngine(state, kBlock, true, [keep](kv::Snapshot& snapshot, kv::PatternBank& bank)
                             {
                                 // runBusyEngine raises this value to 0.6 before it calls the
                                 // lambda, so the catalogue default has to be put back here.
                                 snapshot.values[kv::param::rumAmount] = kv::params()[kv::param::rumAmount].def;
                                 for (int t = 0; t < kv::kNumTracks; ++t)
                                 {
                                     // kNumTracks is no track's index, so it can stand for the
                                     // group; the test against kTrackPerc relies on the drum
                                     // tracks being numbered first. With -1 neither half matches
                                     // and every track is emptied.
                                     const bool kept = t == keep || (keep == kv::kNumTracks && t <= kv::kTrackPerc);
                                     if (! kept)
                                     {
                                         kv::TrackData empty = bank.copyTrack(0, t);
                                         // Only the steps are reset; the copied track keeps its
                                         // length and rate. Pattern 0 is the one fillPattern wrote
                                         // by default.
                                         empty.steps.fill(kv::defaultStepWord());
                                         bank.setTrack(0, t, empty);
                                     }
                                 }
                             });
}

void registerBusy()
{
    const std::pair<const char*, int> rows[] = { { "frame", -1 },
                                                 { "clap", kv::kTrackClap },
                                                 { "hat", kv::kTrackHat },
                                                 { "open", kv::kTrackOpen },
                                                 { "perc", kv::kTrackPerc },
                                                 { "drums", kv::kNumTracks } };
    // The init-capture copies keep into the lambda, which outlives rows.
    for (const auto& [name, keep] : rows)
        benchmark::RegisterBenchmark((std::string("drumBusy/") + name).c_str(),
                                     [keep = keep](benchmark::State& st) { drumBusy(st, keep); })
            ->Unit(benchmark::kMicrosecond);
}

// Initialising this constant registers the benchmarks before main runs the selected ones; its
// value is not read.
[[maybe_unused]] const bool registered = []
{
    registerHits();
    registerBusy();
    return true;
}();
} // namespace
