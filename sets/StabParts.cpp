/*
 * Builds two stab parts per style, first and second, and spreads them over the slots, with one
 * slot reduced to the opening note of first. Chord positions come from small tables or fixed
 * figures, and rand chooses among them and varies pitches and velocities. In the two-bar figures
 * the first bar stays on pitch 0 and the second moves to a drawn interval. The draws share one
 * rand, so their order is part of the result: inserting one alters the parts drawn after it.
 */
#include "sets/FactoryParts.h"

// The stab parts of a factory set: sparse chord hits over one or two bars,
// with an answering note in the second bar.

namespace kv::factory
{
namespace
{
using S = Style;

constexpr int kGateQuarter = 1;
constexpr int kGateThreeEighths = 2;
constexpr int kGateHalf = 3;
constexpr int kGateFour = 12;
constexpr int kGateEight = 14;

constexpr int kTwoBars = 32;
constexpr int kBar = 16;

// note() takes no condition, so it is set here, on a by-value copy, before the step is written.
void putCond(TrackData& part, int step, Step value, int condition)
{
    value.cond = condition;
    put(part, step, value);
}

// Two bars of chords, the second transposed by the answer interval `a`.
TrackData twoBarFigure(Rand& rand, int a)
{
    // Positions within one bar; both stay below 16, so adding kBar keeps them inside the 32 steps.
    static constexpr int pairs[6][2] = { { 3, 11 }, { 2, 7 }, { 6, 14 }, { 3, 10 }, { 0, 10 }, { 7, 14 } };

    TrackData part;
    part.length = kTwoBars;
    switch (rand.nextInt(5))
    {
        case 0:
        {
            const int p = rand.pick({ 0, 2, 3, 6, 7, 10, 11, 14 });
            put(part, p, note(104, 0, kGateThreeEighths));
            put(part, p + kBar, note(104, a, kGateThreeEighths));
            break;
        }
        case 1:
        {
            // Binds to a row of the static table without copying it. The pair { 3, 11 } becomes
            // steps 3, 11, 19 and 27, the first two on pitch 0 and the last two on a.
            const int(&pair)[2] = rand.pick(pairs);
            const int steps[4] = { pair[0], pair[1], pair[0] + kBar, pair[1] + kBar };
            for (int i = 0; i < 4; ++i)
                put(part, steps[i], note(92 + rand.nextInt(15), i < 2 ? 0 : a, kGateThreeEighths));
            break;
        }
        case 2:
            put(part, 0, note(106, 0, kGateQuarter));
            // Every third step, running across the bar line: 15 is still on pitch 0, 18 and 21 are
            // on a. Velocities of 78..96 stay below the 106 of the opening hit.
            for (int step : { 3, 6, 9, 12, 15, 18, 21 })
                put(part, step, note(78 + rand.nextInt(19), step < kBar ? 0 : a, kGateQuarter));
            break;
        case 3:
            put(part, 0, note(104, 0, kGateThreeEighths));
            put(part, 3, note(90, 0, kGateThreeEighths));
            // With a at 0 the answer would only repeat the pitch of the first bar, so 5 stands in.
            put(part, 22, note(98, a == 0 ? 5 : a, kGateThreeEighths));
            break;
        default:
        {
            const int p = rand.pick({ 3, 6, 11 });
            put(part, p, note(100, 0, kGateThreeEighths));
            put(part, p + kBar, note(100, a, kGateThreeEighths));
            // Step 30 is free here, since p + kBar reaches 27 at most.
            putCond(part, 30, note(76, a, kGateQuarter), cond::p50);
            break;
        }
    }
    return part;
}

// Eight off-beat chords over two bars, the second bar on the interval a2.
TrackData detroitOffbeats(Rand& rand, int a2)
{
    TrackData part;
    part.length = kTwoBars;
    for (int step : { 2, 6, 10, 14, 18, 22, 26, 30 })
        put(part, step, note(80 + rand.nextInt(21), step < kBar ? 0 : a2, kGateHalf));
    return part;
}

// Figures 0 to 2 are fixed and draw nothing; figure 3 draws a velocity for each of its chords. In
// the fixed ones the second bar opens on a2 and closes on b.
TrackData detroitFigure(Rand& rand, int figure, int a2, int b)
{
    if (figure == 3)
        return detroitOffbeats(rand, a2);

    TrackData part;
    part.length = kTwoBars;
    switch (figure)
    {
        case 0:
            put(part, 0, note(96, 0, kGateEight));
            putCond(part, 8, note(84, 0, kGateFour), cond::twoOfTwo);
            put(part, 16, note(96, a2, kGateEight));
            put(part, 26, note(88, b, kGateFour));
            break;
        case 1:
            put(part, 0, note(96, 0, kGateFour));
            put(part, 14, note(90, 0, kGateFour));
            put(part, 16, note(96, a2, kGateFour));
            put(part, 30, note(90, b, kGateFour));
            break;
        default:
            put(part, 0, note(98, 0, kGateFour));
            put(part, 6, note(86, 0, kGateHalf));
            put(part, 12, note(90, 0, kGateHalf));
            put(part, 16, note(98, a2, kGateFour));
            put(part, 22, note(86, a2, kGateHalf));
            put(part, 28, note(90, b, kGateHalf));
            break;
    }
    return part;
}

// Copies the earliest played note of a whole, with its velocity, gate and condition. If no step
// within playedSteps(a) is on, the part stays as emptyLike made it.
TrackData firstNote(const TrackData& a)
{
    TrackData part = emptyLike(a);
    for (int i = 0; i < playedSteps(a); ++i)
        if (isOn(a, i))
        {
            put(part, i, Step::fromWord(a.steps[static_cast<size_t>(i)]));
            break;
        }
    return part;
}
} // namespace

PartSet stabParts(Style style, Rand& rand)
{
    static constexpr int dubPos[6][4] = { { 3, 11, 19, 27 }, { 2, 10, 18, 26 }, { 3, 10, 19, 26 },
                                          { 6, 14, 22, 30 }, { 3, 14, 19, 30 }, { 2, 7, 18, 23 } };
    // -1 ends a row, so it may only stand after the real positions: { 2, 10, -1, -1 } gives two
    // chords.
    static constexpr int shortPos[6][4] = { { 0, 3, 6, -1 }, { 0, 3, 6, 10 }, { 2, 10, -1, -1 },
                                            { 0, 6, 12, -1 }, { 3, 11, -1, -1 }, { 0, 7, 10, -1 } };

    // Drawn for every style, although only the twoBarFigure branch uses it; moving it there would
    // shift the draws of the other styles. 0 is two of the six entries, so a third of the picks
    // keep both bars on one pitch.
    const int a = rand.pick({ 0, 0, -2, 3, 5, -5 });
    TrackData first, second;

    switch (style)
    {
        case S::PeakTime:
        case S::Hypnotic:
        case S::Industrial:
        case S::Minimal:
        {
            first = twoBarFigure(rand, a);
            second = first;
            const int n = rand.pick({ 5, 7, -5 });
            // The extra note must not replace a chord. The figures that use step 22 (p = 6, the
            // pair { 6, 14 } and case 3) all leave 27 free, so one of the two places is always
            // open.
            if (isOn(first, 22))
                put(second, 27, note(84, n, kGateQuarter));
            else
                put(second, 22, note(88, n, kGateQuarter));
            break;
        }
        case S::Acid:
        case S::Electro:
        {
            // The range expression is evaluated once, so a single row is drawn for the whole loop.
            for (int step : rand.pick(shortPos))
            {
                if (step < 0)
                    break;
                put(first, step, note(92 + rand.nextInt(13), 0, kGateThreeEighths));
            }
            if (!isOn(first, 14))
            {
                const int pitch = rand.pick({ 3, -2, 5 });
                putCond(first, 14, note(88, pitch, kGateThreeEighths), cond::twoOfTwo);
            }
            // The second part is fixed in these styles and uses no draws.
            for (int step : { 2, 10 })
                put(second, step, note(96, 0, kGateThreeEighths));
            break;
        }
        case S::Dub:
        {
            first.length = kTwoBars;
            const int(&row)[4] = rand.pick(dubPos);
            const int b = rand.pick({ 0, -2, 5, 3 });
            // Each row of dubPos holds two positions per bar, so i < 2 means the first bar. In {
            // 3, 14, 19, 30 } steps 3 and 14 get pitch 0, and 19 and 30 get b.
            for (int i = 0; i < 4; ++i)
                put(first, row[i], note(88 + rand.nextInt(21), i < 2 ? 0 : b, kGateHalf));
            // Ghost notes where the row leaves room.
            second = first;
            // Rows that already use 14 and 30, such as { 6, 14, 22, 30 }, get no ghost notes, and
            // second then equals first.
            if (!isOn(first, 14))
                putCond(second, 14, note(70, 0, kGateQuarter), cond::twoOfTwo);
            if (!isOn(first, 30))
                putCond(second, 30, note(70, b, kGateQuarter), cond::p50);
            break;
        }
        case S::Detroit:
        {
            // The answer interval drawn above is not used in this style.
            const int a2 = rand.pick({ -2, 5, 3, 7 });
            const int b = rand.pick({ 0, -4, 2 });
            const int figure = rand.nextInt(4);
            first = detroitFigure(rand, figure, a2, b);
            // When figure is 3 both parts have the same steps and pitches and differ only in their
            // velocities, which are drawn anew.
            second = detroitOffbeats(rand, a2);
            break;
        }
    }

    PartSet parts;
    parts.slot(1) = first;
    parts.slot(2) = second;
    // Only the first chord of the figure is left, for the sparsest of the slots.
    parts.slot(3) = firstNote(first);
    parts.slot(4) = second;
    parts.slot(5) = first;
    return parts;
}
} // namespace kv::factory
