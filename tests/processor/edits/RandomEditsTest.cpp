#include "processor/edits/RandomEdits.h"

#include <gtest/gtest.h>

#include <set>

namespace kv
{
namespace
{
constexpr int kSeeds = 400;

// The step words of the random parts, as the packing gives them.
constexpr uint64_t kKickMain = 0x3800080E1;  // velocity 112
constexpr uint64_t kKickGhost = 0x38000808D; // 70
constexpr uint64_t kClapMain = 0x3800080D9;  // 108
constexpr uint64_t kClapGhost = 0x380008079; // 60
constexpr uint64_t kHatOffbeat = 0x3800080C9; // 100
constexpr uint64_t kOpen = 0x3800080BF;      // 95

// A generator for trial n. Small neighbouring seeds would all start with
// nearly the same first draw, so they are spread over the seed range.
juce::Random seeded(int n)
{
    return juce::Random(static_cast<juce::int64>((static_cast<uint64_t>(n) + 1) * 0x9E3779B97F4A7C15ull >> 16));
}

TrackData emptyTrack(int length, int rate = 2)
{
    TrackData t;
    t.length = length;
    t.rate = rate;
    return t;
}

TrackData randomFor(int track, int length, int seed)
{
    TrackData t = emptyTrack(length, 4);
    // Something in every step, also beyond the length, so a part that forgot
    // to empty them shows.
    Step junk;
    junk.on = true;
    junk.velocity = 5;
    t.steps.fill(junk.pack());
    juce::Random random = seeded(seed);
    randomPart(t, track, random);
    return t;
}

std::vector<int> onSteps(const TrackData& t)
{
    std::vector<int> on;
    for (int i = 0; i < kMaxSteps; ++i)
        if (stepIsOn(t.steps[static_cast<size_t>(i)]))
            on.push_back(i);
    return on;
}

// Every step of a random part: within the length, empty or one of the
// instrument's words; beyond it, empty; length and rate kept.
void expectOnlyWithinLength(const TrackData& t, int length)
{
    EXPECT_EQ(t.length, length);
    EXPECT_EQ(t.rate, 4);
    for (int i = length; i < kMaxSteps; ++i)
        EXPECT_EQ(t.steps[static_cast<size_t>(i)], defaultStepWord()) << i;
}

TEST(RandomPart, KickHitsTheQuarterNotesWithAGhostAtTheEnd)
{
    int ghosts = 0;
    for (int seed = 0; seed < kSeeds; ++seed)
    {
        const TrackData t = randomFor(kTrackKick, 16, seed);
        expectOnlyWithinLength(t, 16);
        for (int k : { 0, 4, 8, 12 })
            EXPECT_EQ(t.steps[static_cast<size_t>(k)], kKickMain);
        const std::vector<int> on = onSteps(t);
        if (on.size() == 5)
        {
            ++ghosts;
            EXPECT_TRUE(on[4] == 14 || on[4] == 15);
            EXPECT_EQ(t.steps[static_cast<size_t>(on[4])], kKickGhost);
        }
        else
            EXPECT_EQ(on.size(), 4u);

        // One step: only step 0, the main hit or the ghost.
        const TrackData one = randomFor(kTrackKick, 1, seed);
        EXPECT_EQ(onSteps(one), std::vector<int> { 0 });
        EXPECT_TRUE(one.steps[0] == kKickMain || one.steps[0] == kKickGhost);
    }
    EXPECT_GT(ghosts, kSeeds * 2 / 5);
    EXPECT_LT(ghosts, kSeeds * 3 / 5);
}

TEST(RandomPart, DrumFigures)
{
    std::set<int> hatVelocities;
    int clapGhosts = 0;
    int openHits = 0;
    for (int seed = 0; seed < kSeeds; ++seed)
    {
        const TrackData clap = randomFor(kTrackClap, 16, seed);
        expectOnlyWithinLength(clap, 16);
        for (int i = 0; i < 16; ++i)
        {
            const uint64_t w = clap.steps[static_cast<size_t>(i)];
            if (w == kClapGhost)
                ++clapGhosts;
            else if (i == 4 || i == 12)
                EXPECT_EQ(w, kClapMain) << i;
            else
                EXPECT_EQ(w, defaultStepWord()) << i;
        }

        const TrackData hat = randomFor(kTrackHat, 16, seed);
        expectOnlyWithinLength(hat, 16);
        for (int i = 0; i < 16; ++i)
        {
            const uint64_t w = hat.steps[static_cast<size_t>(i)];
            if (i % 4 == 2)
                EXPECT_EQ(w, kHatOffbeat) << i;
            else if (stepIsOn(w))
            {
                Step ghost;
                ghost.on = true;
                ghost.velocity = Step::fromWord(w).velocity;
                EXPECT_EQ(w, ghost.pack()) << "only the velocity differs from an empty step";
                hatVelocities.insert(ghost.velocity);
            }
        }

        const TrackData open = randomFor(kTrackOpen, 16, seed);
        expectOnlyWithinLength(open, 16);
        for (int i = 0; i < 16; ++i)
        {
            const uint64_t w = open.steps[static_cast<size_t>(i)];
            if (i % 4 == 2 && w == kOpen)
                ++openHits;
            else
                EXPECT_EQ(w, defaultStepWord()) << i;
        }
        EXPECT_TRUE(onSteps(randomFor(kTrackOpen, 2, seed)).empty());
    }
    EXPECT_EQ(*hatVelocities.begin(), 55);
    EXPECT_EQ(*hatVelocities.rbegin(), 84);
    EXPECT_NEAR(clapGhosts, kSeeds / 2, kSeeds / 10);
    EXPECT_NEAR(openHits, kSeeds * 4 * 0.85, kSeeds * 4 * 0.05);
}

TEST(RandomPart, PercHitsAtLeastTwiceWithItsPitches)
{
    const std::set<int> pitches { 0, 3, 5, 7, -2, 12 };
    size_t most4 = 0;
    int singles = 0;
    for (int seed = 0; seed < kSeeds; ++seed)
    {
        // On 4 steps 2 or 3 hits are drawn; they may land on one step.
        const TrackData t = randomFor(kTrackPerc, 4, seed);
        expectOnlyWithinLength(t, 4);
        const std::vector<int> on = onSteps(t);
        EXPECT_GE(on.size(), 1u);
        most4 = std::max(most4, on.size());
        singles += on.size() == 1 ? 1 : 0;
        for (int i : on)
        {
            const Step s = Step::fromWord(t.steps[static_cast<size_t>(i)]);
            EXPECT_GE(s.velocity, 70);
            EXPECT_LE(s.velocity, 114);
            EXPECT_TRUE(pitches.count(s.pitch)) << s.pitch;
            EXPECT_FALSE(s.slide);
        }
        // On 64 steps 16 to 18 hits are drawn.
        EXPECT_LE(onSteps(randomFor(kTrackPerc, 64, seed)).size(), 18u);
    }
    EXPECT_EQ(most4, 3u);
    // All hits on one step: 3/16 of the time with at least two hits drawn,
    // 7/16 if a single hit could be drawn.
    EXPECT_LT(singles, kSeeds * 3 / 10);
}

TEST(RandomPart, MelodicLinesStartOnStepZeroAndOnlyTheBassSlides)
{
    const std::set<int> pitches { 0, 3, 5, 7, 10, 12, -2 };
    struct Line
    {
        int track;
        double chance;
        bool slides;
    };
    for (const Line line : { Line { kTrackBass, 0.55, true }, Line { kTrackStab, 0.18, false },
                             Line { kTrackSignal, 0.55, false } })
    {
        int later = 0;
        int slides = 0;
        for (int seed = 0; seed < kSeeds; ++seed)
        {
            const TrackData t = randomFor(line.track, 16, seed);
            expectOnlyWithinLength(t, 16);
            const Step first = Step::fromWord(t.steps[0]);
            EXPECT_TRUE(first.on);
            EXPECT_EQ(first.pitch, 0);
            for (int i : onSteps(t))
            {
                const Step s = Step::fromWord(t.steps[static_cast<size_t>(i)]);
                EXPECT_TRUE(s.velocity == 122 || s.velocity == 90) << s.velocity;
                EXPECT_TRUE(pitches.count(s.pitch)) << s.pitch;
                EXPECT_EQ(s.cond, 0);
                EXPECT_EQ(s.ratchet, 1);
                EXPECT_EQ(s.nudge, 0);
                EXPECT_EQ(s.gate, 3);
                slides += s.slide ? 1 : 0;
                later += i > 0 ? 1 : 0;
            }
        }
        EXPECT_NEAR(later / (15.0 * kSeeds), line.chance, 0.03) << line.track;
        if (line.slides)
            EXPECT_GT(slides, 0);
        else
            EXPECT_EQ(slides, 0) << line.track;
    }
}

// A step that is easy to recognise after it moved: a nudge no new step gets.
Step marked(int velocity, int pitch = 0)
{
    Step s;
    s.on = true;
    s.velocity = velocity;
    s.pitch = pitch;
    s.nudge = 7;
    return s;
}

TEST(VarySteps, AmountZeroOnlyNormalisesTheStepsWithinTheLength)
{
    TrackData t = emptyTrack(8);
    t.steps[1] = marked(100).pack();
    // Out-of-range fields (pitch bits beyond +48, unused high bits): within
    // the length the word is stored again in normalised form, beyond it left alone.
    const uint64_t raw = 0xF0000000000000FFull;
    t.steps[3] = raw;
    t.steps[20] = raw;
    TrackData expected = t;
    expected.steps[3] = Step::fromWord(raw).pack();

    for (int seed = 0; seed < 50; ++seed)
    {
        TrackData varied = t;
        juce::Random random = seeded(seed);
        varySteps(varied, kTrackBass, 0.0f, random);
        EXPECT_EQ(varied, expected);
    }
}

TEST(VarySteps, DrumRules)
{
    int moved = 0;
    for (int seed = 0; seed < kSeeds; ++seed)
    {
        // Hits on the quarter notes never move; their velocity moves by up
        // to 20 but stays within 30..127; a ratchet toggles back to 1.
        TrackData t = emptyTrack(16);
        t.steps[0] = marked(1).pack();
        t.steps[4] = marked(127).pack();
        Step ratcheted = marked(64);
        ratcheted.ratchet = 3;
        t.steps[8] = ratcheted.pack();
        juce::Random random = seeded(seed);
        varySteps(t, kTrackKick, 1.0f, random);
        for (int i : onSteps(t))
        {
            const Step s = Step::fromWord(t.steps[static_cast<size_t>(i)]);
            EXPECT_FALSE(s.slide) << "drums never slide";
            if (s.nudge != 7)
                continue; // a step that was turned on
            switch (i)
            {
                case 0: EXPECT_TRUE(s.velocity == 1 || s.velocity == 30) << s.velocity; break;
                case 4: EXPECT_TRUE(s.velocity >= 107 && s.velocity <= 127) << s.velocity; break;
                case 8: EXPECT_TRUE(s.ratchet == 3 || s.ratchet == 1) << s.ratchet; break;
                default: ADD_FAILURE() << "a hit moved to step " << i;
            }
        }

        // A hit off the quarter notes moves to a free neighbour.
        TrackData offbeat = emptyTrack(16);
        offbeat.steps[13] = marked(64).pack();
        juce::Random again = seeded(seed);
        varySteps(offbeat, kTrackKick, 1.0f, again);
        for (int i : onSteps(offbeat))
            moved += i != 13 && Step::fromWord(offbeat.steps[static_cast<size_t>(i)]).nudge == 7 ? 1 : 0;
    }
    // Moving needs a draw in 0.36..0.5 and a free neighbour: about 14 % of the time.
    EXPECT_NEAR(moved, kSeeds * 0.14, kSeeds * 0.05);
}

TEST(VarySteps, MelodicRules)
{
    std::set<int> pitches;
    int slides = 0;
    int ratchets = 0;
    for (int seed = 0; seed < kSeeds; ++seed)
    {
        TrackData t = emptyTrack(4);
        t.steps[1] = marked(100, 36).pack();
        t.steps[2] = marked(100, -24).pack();
        juce::Random random = seeded(seed);
        varySteps(t, kTrackStab, 1.0f, random);
        for (int i : { 1, 2 })
        {
            const Step s = Step::fromWord(t.steps[static_cast<size_t>(i)]);
            EXPECT_EQ(s.nudge, 7) << "melodic steps never move";
            EXPECT_EQ(s.velocity, 100);
            pitches.insert(s.pitch);
            slides += s.slide ? 1 : 0;
            ratchets += s.ratchet == 2 ? 1 : 0;
        }
    }
    // Pushed beyond 36 or below -24, a pitch stops there.
    EXPECT_EQ(*pitches.rbegin(), 36);
    EXPECT_EQ(*pitches.begin(), -24);
    EXPECT_GT(pitches.size(), 4u);
    EXPECT_NEAR(slides, 2 * kSeeds * 0.06, 2 * kSeeds * 0.04);
    EXPECT_NEAR(ratchets, 2 * kSeeds * 0.06, 2 * kSeeds * 0.04);
}

TEST(VarySteps, EmptyStepsTurnOnRarely)
{
    std::set<int> velocities;
    std::set<int> pitches;
    int drumsOn = 0;
    for (int seed = 0; seed < kSeeds; ++seed)
    {
        for (int track : { kTrackHat, kTrackBass })
        {
            TrackData t = emptyTrack(64);
            t.steps[0] = marked(100, 0).pack(); // an on-step; every other one empty
            juce::Random random = seeded(seed);
            varySteps(t, track, 1.0f, random);
            for (int i : onSteps(t))
            {
                const Step s = Step::fromWord(t.steps[static_cast<size_t>(i)]);
                if (s.nudge == 7)
                    continue;
                velocities.insert(s.velocity);
                if (track == kTrackHat)
                {
                    ++drumsOn;
                    EXPECT_EQ(s.pitch, 0);
                }
                else
                    pitches.insert(s.pitch);
            }
        }
    }
    EXPECT_EQ(*velocities.begin(), 55);
    EXPECT_EQ(*velocities.rbegin(), 89);
    EXPECT_EQ(pitches, (std::set<int> { -12, -5, -3, -2, 2, 3, 5, 7, 12 }));
    EXPECT_NEAR(drumsOn, 63 * kSeeds * 0.06, 63 * kSeeds * 0.01);
}

ParamInfo entry(Kind kind, float min, float max, bool logScale = false)
{
    ParamInfo info;
    info.kind = kind;
    info.min = min;
    info.max = max;
    info.logScale = logScale;
    if (kind == Kind::Choice)
        info.choices = juce::StringArray { "A", "B", "C", "D" };
    return info;
}

TEST(VariedValue, ByKind)
{
    const ParamInfo boolean = entry(Kind::Bool, 0, 1);
    const ParamInfo integer = entry(Kind::Int, 0, 16);
    const ParamInfo choice = entry(Kind::Choice, 0, 3);
    const ParamInfo linear = entry(Kind::Float, -24, 24);
    const ParamInfo logarithmic = entry(Kind::Float, 20, 20000, true);

    std::set<float> ints;
    std::set<float> choices;
    int choiceRepeats = 0;
    float lowest = 1e9f;
    float highest = -1e9f;
    int atMinimum = 0;
    for (int seed = 0; seed < kSeeds; ++seed)
    {
        juce::Random random = seeded(seed);
        EXPECT_FALSE(variedValue(boolean, 1.0f, 1.0f, random));
        if (const auto v = variedValue(integer, 5.0f, 1.0f, random))
            ints.insert(*v);
        if (const auto v = variedValue(choice, 2.0f, 1.0f, random))
        {
            choices.insert(*v);
            choiceRepeats += *v == 2.0f ? 1 : 0;
        }
        const auto lin = variedValue(linear, 23.0f, 1.0f, random);
        ASSERT_TRUE(lin);
        EXPECT_GE(*lin, -24.0f);
        EXPECT_LE(*lin, 24.0f);
        const auto log = variedValue(logarithmic, 1000.0f, 1.0f, random);
        ASSERT_TRUE(log);
        lowest = std::min(lowest, *log);
        highest = std::max(highest, *log);
        atMinimum += *log == 20.0f ? 1 : 0;

        // Amount 0: nothing is drawn to change; a Float maps back onto itself.
        juce::Random still = seeded(seed);
        EXPECT_FALSE(variedValue(integer, 5.0f, 0.0f, still));
        EXPECT_FALSE(variedValue(choice, 2.0f, 0.0f, still));
        EXPECT_EQ(variedValue(linear, 7.25f, 0.0f, still), 7.25f);
        EXPECT_FLOAT_EQ(*variedValue(logarithmic, 1234.5f, 0.0f, still), 1234.5f);
    }
    EXPECT_EQ(ints, (std::set<float> { 4.0f, 6.0f }));
    EXPECT_EQ(choices, (std::set<float> { 0.0f, 1.0f, 2.0f, 3.0f }));
    EXPECT_GT(choiceRepeats, 0) << "the current choice may come again";
    // The move is walked in the log mapping, where 1000 sits past the middle
    // of 20..20000: it rarely reaches the bottom (a linear walk from 1000, at
    // 5 % of the range, would stop there almost half the time).
    EXPECT_EQ(lowest, 20.0f);
    EXPECT_EQ(highest, 20000.0f);
    EXPECT_LT(atMinimum, kSeeds / 10);
}
} // namespace
} // namespace kv
