/*
 * Builds the bass track's five slots for one style from a random source shared with the other
 * parts. bassParts first draws the five values of Common, then lets the style's case make a main
 * line and a second version of it, and finally spreads those two over the slots. rollingLine and
 * offbeatLine work from Common and draw nothing themselves, while the line functions that take a
 * Rand move the source on. The order of the drawing statements is therefore part of the result:
 * moving one changes the notes after it.
 */
#include "sets/FactoryParts.h"

// The bass lines of a factory set, one figure per style. bassParts continues
// the random source from the drum parts and leaves it to the stab parts.

namespace kv::factory
{
namespace
{
using S = Style;

// Gate lengths used here, as kGateNames indices.
constexpr int kGateQuarter = 1;   // "1/4"
constexpr int kGateThreeEighths = 2;
constexpr int kGateHalf = 3;
constexpr int kGateFiveEighths = 4;
constexpr int kGateThreeQuarters = 5;
constexpr int kGateFour = 12;
constexpr int kGateEight = 14;

constexpr int kDubLength = 32;

// Draws every style makes before its own figure, so the figures of all styles
// start from the same number of draws.
struct Common
{
    // Points into a static table inside bassParts, so it outlives the pick. It is null until
    // bassParts sets it, and rollingLine reads it unchecked.
    const int* shape = nullptr; // three sixteenth positions within a beat; -1 matches none
    bool octave = false;
    bool shortNotes = false;
    // Drawn from 0, 0, 1, 2, so the full sixteenth line, mode 0, holds two of the four places.
    int ebmMode = 0;
    // Up to five steps of a two-bar line; -1 ends a shorter row.
    const int* dubRow = nullptr;
};

Step slideNote(int velocity, int pitch, int gate, bool slide)
{
    Step step = note(velocity, pitch, gate);
    step.slide = slide;
    return step;
}

// Repeats the shape in all four beats and leaves step 0 of each beat empty. Shape { 1, 3, -1 }
// gives steps 1, 3, 5, 7, 9, 11, 13 and 15. The turn shifts the notes from step 13 on, and the
// octave lifts steps 7 and 15, so a turn of 3 with the octave puts step 15 at 3 + 12 = 15.
TrackData rollingLine(const Common& common, int turn)
{
    TrackData part;
    for (int j = 0; j < 16; ++j)
    {
        const int d = j % 4;
        if (d == 0 || (common.shape[0] != d && common.shape[1] != d && common.shape[2] != d))
            continue;
        const int pitch = (j >= 13 ? turn : 0) + (common.octave && j % 8 == 7 ? 12 : 0);
        put(part, j, note(d == 1 ? 104 : 86, pitch, kGateHalf));
    }
    return part;
}

// Plays the third sixteenth of each beat. With short notes the gate shrinks and a softer root
// follows one step later; with up set, the second and fourth off-beats rise an octave.
TrackData offbeatLine(const Common& common, bool up)
{
    TrackData part;
    const int gate = common.shortNotes ? kGateQuarter : kGateFiveEighths;
    for (int j : { 2, 6, 10, 14 })
        put(part, j, note(100, up && (j == 6 || j == 14) ? 12 : 0, gate));
    if (common.shortNotes)
        for (int j : { 3, 7, 11, 15 })
            put(part, j, note(80, 0, kGateQuarter));
    return part;
}

TrackData acidLine(Rand& rand)
{
    // Repeated entries raise a pitch's share: 0 holds four of the twelve places and 12 holds two.
    static constexpr int pool[12] = { 0, 0, 0, 12, 12, 3, 7, 10, 5, -12, 15, 0 };
    auto velocity = [](bool accent) { return accent ? 124 : 92; };

    TrackData part;
    const bool accent = rand.chance(0.32f);
    const bool slide = rand.chance(0.26f);
    put(part, 0, slideNote(velocity(accent), 0, kGateHalf, slide));
    for (int j = 1; j < 16; ++j)
    {
        if (!rand.chance(0.74f))
            continue;
        // Drawn into named values first, because C++ leaves the order in which function arguments
        // are evaluated open. A resting step costs one draw call, a sounding one four.
        const bool a = rand.chance(0.32f);
        const int pitch = rand.pick(pool);
        const bool s = rand.chance(0.26f);
        put(part, j, slideNote(velocity(a), pitch, kGateHalf, s));
    }
    return part;
}

TrackData ebmLine(Rand& rand, int mode)
{
    static constexpr int ebmSeqs[6][16] = {
        { 0, 0, 12, 0, 0, 0, 12, 0, 0, 0, 12, 0, 0, 12, 0, 12 },
        { 0, 12, 0, 12, 0, 12, 0, 12, 3, 15, 3, 15, 5, 17, 5, 17 },
        { 0, 0, 0, 12, 0, 0, 10, 0, 0, 0, 0, 12, 0, 7, 10, 12 },
        { 0, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 10, 0, 12, 0 },
        { 0, 3, 0, 5, 0, 3, 0, 7, 0, 3, 0, 5, 0, 10, 0, 12 },
        { 12, 0, 0, 12, 0, 0, 12, 0, 0, 12, 0, 0, 10, 0, 7, 0 },
    };
    // Drawn on every call, so the two lines of a set can use different sequences under the same
    // mode.
    const int(&sequence)[16] = rand.pick(ebmSeqs);

    TrackData part;
    for (int j = 0; j < 16; ++j)
    {
        if ((mode == 1 && j % 4 == 0) || (mode == 2 && j % 2 != 0))
            continue; // mode 1 leaves out the quarters, mode 2 plays eighths only
        // Mode 2 leaves even steps only, so its notes all take velocity 112 and the longer gate.
        put(part, j, note(j % 2 == 0 ? 112 : 88, sequence[j], mode == 2 ? kGateThreeQuarters : kGateThreeEighths));
    }
    return part;
}

TrackData dubLine(Rand& rand, const int* row)
{
    TrackData part;
    part.length = kDubLength;
    const int late = rand.pick({ -2, -4, 3, 5 });
    // The bound of five matters as much as the -1, since the last row of subPos is full and has no
    // end mark.
    for (int i = 0; i < 5 && row[i] >= 0; ++i)
    {
        const int p = row[i];
        // The long notes sit on steps 0, 2, 16 and 18; the second bar's moves
        // to the drawn interval.
        const bool strong = (p & 13) == 0;
        // Masking with 13 ignores the bits worth 2 and 16: 18 & 13 is 0, a long note, while 26 &
        // 13 is 8, a shorter one.
        put(part, p, strong ? note(100, p > 15 ? late : 0, kGateEight) : note(92, 0, kGateFour));
    }
    return part;
}

TrackData detroitLine(Rand& rand)
{
    static constexpr int pos[7][7] = { { 0, 3, 6, 8, 11, 14, -1 }, { 0, 3, 7, 10, 12, 14, -1 },
                                       { 0, 2, 6, 9, 11, 13, 15 }, { 0, 6, 8, 10, 14, -1, -1 },
                                       { 0, 3, 8, 11, 13, -1, -1 }, { 2, 6, 7, 10, 14, 15, -1 },
                                       { 0, 4, 7, 10, 12, 15, -1 } };
    static constexpr int notes[9] = { 0, 0, 3, 5, 7, 10, 12, -2, 7 };

    TrackData part;
    // The row's first step gets a fixed strong root; in one row that is step 2, not the downbeat.
    // Later steps draw velocities from 84 to 104.
    const int(&row)[7] = rand.pick(pos);
    {
        const int gate = rand.pick({ 3, 5, 7 });
        const bool slide = rand.chance(0.12f);
        put(part, row[0], slideNote(108, 0, gate, slide));
    }
    for (int i = 1; i < 7 && row[i] >= 0; ++i)
    {
        const int velocity = 84 + rand.nextInt(21);
        const int pitch = rand.pick(notes);
        const int gate = rand.pick({ 3, 5, 7 });
        const bool slide = rand.chance(0.12f);
        put(part, row[i], slideNote(velocity, pitch, gate, slide));
    }
    return part;
}

TrackData minimalBlips(Rand& rand)
{
    static constexpr int notes[5] = { 0, 0, 7, 12, 3 };
    TrackData part;
    const int count = 3 + rand.nextInt(3);
    for (int i = 0; i < count; ++i)
    {
        // Positions may repeat, and a later blip then replaces the earlier one, so three to five
        // is the most that sounds.
        int position = rand.nextInt(16);
        if (position % 4 == 0)
            position += 3; // a blip never starts a beat
        const int velocity = 90 + rand.nextInt(23);
        const int pitch = rand.pick(notes);
        put(part, position, note(velocity, pitch, kGateQuarter));
    }
    return part;
}

TrackData electroLine(Rand& rand)
{
    static constexpr int notes[8] = { 0, 0, 7, 0, 3, -2, 12, 5 };
    TrackData part;
    put(part, 0, note(112, 0, kGateThreeQuarters));
    // A step that fails its chance draws no pitch, so the number of draws varies with the outcome.
    for (int j : { 3, 6, 10, 12, 14 })
        if (rand.chance(0.8f))
            put(part, j, note(96, rand.pick(notes), kGateThreeQuarters));
    return part;
}

// The first three sixteenths of every half bar; the whole line when that
// leaves nothing.
TrackData thinned(const TrackData& a)
{
    TrackData part = emptyLike(a);
    // Keeps steps 0 to 2 and 8 to 10 of a bar. An off-beat line on 2, 6, 10 and 14 keeps 2 and 10;
    // blips on 3, 7 and 15 leave nothing and come back whole.
    for (int l = 0; l < playedSteps(a); ++l)
        if (l % 8 <= 2 && isOn(a, l))
            put(part, l, Step::fromWord(a.steps[static_cast<size_t>(l)]));
    return hasNotes(part) ? part : a;
}
} // namespace

PartSet bassParts(Style style, Rand& rand)
{
    static constexpr int shapes[4][3] = { { 1, 2, 3 }, { 1, 2, -1 }, { 1, 3, -1 }, { 2, 3, -1 } };
    static constexpr int subPos[5][5] = { { 0, 10, 16, 26, -1 }, { 0, 6, 16, 22, -1 }, { 2, 10, 18, 26, -1 },
                                          { 0, 12, 16, 28, -1 }, { 0, 10, 14, 16, 26 } };

    Common common;
    common.shape = rand.pick(shapes);
    common.octave = rand.chance(0.3f);
    common.shortNotes = rand.chance(0.35f);
    common.ebmMode = rand.pick({ 0, 0, 1, 2 });
    common.dubRow = rand.pick(subPos);

    TrackData a, b;
    switch (style)
    {
        case S::PeakTime:
            if (rand.chance(0.65f))
            {
                a = rollingLine(common, 0);
                b = rollingLine(common, rand.pick({ 3, -2, 5 }));
            }
            else
            {
                a = offbeatLine(common, rand.chance(0.5f));
                b = offbeatLine(common, true);
            }
            break;
        case S::Hypnotic:
            // The second version is a rolling line even when the first is an off-beat one.
            a = rand.chance(0.5f) ? rollingLine(common, 0) : offbeatLine(common, false);
            b = rollingLine(common, rand.pick({ 3, -2 }));
            break;
        case S::Industrial:
            a = ebmLine(rand, common.ebmMode);
            b = ebmLine(rand, common.ebmMode);
            break;
        case S::Acid:
            a = acidLine(rand);
            b = acidLine(rand);
            break;
        case S::Dub:
            a = dubLine(rand, common.dubRow);
            b = dubLine(rand, common.dubRow);
            break;
        case S::Detroit:
            a = detroitLine(rand);
            b = detroitLine(rand);
            break;
        case S::Minimal:
            a = minimalBlips(rand);
            b = minimalBlips(rand);
            break;
        case S::Electro:
            a = electroLine(rand);
            b = electroLine(rand);
            break;
    }

    // Slot 2 carries the second version and slot 3 the thinned one; slots 4 and 5 repeat the main
    // line.
    PartSet parts;
    parts.slot(1) = a;
    parts.slot(2) = b;
    parts.slot(3) = thinned(a);
    parts.slot(4) = a;
    parts.slot(5) = a;
    return parts;
}
} // namespace kv::factory
