// The mixer: duck envelope, channel strips, the two sends and their returns.

#include "dsp/Engine.h"
#include "dsp/blocks/Coefficients.h"
#include "dsp/blocks/Dispatch.h"
#include "dsp/blocks/Lanes.h"
#include "dsp/blocks/WideLanes.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kv::dsp
{
namespace
{
constexpr float kStripSmoothing = 0.005f; // seconds
constexpr float kLevelBoost = 1.9953f;    // +6 dB at full level
constexpr float kSilentLevel = 0.0005f;
constexpr float kSqrt2 = 1.41421356f;

// One smoothing step of v towards target leaves v as it is.
bool still(float v, float target, float step) noexcept
{
    return v + (target - v) * step == v;
}

// y^e for y in (0, 1) and e in [1, 4], four lanes in double: log2 y from the
// exponent bits and the atanh series of the mantissa (taken in [sqrt 1/2,
// sqrt 2)), then 2^(e log2 y) from the nearest whole power and the Taylor
// series of the rest. Each is within about 1e-11, so rounded to float the
// result is std::pow's but for a value that close to a rounding tie. No lane
// is compared, so the baseline copy keeps it all in pairs of SSE operations.
using U4 = uint64_t __attribute__((vector_size(32)));

inline lanes::D4 fallPower(lanes::D4 y, double e) noexcept
{
    using lanes::D4;
    constexpr uint64_t kSqrtHalfBits = 0x3FE6A09E667F3BCDu;
    constexpr uint64_t kOffset = uint64_t { 1024 } << 52;
    constexpr uint64_t kWhole = 0x4330000000000000u; // the bits of 2^52
    constexpr double kTwo52 = 4503599627370496.0;
    const U4 bits = reinterpret_cast<U4>(y);
    // k + 1024, for the power of two 2^k with y / 2^k in [sqrt 1/2, sqrt 2);
    // unsigned arithmetic, which wraps as the bits need.
    const U4 k = (bits - kSqrtHalfBits + kOffset) >> 52;
    const D4 m = reinterpret_cast<D4>(bits - ((k - 1024) << 52));
    const D4 wholeK = reinterpret_cast<D4>(k | kWhole) - (kTwo52 + 1024.0);
    const D4 t = (m - 1.0) / (m + 1.0);
    const D4 t2 = t * t;
    // ln m = 2 atanh t, |t| <= 0.172: the terms past t^13 are below 2e-12 of it.
    const D4 lnM
        = 2.0 * t
          * (1.0 + t2 * (1.0 / 3 + t2 * (1.0 / 5 + t2 * (1.0 / 7 + t2 * (1.0 / 9 + t2 * (1.0 / 11 + t2 / 13))))));
    const D4 z = e * (wholeK + lnM * 1.4426950408889634);

    constexpr double kRound = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to a whole number
    const D4 whole = (z + kRound) - kRound;
    const D4 f = z - whole; // within [-0.5, 0.5]
    // e^(f ln 2) to the 8th power: the rest is below 3e-10 of it.
    constexpr double l = 0.6931471805599453;
    constexpr double c2 = l * l / 2, c3 = c2 * l / 3, c4 = c3 * l / 4, c5 = c4 * l / 5, c6 = c5 * l / 6,
                     c7 = c6 * l / 7, c8 = c7 * l / 8;
    const D4 p = 1.0 + f * (l + f * (c2 + f * (c3 + f * (c4 + f * (c5 + f * (c6 + f * (c7 + f * c8)))))));
    const D4 round = D4 {} + kRound;
    const U4 power = reinterpret_cast<U4>(whole + kRound) - reinterpret_cast<U4>(round);
    return p * reinterpret_cast<D4>((power + 1023) << 52);
}
} // namespace

void DuckEnvelope::fall(float* env, int i, int end, float releaseSamples, float exponent) noexcept
{
    using namespace lanes;
    const F4 steps { 1.0f, 2.0f, 3.0f, 4.0f };
    for (; i < end; i += kWidth)
    {
        const int m = std::min(kWidth, end - i);
        // The counter goes up by one a sample: whole numbers, exact in float
        // far past the longest release, so a sample's value does not depend
        // on where a group starts.
        const F4 x = (counter + steps) / releaseSamples;
        const I4 over = x >= 1.0f;
        const F4 y = select(over, splat(1.0f), 1.0f - x);
        const D4 g = fallPower(__builtin_convertvector(y, D4), exponent);
        const F4 out = select(over, F4 {}, __builtin_convertvector(g, F4));
        storeSome(env + i, out, m);
        counter += static_cast<float>(m);
        gain = out[m - 1];
        if (over[m - 1] != 0)
        {
            stage = Idle;
            std::fill(env + i + m, env + end, 0.0f);
            return;
        }
    }
}

KV_WIDE_DISPATCH
void DuckEnvelope::render(const int* triggers, int count, float* env, int n, float attackSamples,
                          float releaseSamples, float exponent) noexcept
{
    int next = 0;
    int i = 0;
    while (i < n)
    {
        if (next < count && triggers[next] <= i)
        {
            stage = Rising;
            while (next < count && triggers[next] <= i)
                ++next;
        }
        // Up to the next trigger, a fall or a rest runs as a whole.
        const int end = next < count ? std::min(n, triggers[next]) : n;
        if (stage == Falling)
        {
            fall(env, i, end, releaseSamples, exponent);
            i = end;
            continue;
        }
        if (stage == Idle)
        {
            std::fill(env + i, env + end, gain);
            i = end;
            continue;
        }
        gain += 1.0f / attackSamples;
        if (gain >= 1.0f)
        {
            gain = 1.0f;
            stage = Falling;
            counter = 0.0f;
        }
        env[i++] = gain;
    }
}

inline float Engine::stripSample(const StripState& st, int i, float inLeft, float inRight, float duck, float* left,
                                 float* right) noexcept
{
    const float l = st.gain * inLeft * duck * st.panLeft;
    const float r = st.gain * inRight * duck * st.panRight;
    left[i] += l;
    right[i] += r;
    echoSendLeft[static_cast<size_t>(i)] += l * st.echoSend;
    echoSendRight[static_cast<size_t>(i)] += r * st.echoSend;
    halleSendLeft[static_cast<size_t>(i)] += l * st.halleSend;
    halleSendRight[static_cast<size_t>(i)] += r * st.halleSend;
    return std::max(std::abs(l), std::abs(r));
}

void Engine::stepStrip(StripState& st, const StripState& target, float step) noexcept
{
    st.gain += (target.gain - st.gain) * step;
    st.panLeft += (target.panLeft - st.panLeft) * step;
    st.panRight += (target.panRight - st.panRight) * step;
    st.echoSend += (target.echoSend - st.echoSend) * step;
    st.halleSend += (target.halleSend - st.halleSend) * step;
}

bool Engine::settled(const StripState& st, const StripState& target, float step) noexcept
{
    return still(st.gain, target.gain, step) && still(st.panLeft, target.panLeft, step)
           && still(st.panRight, target.panRight, step) && still(st.echoSend, target.echoSend, step)
           && still(st.halleSend, target.halleSend, step);
}

namespace
{
// The six buses a strip adds into: the mix, then the echo's and the hall's sends.
constexpr int kBuses = 6;

// mixSettled's pass for a run of Count strips: the count is fixed, so each
// strip's meter stays in a register over the pass.
template <int Count, typename Run>
void mixRun(const Run* run, bool fresh, float* const* buses, const float* env, int n, float* meters) noexcept
{
    using namespace lanes;
    F8 meter8[Count];
    for (int j = 0; j < Count; ++j)
        meter8[j] = splat8(0.0f);
    int i = 0;
    for (; i + kWidth8 <= n; i += kWidth8)
    {
        F8 bus[kBuses];
        for (int b = 0; b < kBuses; ++b)
            bus[b] = fresh ? splat8(0.0f) : load8(buses[b] + i);
        const F8 e = load8(env + i);
        for (int j = 0; j < Count; ++j)
        {
            const auto& st = run[j].st;
            const F8 d = 1.0f - run[j].duckAmount * e;
            const F8 l = st.gain * load8(run[j].inLeft + i) * d * st.panLeft;
            const F8 r = st.gain * load8(run[j].inRight + i) * d * st.panRight;
            bus[0] = bus[0] + l;
            bus[1] = bus[1] + r;
            bus[2] = bus[2] + l * st.echoSend;
            bus[3] = bus[3] + r * st.echoSend;
            bus[4] = bus[4] + l * st.halleSend;
            bus[5] = bus[5] + r * st.halleSend;
            meter8[j] = max(meter8[j], max(absOf(l), absOf(r)));
        }
        for (int b = 0; b < kBuses; ++b)
            store(buses[b] + i, bus[b]);
    }
    for (int j = 0; j < Count; ++j)
        meters[j] = largest(meter8[j]);
    for (; i < n; ++i)
    {
        float bus[kBuses];
        for (int b = 0; b < kBuses; ++b)
            bus[b] = fresh ? 0.0f : buses[b][i];
        for (int j = 0; j < Count; ++j)
        {
            const auto& st = run[j].st;
            const float d = 1.0f - run[j].duckAmount * env[i];
            const float l = st.gain * run[j].inLeft[i] * d * st.panLeft;
            const float r = st.gain * run[j].inRight[i] * d * st.panRight;
            bus[0] += l;
            bus[1] += r;
            bus[2] += l * st.echoSend;
            bus[3] += r * st.echoSend;
            bus[4] += l * st.halleSend;
            bus[5] += r * st.halleSend;
            meters[j] = std::max(meters[j], std::max(std::abs(l), std::abs(r)));
        }
        for (int b = 0; b < kBuses; ++b)
            buses[b][i] = bus[b];
    }
}

template <typename Run, int... Counts>
void mixRunOf(int count, std::integer_sequence<int, Counts...>, const Run* run, bool fresh, float* const* buses,
              const float* env, int n, float* meters) noexcept
{
    ((count == Counts + 1 ? mixRun<Counts + 1>(run, fresh, buses, env, n, meters) : void()), ...);
}
} // namespace

KV_WIDE_DISPATCH
void Engine::mixSettled(const SettledStrip* run, int count, bool fresh, float* left, float* right, int n,
                        float* meters) noexcept
{
    // The arithmetic of the smoothing loop, less the steps that change
    // nothing, eight samples at a time, every strip of the run into the
    // buses held in registers: each bus takes the strips' values in their
    // order, as when each strip adds into it in turn. (The meter is a
    // maximum, the same in any order.)
    float* const buses[kBuses] = { left, right, echoSendLeft.data(), echoSendRight.data(), halleSendLeft.data(),
                                   halleSendRight.data() };
    mixRunOf(count, std::make_integer_sequence<int, kNumTracks> {}, run, fresh, buses, duckEnvelope.data(), n,
             meters);
}

void Engine::renderDuckEnvelope(int n) noexcept
{
    std::sort(duckTriggers.begin(), duckTriggers.end());
    const auto rate = static_cast<float>(sampleRate);
    const float attack = std::max(value(values, param::duckAttack) * rate, 1.0f);
    const float release = std::max(value(values, param::duckRelease) * rate, 1.0f);
    const float exponent = 1.0f + 3.0f * value(values, param::duckCurve);
    duck.render(duckTriggers.data(), static_cast<int>(duckTriggers.size()), duckEnvelope.data(), n, attack, release,
                exponent);
    shared.duckLevel.store(duck.gain, std::memory_order_relaxed);
}

KV_WIDE_DISPATCH
void Engine::mixTracks(float* left, float* right, int n) noexcept
{
    std::fill_n(echoReturnLeft.begin(), n, 0.0f);
    std::fill_n(echoReturnRight.begin(), n, 0.0f);
    // The mix and the four sends are written by the first strips that add
    // into them (or cleared, if none does).
    bool fresh = true;
    auto clearBuses = [&]
    {
        if (! fresh)
            return;
        std::fill_n(left, n, 0.0f);
        std::fill_n(right, n, 0.0f);
        for (auto* bus : { &echoSendLeft, &echoSendRight, &halleSendLeft, &halleSendRight })
            std::fill_n(bus->begin(), n, 0.0f);
        fresh = false;
    };
    // Settled strips next to each other (silent ones between them add
    // nothing) go into the buses in one pass.
    SettledStrip run[kNumTracks];
    int runCount = 0;
    auto mixRun = [&]
    {
        if (runCount == 0)
            return;
        float meters[kNumTracks];
        mixSettled(run, runCount, fresh, left, right, n, meters);
        fresh = false;
        for (int j = 0; j < runCount; ++j)
        {
            auto& peak = shared.trackPeak[static_cast<size_t>(run[j].track)];
            const float held = peak.load(std::memory_order_relaxed);
            peak.store(meters[j] > held ? meters[j] : held * 0.85f, std::memory_order_relaxed);
        }
        runCount = 0;
    };

    bool anySolo = false;
    for (int t = 0; t < kNumTracks; ++t)
        anySolo = anySolo || boolValue(values, param::track(t, param::solo));
    const float cs = smoothingStep(kStripSmoothing, static_cast<float>(sampleRate));
    const bool echoOn = boolValue(values, param::echOn);
    const bool halleOn = boolValue(values, param::halOn);
    const float depth = value(values, param::duckDepth);
    const float* env = duckEnvelope.data();

    for (int t = 0; t < kNumTracks; ++t)
    {
        const auto ti = static_cast<size_t>(t);
        float* inLeft = trackLeft[ti].data();
        float* inRight = trackRight[ti].data();
        const float tone = trackValue(values, t, param::chtone);
        // A silent track's buffers were left as they were: the filter reads zeros.
        if (! trackSounding[ti] && ! channelTone[ti].bypasses(tone))
        {
            std::fill_n(inLeft, n, 0.0f);
            std::fill_n(inRight, n, 0.0f);
        }
        channelTone[ti].process(inLeft, inRight, n, tone, 0.0f, false);

        const bool heard = ! boolValue(values, param::track(t, param::mute))
                           && (! anySolo || boolValue(values, param::track(t, param::solo)));
        const float level = trackValue(values, t, param::level);
        const float gainTarget = heard && level > kSilentLevel ? level * level * kLevelBoost : 0.0f;
        const float pan = trackValue(values, t, param::pan);
        PanLaw& law = panLaws[ti];
        if (! law.known || pan != law.pan)
        {
            // The sine and cosine only when the pan moves.
            const float angle = pan < -1.0f ? 0.0f : (std::min(pan, 1.0f) + 1.0f) * kPi / 4.0f;
            law = { true, pan, std::cos(angle) * kSqrt2, std::sin(angle) * kSqrt2 };
        }
        const float leftTarget = law.left;
        const float rightTarget = law.right;
        const float echoTarget = echoOn ? trackValue(values, t, param::echo) : 0.0f;
        const float halleTarget = halleOn ? trackValue(values, t, param::halle) : 0.0f;
        const float duckAmount = t == kTrackKick ? 0.0f : trackValue(values, t, param::duck) * depth;

        StripState st = strips[ti];
        if (st.gain < 0.0f)
            st = { gainTarget, leftTarget, rightTarget, echoTarget, halleTarget };

        auto& peak = shared.trackPeak[ti];
        const float held = peak.load(std::memory_order_relaxed);

        // A silent track with its tone bypassed adds exact zeros: only its
        // smoothers move on, step by step as when it sounds (so they reach the
        // same values whatever the block size), until their steps no longer
        // change them.
        const StripState target { gainTarget, leftTarget, rightTarget, echoTarget, halleTarget };
        if (! trackSounding[ti] && channelTone[ti].wetMix() == 0.0f)
        {
            for (int i = 0; i < n && ! settled(st, target, cs); ++i)
                stepStrip(st, target, cs);
            strips[ti] = st;
            peak.store(held * 0.85f, std::memory_order_relaxed);
            continue;
        }

        if (settled(st, target, cs))
        {
            // Every smoother sits where its next step would leave it: the
            // strip is a fixed gain per channel and send, and the loop carries
            // nothing from one sample to the next.
            run[runCount++] = { inLeft, inRight, st, duckAmount, t };
            strips[ti] = st;
            continue;
        }
        mixRun();
        clearBuses();
        float meter = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            stepStrip(st, target, cs);
            meter = std::max(meter, stripSample(st, i, inLeft[i], inRight[i], 1.0f - duckAmount * env[i], left, right));
        }
        strips[ti] = st;
        peak.store(meter > held ? meter : held * 0.85f, std::memory_order_relaxed);
    }

    mixRun();
    clearBuses();

    // The Echo reads the echo sends into its return (and feeds the Halle);
    // then the echo send buses carry the Halle's return.
    echo.process(echoSendLeft.data(), echoSendRight.data(), echoReturnLeft.data(), echoReturnRight.data(),
                 halleSendLeft.data(), halleSendRight.data(), n, values, chunkTempo);
    std::fill_n(echoSendLeft.begin(), n, 0.0f);
    std::fill_n(echoSendRight.begin(), n, 0.0f);
    halle.process(halleSendLeft.data(), halleSendRight.data(), echoSendLeft.data(), echoSendRight.data(), n, values);

    const float space = value(values, param::mstSpace);
    const float echoGain = value(values, param::echReturn) * space;
    const float halleGain = value(values, param::halReturn) * space;
    const float echoDuck = value(values, param::echDuck) * depth;
    const float halleDuck = value(values, param::halDuck) * depth;
    // The returns, eight samples at a time (each lane the scalar's arithmetic).
    int i = 0;
    for (; i + lanes::kWidth8 <= n; i += lanes::kWidth8)
    {
        using namespace lanes;
        const auto ii = static_cast<size_t>(i);
        const F8 e = load8(env + i);
        const F8 echoScale = echoGain * (1.0f - echoDuck * e);
        const F8 halleScale = halleGain * (1.0f - halleDuck * e);
        store(left + i,
              load8(left + i) + (load8(echoReturnLeft.data() + ii) * echoScale + load8(echoSendLeft.data() + ii) * halleScale));
        store(right + i, load8(right + i)
                             + (load8(echoReturnRight.data() + ii) * echoScale
                                + load8(echoSendRight.data() + ii) * halleScale));
    }
    for (; i < n; ++i)
    {
        const auto ii = static_cast<size_t>(i);
        const float echoScale = echoGain * (1.0f - echoDuck * env[i]);
        const float halleScale = halleGain * (1.0f - halleDuck * env[i]);
        left[i] += echoReturnLeft[ii] * echoScale + echoSendLeft[ii] * halleScale;
        right[i] += echoReturnRight[ii] * echoScale + echoSendRight[ii] * halleScale;
    }
}
} // namespace kv::dsp
