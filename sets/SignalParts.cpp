/*
 * Draws two lines for a style, a and b, and builds the part set from them: b fills one slot, and
 * the rest hold a or variants derived from it. The random lines decide step by step whether a note
 * falls and then draw its details, while Electro and Detroit take a from a fixed figure with small
 * variations. All draws advance the same rand, so adding, removing or moving one changes whatever
 * is drawn after it.
 */
#include "sets/FactoryParts.h"

// The signal lines of a factory set: random sequences of short notes with
// play conditions, ratchets and slides; fixed figures in Electro and Detroit.

namespace kv::factory
{
namespace
{
using S = Style;

constexpr int kGateQuarter = 1;
constexpr int kGateHalf = 3;

TrackData signalLine(Rand& rand, int length, float density)
{
    // 0 and 12 stand in the pool twice, which gives them double the weight of the other pitches.
    static constexpr int pool[10] = { 0, 0, 3, 7, 10, 12, 12, 15, 5, 19 };

    TrackData part;
    part.length = length;
    for (int i = 0; i < std::min(length, kMaxSteps); ++i)
    {
        if (!rand.chance(density))
            continue;
        Step step;
        step.on = true;
        // The second chance is drawn only when the first fails: 15% p50, 0.85 * 0.1 = 8.5%
        // oneOfTwo, and the remaining 76.5% always.
        step.cond = rand.chance(0.15f) ? cond::p50 : rand.chance(0.1f) ? cond::oneOfTwo : cond::always;
        step.velocity = 76 + rand.nextInt(45);
        step.pitch = rand.pick(pool);
        step.gate = rand.pick({ 1, 2, 3 });
        step.slide = rand.chance(0.1f);
        step.ratchet = rand.chance(0.08f) ? 2 : 1;
        put(part, i, step);
    }
    // A line that drew no note at all still says something.
    if (!hasNotes(part))
        put(part, 0, note(100, 0, kGateHalf));
    return part;
}

// Up and back through a minor seventh chord, the second half an octave up.
TrackData detroitArp(Rand& rand)
{
    static constexpr int up[4] = { 0, 3, 7, 12 };
    TrackData part;
    for (int i = 0; i < 16; ++i)
    {
        // Even steps always sound and use no draw; odd ones are added with a chance of 0.3.
        if (i % 2 != 0 && !rand.chance(0.3f))
            continue;
        // i / 2 gives an odd step the pitch of the even step before it. Step 10, for example: 10 /
        // 2 = 5, 5 % 4 = 1, so up[1] = 3, plus 12 for the second half = 15, at velocity 86.
        put(part, i, note(i % 4 == 0 ? 110 : 86, up[(i / 2) % 4] + (i >= 8 ? 12 : 0), kGateQuarter));
    }
    return part;
}

TrackData electroFigure(Rand& rand)
{
    TrackData part;
    const int high = rand.pick({ 6, 7 });
    put(part, high, note(104, 12, kGateQuarter));
    const int low = rand.pick({ 14, 15 });
    Step answer = note(96, 0, kGateQuarter);
    answer.cond = cond::twoOfTwo;
    put(part, low, answer);
    return part;
}

// Makes the p50 notes of a certain and leaves other conditions, such as oneOfTwo, alone. It runs
// to kMaxSteps, so steps past the part's length are converted too.
TrackData withoutHalfChances(const TrackData& a)
{
    TrackData part = a;
    for (int i = 0; i < kMaxSteps; ++i)
    {
        Step step = Step::fromWord(a.steps[static_cast<size_t>(i)]);
        if (step.on && step.cond == cond::p50)
        {
            step.cond = cond::always;
            put(part, i, step);
        }
    }
    return part;
}
} // namespace

PartSet signalParts(Style style, Rand& rand)
{
    TrackData a, b;
    switch (style)
    {
        case S::Hypnotic:
        {
            // Length and density are drawn in statements of their own because C++ does not fix the
            // order in which call arguments are evaluated; drawn inside the call, they could swap
            // between compilers.
            const int length = rand.pick({ 12, 14, 20, 24 });
            const float density = rand.range(0.4f, 0.6f);
            a = signalLine(rand, length, density);
            b = signalLine(rand, a.length, 0.5f);
            break;
        }
        case S::PeakTime:
        case S::Industrial:
        case S::Acid:
        {
            const int length = rand.pick({ 16, 32, 12 });
            const float density = rand.range(0.35f, 0.55f);
            a = signalLine(rand, length, density);
            b = signalLine(rand, 16, 0.45f);
            break;
        }
        case S::Dub:
            // 32 steps at 0.14 average about 4.5 notes.
            a = signalLine(rand, 32, 0.14f);
            b = a;
            break;
        case S::Minimal:
        {
            const int length = rand.pick({ 12, 16 });
            a = signalLine(rand, length, 0.28f);
            b = signalLine(rand, 16, 0.3f);
            break;
        }
        case S::Electro:
            a = electroFigure(rand);
            b = signalLine(rand, 16, 0.35f);
            break;
        case S::Detroit:
            a = detroitArp(rand);
            b = signalLine(rand, 16, 0.5f);
            break;
    }

    PartSet parts;
    parts.slot(1) = a;
    parts.slot(2) = b;
    parts.slot(3) = everyOtherNote(a);
    // Equal to slot 1 when a holds no p50 note.
    parts.slot(4) = withoutHalfChances(a);
    parts.slot(5) = a;
    return parts;
}
} // namespace kv::factory
