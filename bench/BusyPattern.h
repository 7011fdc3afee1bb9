/*
 * Builds one pattern in a local copy, track by track, and hands it to the bank whole at the end.
 * Nothing is random here: where steps come from a loop, their values follow from the step index,
 * so repeated calls lay down the same pattern. Only a handful of snapshot values are overwritten,
 * so the caller passes a snapshot that is already filled in.
 */
#pragma once

#include "dsp/EngineShared.h"
#include "model/pattern/Pattern.h"

// A dense pattern that exercises every scheduling rule on every track: rates,
// swing, nudges, ratchets, conditions, chance, a Euclidean fill, slides and
// chords. Shared by the engine tests, the benchmarks and the render tool.

namespace kv::busy
{
// Arguments are positional, so a call that needs a late one spells out those before it: a nudge of
// -4 is step(110, 2, 0, 1, -4).
inline Step step(int velocity, int pitch = 0, int cond = 0, int ratchet = 1, int nudge = 0, int gate = 3,
                 bool slide = false)
{
    Step s;
    s.on = true;
    s.velocity = velocity;
    s.pitch = pitch;
    s.cond = cond;
    s.ratchet = ratchet;
    s.nudge = nudge;
    s.gate = gate;
    s.slide = slide;
    return s;
}

inline void fillPattern(PatternBank& bank, Snapshot& snapshot, int pattern = 0)
{
    PatternData p;
    auto put = [&](int track, int index, const Step& s) { p.tracks[static_cast<size_t>(track)].steps[static_cast<size_t>(index)] = s.pack(); };
    auto layout = [&](int track, int length, int rate)
    {
        p.tracks[static_cast<size_t>(track)].length = length;
        p.tracks[static_cast<size_t>(track)].rate = rate;
    };

    layout(kTrackKick, 16, 2);
    for (const int i : { 0, 4, 8, 12 })
        put(kTrackKick, i, step(120, 0, 0, 1, i == 8 ? 6 : 0));
    put(kTrackKick, 14, step(90, -3, 6, 2));

    layout(kTrackClap, 16, 2);
    put(kTrackClap, 4, step(110, 0, 6));
    put(kTrackClap, 12, step(110, 2, 0, 1, -4));
    put(kTrackClap, 15, step(70, 0, 3, 3));

    // Velocities spread over 40 to 119: step 3 gets 40 + 111 % 80 = 71. Steps 3, 10, 17, 24 and 31
    // carry condition 1; steps 5, 16 and 27 ratchet four times.
    layout(kTrackHat, 32, 0);
    for (int i = 0; i < 32; ++i)
        put(kTrackHat, i, step(40 + (i * 37) % 80, 0, i % 7 == 3 ? 1 : 0, i % 11 == 5 ? 4 : 1));

    layout(kTrackOpen, 16, 2);
    for (const int i : { 2, 6, 10, 14 })
        put(kTrackOpen, i, step(95, 0, i == 10 ? 19 : 0, 1, -12));

    layout(kTrackPerc, 12, 1);
    put(kTrackPerc, 3, step(80, 5));

    layout(kTrackBass, 16, 2);
    const int bassPitches[] = { 0, 0, 12, 3, 0, 7, 10, 0, 0, 5, 12, 3, -12, 0, 7, 6 };
    for (int i = 0; i < 16; ++i)
        if (i % 4 != 1)
            put(kTrackBass, i, step(100 + i, bassPitches[i], i == 9 ? 3 : 0, i == 6 ? 3 : 1, 0, 3 + i % 5, i % 5 == 2));

    layout(kTrackStab, 16, 4);
    for (const int i : { 0, 3, 6, 11 })
        put(kTrackStab, i, step(100, i == 6 ? 5 : 0, 0, i == 11 ? 2 : 1, 0, 10));

    // Eight steps, three apart, with pitches from -12 to 9: step 9 gets 45 % 24 - 12 = 9 and is
    // the one that slides.
    layout(kTrackSignal, 24, 1);
    for (int i = 0; i < 24; i += 3)
        put(kTrackSignal, i, step(90, (i * 5) % 24 - 12, i % 2 == 0 ? 3 : 0, 1, 0, 2, i == 9));

    bank.setPattern(pattern, p);

    snapshot.values[param::track(kTrackClap, param::chance)] = 0.7f;
    snapshot.values[param::track(kTrackHat, param::chance)] = 0.8f;
    snapshot.values[param::track(kTrackPerc, param::pulses)] = 5.0f;
    snapshot.values[param::track(kTrackPerc, param::rotate)] = 2.0f;
    snapshot.values[param::track(kTrackPerc, param::accents)] = 2.0f;
    snapshot.values[param::track(kTrackPerc, param::chance)] = 0.6f;
    snapshot.values[param::grvSwing] = 0.6f;
}
} // namespace kv::busy
