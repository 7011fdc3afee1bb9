/*
 * Turns a style and the shared random source into five-slot part sets, one function per drum
 * track. Each function finishes slot 1 from tables and random draws, copies it over the other
 * slots with fillFromFirst, and then alters or replaces some of them as fills and variations.
 * Changes meant for every slot must therefore come before that copy, and changes to one variation
 * after it. hatParts alone takes another track, the open hat, and tests its steps while placing
 * hits. Nothing is kept between calls except the position of the random source.
 */
#include "sets/FactoryParts.h"

// The drum parts of a factory set: kick, clap, open hat, closed hat (placed
// around the open hat) and perc, in the order buildSet calls them. Every
// draw below is part of the result; a change of order changes every later part.

namespace kv::factory
{
namespace
{
using S = Style;

// The sparse styles leave more room; the others are the full styles.
bool isSparse(Style style) noexcept
{
    return style == S::Hypnotic || style == S::Dub || style == S::Minimal;
}

constexpr int kClapRollLength = 32;
} // namespace

// Slot 1 is the steady figure and slot 2 the same figure with one extra hit as a fill; slots 3 to
// 5 stay copies of slot 1. The downbeat is written first, before the Electro path splits off.
PartSet kickParts(Style style, Rand& rand)
{
    // Electro kick figures: entry 0 is the downbeat, -1 ends a row.
    static constexpr int broken[8][5] = { { 0, 6, 10, -1, -1 }, { 0, 3, 10, 13, -1 }, { 0, 7, 10, -1, -1 },
                                          { 0, 6, 9, 14, -1 },  { 0, 10, -1, -1, -1 }, { 0, 3, 6, 10, -1 },
                                          { 0, 7, 11, 14, -1 }, { 0, 6, 8, 11, -1 } };
    // Extra-hit options 0..4 per style (Electro takes its own path).
    static constexpr int w[kNumStyles][5] = { { 4, 3, 2, 1, 1 }, { 5, 3, 1, 1, 0 }, { 2, 3, 3, 0, 3 },
                                              { 4, 2, 3, 1, 0 }, { 6, 2, 0, 1, 0 }, { 3, 2, 1, 4, 0 },
                                              { 3, 1, 1, 4, 0 }, { 0, 0, 0, 0, 0 } };

    PartSet parts;
    TrackData& k = parts.slot(1);
    put(k, 0, hit(120));

    if (style == S::Electro)
    {
        const int(&row)[5] = rand.pick(broken);
        // Starts at 1 because the downbeat is already set. Row { 0, 3, 10, 13, -1 } adds 3, 10 and
        // 13 at velocities from 100 to 108. No row uses step 15, so the fill below replaces
        // nothing.
        for (int e = 1; e <= 3 && row[e] >= 0; ++e)
            put(k, row[e], hit(100 + rand.nextInt(9)));
        parts.fillFromFirst();
        put(parts.slot(2), 15, hit(80, cond::oneOfTwo));
        return parts;
    }

    for (int step : { 4, 8, 12 })
        put(k, step, hit(109 + rand.nextInt(7)));

    // The result is a column of the style's row. Weights 4, 3, 2, 1, 1 add up to 11, so option 0,
    // which adds no hit, has 4 chances in 11.
    switch (rand.weighted(w[styleIndex(style)]))
    {
        case 1: put(k, 15, hit(60 + rand.nextInt(9), cond::twoOfTwo)); break;
        case 2: put(k, 14, hit(74 + rand.nextInt(9), cond::p50)); break;
        case 3:
        {
            // None of these steps is a beat, so the four main kicks stay as they are.
            const int step = rand.pick({ 7, 10, 11, 6 });
            const int velocity = 76 + rand.nextInt(9);
            const int condition = rand.nextFloat() < 0.5f ? cond::always : cond::threeOfFour;
            put(k, step, hit(velocity, condition));
            break;
        }
        case 4:
            put(k, 7, hit(68 + rand.nextInt(9)));
            put(k, 15, hit(72 + rand.nextInt(9)));
            break;
        default: break;
    }

    parts.fillFromFirst();
    TrackData& fill = parts.slot(2);
    // Picks a step that is still empty in slot 1. The chance is drawn only when step 14 is free.
    // With hits on 7 and 15, a lucky draw adds 14 and an unlucky one falls to 11; with 14 taken,
    // the fill goes to 15 without a draw.
    if (!isOn(k, 14) && rand.chance(0.5f))
        put(fill, 14, hit(72, cond::twoOfTwo));
    else if (isOn(k, 15))
        put(fill, 11, hit(66, cond::threeOfFour));
    else
        put(fill, 15, hit(66, cond::p50));
    return parts;
}

// The sparse styles take a scattered figure, the full styles a backbeat on 4 and 12 with an
// optional extra. In both, slot 2 is a fill, slot 3 a single clap, slot 4 a copy of slot 1 and
// slot 5 the roll.
PartSet clapParts(Style style, Rand& rand)
{
    static constexpr int pats[12][4] = { { 3, 11, -1, -1 }, { 6, 14, -1, -1 }, { 3, 10, 14, -1 }, { 7, 15, -1, -1 },
                                         { 2, 7, 13, -1 },  { 5, 11, 14, -1 }, { 3, 6, 11, -1 },  { 3, 11, 13, -1 },
                                         { 1, 9, 14, -1 },  { 6, 10, 15, -1 }, { 4, 12, -1, -1 }, { 3, 7, 10, 14 } };
    // Extra-hit options 0..5 per full style (the sparse styles take their own path).
    static constexpr int w[kNumStyles][6] = { { 4, 3, 2, 2, 1, 0 }, { 0, 0, 0, 0, 0, 0 }, { 4, 2, 2, 3, 0, 1 },
                                              { 4, 2, 3, 2, 1, 0 }, { 0, 0, 0, 0, 0, 0 }, { 2, 2, 2, 1, 4, 1 },
                                              { 0, 0, 0, 0, 0, 0 }, { 2, 1, 1, 1, 0, 5 } };

    PartSet parts;
    TrackData& c = parts.slot(1);

    if (isSparse(style))
    {
        int length = kDefaultPartLength;
        // The test on the style comes first, so Dub and Minimal spend no draw on the length.
        if (style == S::Hypnotic && rand.chance(0.25f))
            length = rand.pick({ 12, 10, 14 });
        c.length = length;

        for (int step : rand.pick(pats))
        {
            if (step < 0)
                break;
            if (step < length) // steps past the end cost no draw
                put(c, step, hit(80 + rand.nextInt(25)));
        }
        if (!hasNotes(c))
            put(c, 3, hit(96));

        parts.fillFromFirst();
        // Keeps the fill inside a short loop: lengths 16 and 14 give step 12, length 12 gives 11
        // and length 10 gives 9.
        put(parts.slot(2), std::min(length, 13) - 1, hit(90, cond::twoOfTwo));
        // Starts from a default track instead of the copy, since step 11 would lie outside an
        // inherited length of 10.
        parts.slot(3) = TrackData {};
        put(parts.slot(3), 11, hit(100));
    }
    else
    {
        put(c, 4, hit(105 + rand.nextInt(7)));
        put(c, 12, hit(107 + rand.nextInt(7)));

        switch (rand.weighted(w[styleIndex(style)]))
        {
            case 1: put(c, 15, hit(52 + rand.nextInt(9), cond::oneOfFour)); break;
            case 2: put(c, 7, hit(44 + rand.nextInt(9), cond::p50)); break;
            case 3: put(c, 14, hit(58 + rand.nextInt(9), cond::threeOfFour)); break;
            case 4:
                // A late backbeat, in 48ths of a step.
                for (int step : { 4, 12 })
                {
                    // Steps are stored as packed words, so the hit is unpacked, nudged and written
                    // back with its velocity kept. The two backbeats draw separate nudges from 2
                    // to 6.
                    Step s = Step::fromWord(c.steps[static_cast<size_t>(step)]);
                    s.nudge = 2 + rand.nextInt(5);
                    put(c, step, s);
                }
                break;
            case 5:
            {
                const int step = rand.pick({ 10, 14, 6 });
                put(c, step, hit(80 + rand.nextInt(9)));
                break;
            }
            default: break;
        }

        parts.fillFromFirst();
        // Step 15 is used only when slot 1 leaves it free and the chance succeeds. Otherwise step
        // 7 is written, which replaces a ghost clap that option 2 may have put there.
        if (!isOn(c, 15) && rand.chance(0.6f))
            put(parts.slot(2), 15, hit(58, cond::oneOfFour));
        else
            put(parts.slot(2), 7, hit(52, cond::p25));
        parts.slot(3) = TrackData {};
        put(parts.slot(3), 12, hit(100));
    }

    // The build-up roll: two backbeats, then a second bar that speeds up and
    // grows louder towards the drop. The same in every set.
    TrackData& roll = parts.slot(5);
    roll = TrackData {};
    roll.length = kClapRollLength;
    put(roll, 4, hit(106));
    put(roll, 12, hit(108));
    for (int step = 16; step < kClapRollLength; ++step)
    {
        // Eighths up to step 23, sixteenths from 24 on.
        if (step < 24 && step % 2 != 0)
            continue;
        // Velocity climbs by 4 a step, from 50 on step 16 to 110 on step 31. Ratchets go from 1 to
        // 2 at step 24, to 3 at 28 and to 4 at 30. Nothing is drawn here, so the roll leaves the
        // random source untouched.
        Step s = hit(50 + 4 * (step - 16));
        s.ratchet = step < 24 ? 1 : step < 28 ? 2 : step < 30 ? 3 : 4;
        put(roll, step, s);
    }
    return parts;
}

PartSet openParts(Style style, Rand& rand)
{
    // The first two rows are equal, so their weights add up: a style with 4, 3, 1, 1, 2, 1, 1
    // plays the plain off-beats with 7 chances in 13.
    static constexpr int pats[7][4] = { { 2, 6, 10, 14 }, { 2, 6, 10, 14 }, { 6, 14, -1, -1 }, { 3, 7, 11, 15 },
                                        { 2, 6, 10, 13 }, { 2, 6, 11, 14 }, { 2, 6, 10, 15 } };
    // The rows of zeros belong to the styles handled by the two branches that never read this
    // table.
    static constexpr int w[kNumStyles][7] = { { 4, 3, 1, 1, 2, 1, 1 }, { 0, 0, 0, 0, 0, 0, 0 },
                                              { 4, 3, 1, 0, 1, 1, 2 }, { 4, 3, 1, 1, 1, 1, 1 },
                                              { 0, 0, 0, 0, 0, 0, 0 }, { 3, 3, 2, 1, 1, 1, 1 },
                                              { 0, 0, 0, 0, 0, 0, 0 }, { 2, 1, 3, 1, 1, 2, 1 } };

    PartSet parts;
    TrackData& o = parts.slot(1);

    if (style == S::Dub || style == S::Minimal)
    {
        // The cases take different numbers of velocity draws, from four to twelve, so the figure
        // chosen here also shifts what the later parts draw.
        switch (rand.nextInt(4))
        {
            case 0:
                for (int step = 1; step < 16; step += 2)
                    put(o, step, hit(60 + rand.nextInt(31)));
                break;
            case 1:
                for (int step = 1; step < 16; ++step)
                {
                    if (step % 4 == 0)
                        continue;
                    // The off-beat gets 84 to 96 and its two neighbours 44 to 62, which keeps the
                    // accent clear.
                    put(o, step, step % 4 == 2 ? hit(84 + rand.nextInt(13)) : hit(44 + rand.nextInt(19)));
                }
                break;
            case 2:
                for (int step : { 2, 3, 6, 7, 10, 11, 14, 15 })
                    put(o, step, step % 4 == 2 ? hit(80 + rand.nextInt(15)) : hit(56 + rand.nextInt(15)));
                break;
            default:
                for (int step : { 3, 7, 11, 15 })
                    put(o, step, hit(70 + rand.nextInt(23)));
                break;
        }
    }
    else if (style == S::Hypnotic)
    {
        switch (rand.nextInt(3))
        {
            case 0:
                // Fixed velocities, so this case draws nothing after the choice itself.
                for (int step : { 0, 4, 8, 12 })
                    put(o, step, hit(92));
                for (int step : { 2, 6, 10, 14 })
                    put(o, step, hit(70));
                break;
            case 1:
                for (int step : { 0, 4, 8, 12 })
                    put(o, step, hit(84 + rand.nextInt(13)));
                break;
            default:
                for (int step : { 2, 6, 10, 14 })
                    put(o, step, hit(84 + rand.nextInt(15)));
                break;
        }
    }
    else
    {
        for (int step : pats[rand.weighted(w[styleIndex(style)])])
        {
            if (step < 0)
                break;
            put(o, step, hit(90 + rand.nextInt(15)));
        }
    }

    parts.fillFromFirst();
    // When the figure already plays step 7, no chance is drawn and slot 2 stays equal to slot 1.
    if (!isOn(o, 7) && rand.chance(0.5f))
        put(parts.slot(2), 7, hit(70, cond::threeOfFour));
    return parts;
}

// Slot 1 follows the drawn mode, slot 2 adds a double hit on its last step, slot 3 holds plain
// off-beats, slot 4 full sixteenths with velocities of their own, and slot 5 stays a copy of slot
// 1.
PartSet hatParts(Style style, Rand& rand, const TrackData& open)
{
    // Modes 0..8 per style.
    static constexpr int w[kNumStyles][9] = { { 8, 4, 0, 3, 1, 3, 0, 1, 2 }, { 4, 1, 2, 1, 2, 4, 4, 0, 2 },
                                              { 6, 5, 0, 3, 1, 1, 0, 4, 1 }, { 6, 4, 0, 4, 1, 3, 0, 1, 2 },
                                              { 1, 0, 6, 0, 2, 3, 3, 0, 2 }, { 6, 4, 1, 3, 1, 2, 3, 0, 1 },
                                              { 3, 1, 4, 1, 3, 4, 1, 0, 4 }, { 7, 2, 0, 5, 1, 3, 0, 3, 0 } };
    constexpr int kTriplets = 6; // twelve steps at 1/16T
    constexpr int kTripletRate = 1;

    const int mode = rand.weighted(w[styleIndex(style)]);
    const bool quiet = style == S::Dub || style == S::Minimal;
    // The base velocity for the levels below. The quiet styles use 62 and draw nothing; the others
    // draw 68 to 80.
    const int b = quiet ? 62 : 68 + rand.nextInt(13);

    // In the full styles the closed hat leaves the open hat's steps free.
    const bool sparse = isSparse(style);
    auto avoided = [&](int step) { return !sparse && isOn(open, step); };
    // Accent by position in the beat: the off-beat loudest, the downbeat softest.
    auto level = [&](int step)
    {
        // With b at 70, the four positions of a beat come out at 58, 70, 88 and 78 before vary
        // moves them by up to 6 either way.
        static constexpr int offsets[4] = { -12, 0, 18, 8 };
        return b + offsets[step % 4];
    };
    auto vary = [&](int base) { return std::clamp(base + rand.nextInt(13) - 6, 1, 127); };

    PartSet parts;
    TrackData& h = parts.slot(1);

    if (mode == kTriplets)
    {
        // The open hat is not consulted here, because a triplet step falls at a different time
        // than the sixteenth with the same number. With b at 70, every third step gets 82 to 90
        // and the rest 56 to 68.
        h.length = 12;
        h.rate = kTripletRate;
        for (int step = 0; step < 12; ++step)
            put(h, step, step % 3 == 0 ? hit(b + 12 + rand.nextInt(9)) : hit(b - 14 + rand.nextInt(13)));
    }
    else
    {
        for (int step = 0; step < 16; ++step)
        {
            const int k = step % 4;
            const bool even = step % 2 == 0;
            bool plays = false;
            switch (mode)
            {
                case 0:
                case 8: plays = true; break;
                case 1: plays = k != 1; break;
                case 2: plays = k == 2; break;
                case 3: plays = even; break;
                case 4: plays = k >= 2; break;
                case 5: plays = !even; break;
                // Selects the same steps as mode 1; the double hits on 7 and 15 set it apart.
                case 7: plays = even || k == 3; break;
                default: break;
            }
            // Skipped steps leave before any velocity is drawn, so the open hat's figure also
            // decides how many draws this loop makes.
            if (!plays || avoided(step))
                continue;

            Step s = hit(vary(level(step)));
            if (mode == 7 && (step == 7 || step == 15))
                s.ratchet = 2;
            if (mode == 8)
                s.cond = k == 0 ? cond::p50 : k == 2 ? cond::always : cond::p75;
            put(h, step, s);
        }

        bool any = false;
        for (int step = 0; step < 16; ++step)
            any = any || isOn(h, step);
        // Mode 2 against an open hat on 2, 6, 10 and 14 ends up empty. The odd steps then stand
        // in, still avoiding the open hat.
        if (!any)
        {
            for (int step = 1; step < 16; step += 2)
            {
                if (avoided(step))
                    continue;
                // With b at 70, the second sixteenth of a beat gets 64 to 76 and the fourth 72 to
                // 84.
                const int offset = step % 4 == 1 ? -6 : 2;
                put(h, step, hit(std::clamp(b + rand.nextInt(13) + offset, 1, 127)));
            }
        }
    }

    parts.fillFromFirst();
    Step last = hit(85);
    last.ratchet = 2;
    // Uses the track's own length, so triplets get the double hit on step 11. It replaces whatever
    // the copy held there.
    put(parts.slot(2), h.length - 1, last);

    // Reset first, so that the triplet length and rate copied from slot 1 do not carry over; slot
    // 4 is reset for the same reason.
    parts.slot(3) = TrackData {};
    for (int step : { 2, 6, 10, 14 })
        put(parts.slot(3), step, hit(88));

    TrackData& sixteenths = parts.slot(4);
    sixteenths = TrackData {};
    for (int step = 0; step < 16; ++step)
    {
        if (avoided(step))
            continue;
        Step s = hit(vary(level(step)));
        // The step test comes first, so only steps 7 and 15 draw a chance, and only when the open
        // hat leaves them free.
        if ((step == 7 || step == 15) && rand.chance(0.5f))
            s.ratchet = 2;
        put(sixteenths, step, s);
    }
    return parts;
}

PartSet percParts(Style style, Rand& rand)
{
    static constexpr int pitches[9] = { 0, 0, 3, 5, 7, -2, 12, 7, -5 };

    int length = kDefaultPartLength;
    if (style == S::Minimal)
        length = rand.pick({ 12, 16, 10 });
    else if (style == S::Industrial)
        length = rand.pick({ 16, 12 });
    else if (style == S::Hypnotic)
        length = rand.pick({ 10, 12, 14, 14 });

    // Gives 0.25 plus up to 0.17. The fused form rounds once, while a separate multiply and add
    // could round differently and tip the truncation below to another count.
    const float density = std::fmaf(0.17f, rand.nextFloat(), 0.25f);
    const int m = static_cast<int>(static_cast<float>(length) * density);
    // Length 16 yields 4 to 6 hits and length 10 yields 2 to 4.
    const int count = m < 2 ? 2 : std::min(length - 2, m);

    PartSet parts;
    TrackData& p0 = parts.slot(1);
    p0.length = length;
    // Hits may land on the same step, where the later one wins, so count is an upper limit.
    for (int i = 0; i < count; ++i)
    {
        // The modulo keeps a moved hit inside the loop: with length 10, step 8 moved by 3 lands on
        // 1.
        int pos = rand.nextInt(length);
        // Most hits are moved off the beat, where the kick already speaks.
        if (pos % 4 == 0 && rand.chance(0.7f))
            pos = (pos + rand.pick({ 1, 2, 3 })) % length;
        Step s = hit(75 + rand.nextInt(38));
        s.pitch = rand.pick(pitches);
        s.cond = rand.chance(0.2f) ? cond::p75 : cond::always;
        put(p0, pos, s);
    }

    parts.fillFromFirst();
    TrackData& more = parts.slot(2);
    // These two hits may replace copied ones, so slot 2 does not necessarily hold more notes than
    // slot 1.
    for (int i = 0; i < 2; ++i)
    {
        const int pos = rand.nextInt(length);
        Step s = hit(70 + rand.nextInt(31));
        s.pitch = rand.pick(pitches);
        s.ratchet = rand.chance(0.3f) ? 2 : 1;
        put(more, pos, s);
    }

    // Hits on 1, 5, 9 and 14 leave 1 and 9.
    parts.slot(3) = everyOtherNote(p0);

    TrackData& most = parts.slot(4);
    // Copied from slot 2 after its extra hits are in, so this slot builds on them and adds up to
    // three more that play by chance.
    most = more;
    for (int i = 0; i < 3; ++i)
    {
        const int pos = rand.nextInt(length);
        Step s = hit(60 + rand.nextInt(31), cond::p50);
        s.pitch = rand.pick(pitches);
        put(most, pos, s);
    }
    return parts;
}
} // namespace kv::factory
