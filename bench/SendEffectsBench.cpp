// The send effects: the engine over the busy pattern with the Echo and the
// Halle both busy, and each effect on its own per sample of a running tail.

#include "bench/BusyEngine.h"
#include "dsp/blocks/Rng.h"
#include "dsp/effects/Echo.h"
#include "dsp/effects/Halle.h"

#include <memory>
#include <vector>

namespace
{
constexpr double kRate = kv::bench::kBenchRate;

void engineWithSendEffects(benchmark::State& state)
{
    kv::bench::runBusyEngine(state, static_cast<int>(state.range(0)), true, [](kv::Snapshot& snapshot, kv::PatternBank&)
                             {
                                 // The kick feeds both effects hard; every other track keeps its own sends.
                                 snapshot.values[kv::param::track(kv::kTrackKick, kv::param::echo)] = 0.5f;
                                 snapshot.values[kv::param::track(kv::kTrackKick, kv::param::halle)] = 0.5f;
                                 snapshot.values[kv::param::echMode] = static_cast<float>(kv::dsp::Echo::Dub); // drive on, both lines fed
                             });
}

// One effect over a stream of noise, in blocks of 512.
template <typename Run>
void effectAlone(benchmark::State& state, Run run)
{
    constexpr int kBlock = 512;
    kv::dsp::Rng rng { 5 };
    std::vector<float> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock), feedL(kBlock), feedR(kBlock);
    for (int i = 0; i < kBlock; ++i)
    {
        inL[static_cast<size_t>(i)] = 0.3f * rng.bipolar();
        inR[static_cast<size_t>(i)] = 0.3f * rng.bipolar();
    }
    int64_t samples = 0;
    for (auto _ : state)
    {
        run(inL.data(), inR.data(), outL.data(), outR.data(), feedL.data(), feedR.data(), kBlock);
        benchmark::DoNotOptimize(outL.data());
        samples += kBlock;
    }
    state.counters["ns/sample"] =
        benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    kv::bench::reportRealtime(state, samples);
}

void halleAlone(benchmark::State& state)
{
    auto halle = std::make_unique<kv::dsp::Halle>();
    halle->prepare(static_cast<float>(kRate));
    const kv::Snapshot s = kv::dsp::SnapshotSanitiser().defaults();
    effectAlone(state, [&](const float* l, const float* r, float* ol, float* orr, float*, float*, int n)
                { halle->process(l, r, ol, orr, n, s); });
}

void echoAlone(benchmark::State& state)
{
    auto echo = std::make_unique<kv::dsp::Echo>();
    echo->prepare(static_cast<float>(kRate));
    kv::Snapshot s = kv::dsp::SnapshotSanitiser().defaults();
    s.values[kv::param::echMode] = static_cast<float>(state.range(0));
    effectAlone(state, [&](const float* l, const float* r, float* ol, float* orr, float* hl, float* hr, int n)
                { echo->process(l, r, ol, orr, hl, hr, n, s, 120.0); });
}
} // namespace

BENCHMARK(engineWithSendEffects)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(halleAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(echoAlone)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
