#include "dsp/effects/Echo.h"

#include "dsp/SnapshotValues.h"
#include "dsp/blocks/Coefficients.h"
#include "dsp/blocks/Dispatch.h"
#include "dsp/blocks/FastMath.h"
#include "dsp/blocks/Lanes.h"
#include "dsp/blocks/WakeGrid.h"
#include "dsp/blocks/WideLanes.h"
#include "model/Choices.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace kv::dsp
{
namespace
{
constexpr float kLineSeconds = 4.2f; // one bar at 60 BPM with room to spare
constexpr int kShortestDelay = 16;   // samples
constexpr int kCubicMargin = 8;      // samples kept clear around the write head
constexpr double kSlowestTempo = 30.0;
constexpr float kGlideSeconds = 0.12f;

constexpr float kWowHz = 0.55f;
constexpr float kFlutterHz = 5.3f;
constexpr float kWowSeconds = 0.0032f;      // depth at full wow
constexpr float kFlutterSeconds = 0.00022f; // depth at full wow
constexpr float kDubWowBoost = 0.6f;
constexpr double kDubRightSeconds = 0.009; // in double: 432 samples exactly at 48 kHz
constexpr float kDubDrive = 0.25f;
constexpr float kDubDarker = 0.45f;

constexpr float kFeedbackScale = 0.97f;
constexpr float kDriveOn = 0.005f;
constexpr float kDriveMakeUp = 1.15f;
constexpr float kSilentInput = 1e-7f;
constexpr float kSilentOutput = 1e-6f;
constexpr float kTwoPi = 6.28318530718f;

// Tape saturation of everything written: x / sqrt(1 + x^2) never reaches 1.
inline lanes::F4 tapeLimit(lanes::F4 x) noexcept
{
    const lanes::F4 under = 1.0f + x * x;
    lanes::F4 root = under;
    for (int j = 0; j < lanes::kWidth; ++j)
        root[j] = std::sqrt(under[j]);
    return x / root;
}

// The Catmull-Rom curve through xm, x0, x1, x2 at t (0 <= t < 1) between x0
// and x1: one sample or four lanes alike.
template <class T>
inline T catmullRom(T xm, T x0, T x1, T x2, T t) noexcept
{
    return x0
           + t * (0.5f * (x1 - xm)
                  + t * (xm - 2.5f * x0 + 2.0f * x1 - 0.5f * x2 + t * (0.5f * (x2 - xm) + 1.5f * (x0 - x1))));
}

// Catmull-Rom read at position i + t (0 <= i < line size, 0 <= t < 1):
// samples i-1 .. i+2.
inline float cubicRead(const float* line, int mask, int i, float t) noexcept
{
    return catmullRom(line[(i - 1) & mask], line[i & mask], line[(i + 1) & mask], line[(i + 2) & mask], t);
}

// The first m of four such reads at positions whole[j] + fraction[j]. While
// the whole parts step by one from read to read (nearly always: the delay
// glides slowly), the four samples around each read are four runs of the
// tape.
inline lanes::F4 cubicReads(const float* line, int mask, const int* whole, lanes::F4 t, int m) noexcept
{
    using lanes::F4;
    if (m == lanes::kWidth && whole[1] == whole[0] + 1 && whole[2] == whole[0] + 2 && whole[3] == whole[0] + 3)
    {
        // Clear of the line's end, the four runs are four loads from one place.
        const int first = (whole[0] - 1) & mask;
        if (first + 6 <= mask)
        {
            const float* p = line + first;
            return catmullRom(lanes::load(p), lanes::load(p + 1), lanes::load(p + 2), lanes::load(p + 3), t);
        }
        return catmullRom(lanes::ringRun(line, mask, whole[0] - 1), lanes::ringRun(line, mask, whole[0]),
                          lanes::ringRun(line, mask, whole[0] + 1), lanes::ringRun(line, mask, whole[0] + 2), t);
    }
    F4 y = lanes::splat(0.0f);
    for (int j = 0; j < m; ++j)
        y[j] = cubicRead(line, mask, whole[j], t[j]);
    return y;
}

// The repeats' low-cut, then their tone low-pass, for one sample of both
// channels at once: lanes 0 and 2 are the left, 1 and 3 the right (each pair
// the same), with the same operations as OnePole's highpass and lowpass.
inline lanes::F4 filterPair(lanes::F4 x, lanes::F4& cut, lanes::F4& tone, lanes::F4 cutG,
                            lanes::F4 toneG) noexcept
{
    const lanes::F4 v = cutG * (x - cut);
    const lanes::F4 low = cut + v;
    cut = low + v;
    const lanes::F4 w = toneG * ((x - low) - tone);
    const lanes::F4 y = tone + w;
    tone = y + w;
    return y;
}

// p, or p + size where p is below zero: by its sign bit, not a comparison,
// which the baseline copy would take apart lane by lane. (p is never -0: a
// difference of unequal values.)
inline lanes::D4 wrapBelowZero(lanes::D4 p, double size) noexcept
{
    const lanes::L4 below = reinterpret_cast<lanes::L4>(p) >> 63;
    return p + reinterpret_cast<lanes::D4>(below & reinterpret_cast<lanes::L4>(lanes::D4 {} + size));
}

// sinNearPhase of four float phases, all four in one vector of doubles (one
// AVX operation a step in the wide copy, where the two-lane form takes two),
// with the bits of the two-lane form.
inline lanes::F4 sinOfPhases(lanes::F4 phases) noexcept
{
    return __builtin_convertvector(sinNearPhase(__builtin_convertvector(phases, lanes::D4)), lanes::F4);
}

float onePoleGain(float hz, float sampleRate) noexcept
{
    return OnePole::gain(prewarp(hz, sampleRate, 1.0f, 0.49f));
}

// How the inputs and the two filtered repeats reach the left and right tape:
// a mode is a pair of rows, which keeps the sample loop free of mode branches.
struct Routing
{
    float inL[2];  // weight of the left send into the left / right line
    float inR[2];  // weight of the right send
    float fbL[2];  // weight of the left repeat (times the feedback gain)
    float fbR[2];  // weight of the right repeat
};

constexpr Routing kRoutings[3] = {
    // STEREO: each side feeds back into itself.
    { { 1.0f, 0.0f }, { 0.0f, 1.0f }, { 1.0f, 0.0f }, { 0.0f, 1.0f } },
    // PING-PONG: the mono input enters on the left; each side feeds the other.
    { { 0.5f, 0.0f }, { 0.5f, 0.0f }, { 0.0f, 1.0f }, { 1.0f, 0.0f } },
    // DUB: mono input and the left repeat on both lines.
    { { 0.5f, 0.5f }, { 0.5f, 0.5f }, { 1.0f, 1.0f }, { 0.0f, 0.0f } },
};
} // namespace

void Echo::prepare(float rate)
{
    sampleRate = rate;
    size = static_cast<int>(std::bit_ceil(static_cast<unsigned>(std::max(static_cast<int>(kLineSeconds * rate), 1))));
    mask = size - 1;
    left.assign(static_cast<size_t>(size), 0.0f);
    right.assign(static_cast<size_t>(size), 0.0f);
    // The most wow (DUB at full wow: twice each depth, the sine's full swing)
    // and the DUB offset ride on top of the delay: the delay leaves room for
    // them so that a long time at a slow tempo never wraps round to a short one.
    const double room = rate * (2.0 * (kWowSeconds + kFlutterSeconds) * (1.0 + kDubWowBoost) + kDubRightSeconds);
    longest = std::max(size - kCubicMargin - static_cast<int>(std::ceil(room)), kShortestDelay);
    reset();
}

void Echo::reset() noexcept
{
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    writeIndex = 0;
    smoothedDelay = -1.0;
    for (auto& f : tone)
        f.reset();
    for (auto& f : lowCut)
        f.reset();
    for (auto& sat : saturation)
        sat.reset();
    quiet = { kIdle, false };
    reach = 0;
    cellReach = 0;
    grid = {};
    asleep = {};
}

// What a block's samples share: the knobs turned into coefficients.
struct Echo::Settings
{
    double target = 0.0; // delay in samples
    double glide = 0.0;
    double rightExtra = 0.0;
    const Routing* route = nullptr;
    bool drive = false;
    float driveGain = 1.0f;
    float driveOut = 1.0f;
    float wowDepth = 0.0f;
    float flutterDepth = 0.0f;
    float wowStep = 0.0f;
    float flutterStep = 0.0f;
    float lowCutG = 0.0f;
    float toneG = 0.0f;
    float toHalle = 0.0f;
    float fbLL = 0.0f, fbLR = 0.0f, fbRL = 0.0f, fbRR = 0.0f;
};

KV_WIDE_DISPATCH
void Echo::process(const float* sendLeft, const float* sendRight, float* returnLeft, float* returnRight,
                   float* halleLeft, float* halleRight, int n, const Snapshot& s, double tempo) noexcept
{
    if (n <= 0)
        return;
    const int64_t blockStart = grid.advance(n);
    if (isIdle() && WakeGrid::firstAbove(sendLeft, sendRight, n, kSilentInput) == n)
    {
        asleep.keepCellBefore(sendLeft, sendRight, blockStart, n);
        return;
    }

    const float r = sampleRate;
    static_assert(std::size(kRoutings) == std::size(choice::kEchoModes), "a routing for every mode");
    const int mode = choiceIndex(s, param::echMode, kRoutings);
    const bool dub = mode == Dub;
    Settings set;
    const int division = choiceIndex(s, param::echDiv, choice::kEchoDivBeats);
    set.target = std::clamp(static_cast<double>(r) * choice::kEchoDivBeats[division] * 60.0
                                / std::max(std::isfinite(tempo) ? tempo : 120.0, kSlowestTempo),
                            static_cast<double>(kShortestDelay), static_cast<double>(longest));
    set.glide = smoothingStep(kGlideSeconds, r);
    set.rightExtra = dub ? kDubRightSeconds * r : 0.0;
    set.route = &kRoutings[mode];
    const float drive = value(s, param::echDrive) + (dub ? kDubDrive : 0.0f);
    set.drive = drive > kDriveOn;
    set.driveGain = 1.0f + 3.0f * drive;
    set.driveOut = kDriveMakeUp / set.driveGain;
    const float wow = value(s, param::echWow) * (dub ? 1.0f + kDubWowBoost : 1.0f);
    set.wowDepth = kWowSeconds * r * wow;
    set.flutterDepth = kFlutterSeconds * r * wow;
    set.wowStep = kTwoPi * kWowHz / r;
    set.flutterStep = kTwoPi * kFlutterHz / r;
    set.lowCutG = onePoleGain(value(s, param::echLowcut), r);
    set.toneG = onePoleGain(value(s, param::echTone) * (dub ? 1.0f - kDubDarker : 1.0f), r);
    set.toHalle = value(s, param::echTohalle);
    const float feedback = kFeedbackScale * value(s, param::echFb);
    set.fbLL = feedback * set.route->fbL[0];
    set.fbLR = feedback * set.route->fbL[1];
    set.fbRL = feedback * set.route->fbR[0];
    set.fbRR = feedback * set.route->fbR[1];
    if (smoothedDelay < 0.0)
        smoothedDelay = set.target;

    // The wow and flutter start on the echo's grid when it wakes.
    runInCells(
        blockStart, sendLeft, sendRight, n, kSilentInput, kSilentOutput, quiet, asleep,
        [this] { return isIdle(); },
        [&](const float* left, const float* right, int m) {
            alignas(16) std::array<float, WakeGrid::kCell> unheard {};
            float* u = unheard.data();
            render(set, left, right, u, u, u, u, m);
        },
        [&](int k, int m) {
            return render(set, sendLeft + k, sendRight + k, returnLeft + k, returnRight + k, halleLeft + k,
                          halleRight + k, m);
        },
        [this] {
            reach = cellReach;
            cellReach = 0;
        });
}

float Echo::render(const Settings& set, const float* sendLeft, const float* sendRight, float* returnLeft,
                   float* returnRight, float* halleLeft, float* halleRight, int n) noexcept
{
    return set.drive ? renderWith<true>(set, sendLeft, sendRight, returnLeft, returnRight, halleLeft, halleRight, n)
                     : renderWith<false>(set, sendLeft, sendRight, returnLeft, returnRight, halleLeft, halleRight, n);
}

template <bool Drive>
float Echo::renderWith(const Settings& set, const float* sendLeft, const float* sendRight, float* returnLeft,
                       float* returnRight, float* halleLeft, float* halleRight, int n) noexcept
{
    using lanes::D4;
    using lanes::F4;
    const Routing& route = *set.route;
    const double target = set.target;
    const double glide = set.glide;
    const float driveGain = set.driveGain;
    const float driveOut = set.driveOut;
    const float wowDepth = set.wowDepth;
    const float flutterDepth = set.flutterDepth;
    const float wowStep = set.wowStep;
    const float flutterStep = set.flutterStep;
    const double rightExtra = set.rightExtra;
    const bool sameSides = rightExtra == 0.0;
    const float toHalle = set.toHalle;
    const float fbLL = set.fbLL;
    const float fbLR = set.fbLR;
    const float fbRL = set.fbRL;
    const float fbRR = set.fbRR;

    const auto lineSize = static_cast<double>(size);
    float* tapeL = left.data();
    float* tapeR = right.data();
    double d = smoothedDelay;
    float wowAt = wowPhase;
    float flutterAt = flutterPhase;
    int w = writeIndex;
    F4 loudest = lanes::splat(0.0f);
    // The filters' states, left and right in lanes 0 and 1 and again in 2 and 3.
    F4 cutState { lowCut[0].s, lowCut[1].s, lowCut[0].s, lowCut[1].s };
    F4 toneState { tone[0].s, tone[1].s, tone[0].s, tone[1].s };
    const F4 cutGains = lanes::splat(set.lowCutG);
    const F4 toneGains = lanes::splat(set.toneG);

    // A span's reads lie more than its length behind the write head: the
    // delay, at least 16 samples, only moves from d towards the target, and a
    // read at delay mod reaches 2 samples ahead of mod. So a span can read,
    // filter, drive and write its samples in passes, each over the whole span,
    // with the operations of a sample in the order of one at a time: the
    // recurrences and the long chains of each sample (the sines, the tape
    // reads, the drive's table, the limit's root and division) then overlap
    // from sample to sample. Spans are whole groups of four.
    constexpr int kMostSpan = WakeGrid::kCell;
    const int span = std::clamp((static_cast<int>(std::min(d, target)) - 4) & ~3, lanes::kWidth, kMostSpan);
    alignas(32) double delays[kMostSpan];
    alignas(32) float wowPhases[kMostSpan], flutterPhases[kMostSpan];
    alignas(32) int wholeL[kMostSpan], wholeR[kMostSpan];
    alignas(32) float fractionL[kMostSpan], fractionR[kMostSpan];
    alignas(32) float readL[kMostSpan], readR[kMostSpan], wetL[kMostSpan], wetR[kMostSpan];

    for (int s = 0; s < n; s += span)
    {
        const int length = std::min(span, n - s);
        // The lanes of a last, partial group: never read, and zero in the
        // output's level.
        const int padded = (length + 3) & ~3;
        std::fill(delays + length, delays + padded, 0.0);
        std::fill(wowPhases + length, wowPhases + padded, 0.0f);
        std::fill(flutterPhases + length, flutterPhases + padded, 0.0f);

        // The glide and the two phases are recurrences. A glide whose next
        // step leaves it where it is stays there (its target and step are
        // fixed for the run), as it does once settled; the phases, two chains
        // that do not wait for each other, share a loop.
        if (d + (target - d) * glide == d)
            std::fill(delays, delays + length, d);
        else
            for (int j = 0; j < length; ++j)
            {
                d += (target - d) * glide;
                delays[j] = d;
            }
        for (int j = 0; j < length; ++j)
        {
            wowAt += wowStep;
            if (wowAt > kTwoPi)
                wowAt -= kTwoPi;
            wowPhases[j] = wowAt;
            flutterAt += flutterStep;
            if (flutterAt > kTwoPi)
                flutterAt -= kTwoPi;
            flutterPhases[j] = flutterAt;
        }

        // Read positions, the four samples of a group in lanes (those past m
        // are not read): the modulation only ever lengthens the delay. A pass
        // of their own, so that the sines' long chains overlap from group to
        // group rather than each waiting for the reads before it.
        for (int g = 0; g < length; g += lanes::kWidth)
        {
            const F4 wowSine = sinOfPhases(lanes::load(wowPhases + g));
            const F4 flutterSine = sinOfPhases(lanes::load(flutterPhases + g));
            D4 delay;
            std::memcpy(&delay, delays + g, sizeof delay);
            const D4 mod = delay + __builtin_convertvector(wowDepth * (wowSine + 1.0f), D4)
                           + __builtin_convertvector(flutterDepth * (flutterSine + 1.0f), D4);
            const D4 at = __builtin_convertvector((w + s + g + lanes::I4 { 0, 1, 2, 3 }) & mask, D4);
            const D4 pL = wrapBelowZero(at - mod, lineSize);
            const lanes::I4 startL = __builtin_convertvector(pL, lanes::I4);
            lanes::store(wholeL + g, startL);
            lanes::store(fractionL + g, __builtin_convertvector(pL - __builtin_convertvector(startL, D4), F4));
            if (! sameSides)
            {
                const D4 pR = wrapBelowZero(at - (mod + rightExtra), lineSize);
                const lanes::I4 startR = __builtin_convertvector(pR, lanes::I4);
                lanes::store(wholeR + g, startR);
                lanes::store(fractionR + g, __builtin_convertvector(pR - __builtin_convertvector(startR, D4), F4));
            }
        }
        // mod + 0.0 is mod: without the DUB offset the right reads where the left does.
        const int* rightWhole = sameSides ? wholeL : wholeR;
        const float* rightFraction = sameSides ? fractionL : fractionR;
        for (int g = 0; g < length; g += lanes::kWidth)
        {
            const int m = std::min(lanes::kWidth, length - g);
            lanes::store(readL + g, cubicReads(tapeL, mask, wholeL + g, lanes::load(fractionL + g), m));
            lanes::store(readR + g, cubicReads(tapeR, mask, rightWhole + g, lanes::load(rightFraction + g), m));
        }

        // The repeats' filters a sample at a time, both channels together.
        for (int g = 0; g < length; g += lanes::kWidth)
        {
            const int m = std::min(lanes::kWidth, length - g);
            const F4 yL = lanes::load(readL + g);
            const F4 yR = lanes::load(readR + g);
            F4 fL, fR;
            if (m == lanes::kWidth)
            {
                const F4 y0 = filterPair(__builtin_shufflevector(yL, yR, 0, 4, 0, 4), cutState, toneState, cutGains,
                                         toneGains);
                const F4 y1 = filterPair(__builtin_shufflevector(yL, yR, 1, 5, 1, 5), cutState, toneState, cutGains,
                                         toneGains);
                const F4 y2 = filterPair(__builtin_shufflevector(yL, yR, 2, 6, 2, 6), cutState, toneState, cutGains,
                                         toneGains);
                const F4 y3 = filterPair(__builtin_shufflevector(yL, yR, 3, 7, 3, 7), cutState, toneState, cutGains,
                                         toneGains);
                const F4 first = __builtin_shufflevector(y0, y1, 0, 1, 4, 5);
                const F4 second = __builtin_shufflevector(y2, y3, 0, 1, 4, 5);
                fL = __builtin_shufflevector(first, second, 0, 2, 4, 6);
                fR = __builtin_shufflevector(first, second, 1, 3, 5, 7);
            }
            else
            {
                fL = fR = lanes::splat(0.0f);
                for (int j = 0; j < m; ++j)
                {
                    const F4 y = filterPair(F4 { yL[j], yR[j], yL[j], yR[j] }, cutState, toneState, cutGains,
                                            toneGains);
                    fL[j] = y[0];
                    fR[j] = y[1];
                }
            }
            lanes::store(wetL + g, fL);
            lanes::store(wetR + g, fR);
        }
        // The drive takes its groups of four where the span's groups are.
        if constexpr (Drive)
        {
            saturation[0].processRun(wetL, length, driveGain, driveOut);
            saturation[1].processRun(wetR, length, driveGain, driveOut);
        }

        // The tape: what the span writes, and what it hands on.
        for (int g = 0; g < length; g += lanes::kWidth)
        {
            const int m = std::min(lanes::kWidth, length - g);
            const int k = s + g;
            const F4 yL = lanes::load(readL + g);
            const F4 yR = lanes::load(readR + g);
            const F4 fL = lanes::load(wetL + g);
            const F4 fR = lanes::load(wetR + g);
            const F4 inL = lanes::loadSome(sendLeft + k, m);
            const F4 inR = lanes::loadSome(sendRight + k, m);
            lanes::storeRing(tapeL, mask, w + k,
                             tapeLimit(route.inL[0] * inL + route.inR[0] * inR + fbLL * fL + fbRL * fR), m);
            lanes::storeRing(tapeR, mask, w + k,
                             tapeLimit(route.inL[1] * inL + route.inR[1] * inR + fbLR * fL + fbRR * fR), m);

            lanes::storeSome(returnLeft + k, lanes::loadSome(returnLeft + k, m) + yL, m);
            lanes::storeSome(returnRight + k, lanes::loadSome(returnRight + k, m) + yR, m);
            lanes::storeSome(halleLeft + k, lanes::loadSome(halleLeft + k, m) + yL * toHalle, m);
            lanes::storeSome(halleRight + k, lanes::loadSome(halleRight + k, m) + yR * toHalle, m);
            // The lanes past m read as zero.
            const F4 level = lanes::absOf(yL) + lanes::absOf(yR);
            loudest = lanes::select(level > loudest, level, loudest);
        }
    }
    w = (w + n) & mask;
    lowCut[0].s = cutState[0];
    lowCut[1].s = cutState[1];
    tone[0].s = toneState[0];
    tone[1].s = toneState[1];

    // The delay moves monotonically within a run, so its larger end bounds it.
    const double longestRead = std::max(smoothedDelay, d) + 2.0 * static_cast<double>(wowDepth + flutterDepth)
                               + rightExtra + 2.0;
    cellReach = std::max(cellReach, static_cast<int>(std::ceil(longestRead)));
    smoothedDelay = d;
    wowPhase = wowAt;
    flutterPhase = flutterAt;
    writeIndex = w;
    return std::max(std::max(loudest[0], loudest[1]), std::max(loudest[2], loudest[3]));
}
} // namespace kv::dsp
