/*
 * Pins down the random generator with worked numbers, then runs the sound design for each style
 * and index and checks the values it leaves. The generator steps a 48-bit state by multiply and
 * add, and returns the upper 32 bits of the new state. Each sound test seeds a Rand from style and
 * index, wraps a fresh Set in a Kit and calls sounds, which writes the set through the kit and
 * advances the Rand. The number of draws matters as much as the values, since the part generators
 * continue from the state left behind.
 */
#include "sets/FactorySound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kv::factory
{
namespace
{
constexpr Style kStyles[] = { Style::PeakTime, Style::Hypnotic, Style::Industrial, Style::Acid,
                              Style::Dub,      Style::Detroit,  Style::Minimal,    Style::Electro };

TEST(FactoryRandom, WorkedValues)
{
    Rand first = Rand::seeded(0, 0);
    EXPECT_EQ(first.state, 7919u);
    EXPECT_EQ(Rand::seeded(7, 15).state, 1634287u);

    // Copies share the starting state but advance apart, so each form below is tested on the same
    // first draw.
    Rand a = first, b = first, c = first;
    EXPECT_EQ(a.next(), 0xB59AE22Bu);
    EXPECT_EQ(a.state, 199676824118734u);
    // The draw is scaled, not reduced by remainder: 0xB59AE22B / 2^32 is about 0.7094, and 0.7094
    // * 8 = 5.68 gives 5, where the remainder by 8 would be 3. In the same way 100 options give
    // 70.
    EXPECT_EQ(b.nextInt(8), 5);
    EXPECT_EQ(c.nextInt(100), 70);
    Rand d = first;
    EXPECT_EQ(d.nextFloat(), 0.70939457f);
    a.next();
    EXPECT_EQ(a.state, 150548184558785u);

    // Every form takes one step, whatever it returns.
    Rand e = first, f = first, g = first;
    e.chance(0.5f);
    f.range(-3.0f, 3.0f);
    g.pick({ 1, 2, 3 });
    EXPECT_EQ(e.state, 199676824118734u);
    EXPECT_EQ(f.state, 199676824118734u);
    EXPECT_EQ(g.state, 199676824118734u);
}

// The state one step before `target`, by the multiplier's inverse mod 2^48.
uint64_t stateBefore(uint64_t target)
{
    // An odd number times itself is 1 modulo 8, so the multiplier starts as its own inverse in the
    // low 3 bits. The rounds extend that to 6, 12, 24, 48 and then the full 64 bits, so six are
    // more than enough. Unsigned wraparound is what makes the arithmetic modular.
    uint64_t inverse = Rand::kMultiplier; // Newton's iteration doubles the correct low bits each round
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - Rand::kMultiplier * inverse;
    // This undoes target = state * kMultiplier + kIncrement. Masking to 48 bits is enough, because
    // the low bits of a product depend on the low bits of its factors alone.
    return ((target - Rand::kIncrement) * inverse) & Rand::kMask;
}

TEST(FactoryRandom, FloatNeverReachesOne)
{
    // Each pair is a raw 32-bit draw and the float it must become. The upper cases matter because
    // a float has 24 significant bits: 0xFFFFFFFF / 2^32 would round up to 1, and a result of 1
    // would put a scaled value at the excluded upper end.
    const std::pair<uint32_t, float> cases[] = {
        { 0u, 0.0f },
        { 0x80000000u, 0.5f },
        { 0xFFFFFE00u, Rand::kMaxFloat },    // exactly 1 - 2^-23
        { 0xFFFFFF00u, Rand::kMaxFloat },    // 1 - 2^-24 is above the limit
        { 0xFFFFFFFFu, Rand::kMaxFloat },    // rounds to 1
    };
    for (const auto& [r, expected] : cases)
    {
        // The draw is the state shifted right by 16, so r goes into the upper 32 bits. It is
        // widened first, as a 32-bit shift would lose its top half.
        Rand rand { stateBefore(static_cast<uint64_t>(r) << 16) };
        EXPECT_EQ(rand.nextFloat(), expected) << std::hex << r;
    }

    // The largest and smallest draws must land on the last and first option, 99 and 0, and not one
    // past the end.
    Rand top { stateBefore(0xFFFFFFFFull << 16) };
    EXPECT_EQ(top.nextInt(100), 99);
    EXPECT_EQ(Rand { stateBefore(0) }.nextInt(100), 0);
}

TEST(FactoryRandom, WeightedChoice)
{
    for (int round = 0; round < 200; ++round)
    {
        Rand rand = Rand::seeded(round % 8, round / 8);
        // With weights 0 0 3 the draw is 0, 1 or 2, and each of these falls to option 2. Options
        // of weight zero are passed over wherever they stand.
        constexpr int onlyLast[] = { 0, 0, 3 };
        EXPECT_EQ(rand.weighted(onlyLast), 2);
        constexpr int skipZero[] = { 2, 0, 1 };
        EXPECT_NE(rand.weighted(skipZero), 1);
    }

    // Weights 4 3: the draw n = N(7) picks option 0 for n < 4.
    for (int seed = 0; seed < 64; ++seed)
    {
        // Both generators start from the same raw state, so nextInt(7) on b reveals the number
        // that weighted used on a.
        Rand a { static_cast<uint64_t>(seed) }, b = a;
        constexpr int weights[] = { 4, 3 };
        EXPECT_EQ(a.weighted(weights), b.nextInt(7) < 4 ? 0 : 1);
    }

    Rand rand = Rand::seeded(0, 0);
    constexpr int none[] = { 0, 0, 0 };
    // This is the one case that leaves the state alone, so a table that became all zeros would
    // shift each later draw of the set.
    EXPECT_EQ(rand.weighted(none), 0);
    EXPECT_EQ(rand.state, 7919u); // no weights, no draw
}

TEST(FactorySound, DrawsAFixedNumberPerStyle)
{
    // Indexed by style. The count must not depend on the index or on the values drawn: a branch
    // that makes one more or one fewer draw moves the starting state of the parts and so changes
    // the patterns. To check it, a second generator takes that many plain steps from the same seed
    // and must end in the same state.
    const int draws[] = { 114, 114, 117, 115, 117, 116, 114, 113 };
    for (Style style : kStyles)
        for (int index = 0; index < kSetsPerStyle; ++index)
        {
            Set set = Set::init();
            Kit kit { set };
            Rand rand = Rand::seeded(styleIndex(style), index);
            sounds(kit, style, rand);

            Rand counted = Rand::seeded(styleIndex(style), index);
            for (int i = 0; i < draws[styleIndex(style)]; ++i)
                counted.next();
            EXPECT_EQ(rand.state, counted.state) << "style " << styleIndex(style) << " index " << index;
        }
}

TEST(FactorySound, FirstPeakTimeSetLeavesItsState)
{
    Set set = Set::init();
    Kit kit { set };
    Rand rand = Rand::seeded(0, 0);
    sounds(kit, Style::PeakTime, rand);
    // FactoryPartsTest starts its stages from this same state, so the two numbers have to change
    // together.
    EXPECT_EQ(rand.state, 16693838745457u);
}

float value(const Set& set, int index)
{
    return set.values[static_cast<size_t>(index)];
}

bool within(float v, float lo, float hi)
{
    // Both ends count as inside, and NaN fails either comparison, so it is reported as outside.
    return v >= lo && v <= hi;
}

// The fixed values and the per-style rules of the sound design, over all 128 sets.
TEST(FactorySound, ValuesFollowTheStyleRules)
{
    // Rows are in style order and give the inclusive lowest and highest value. Style 0, for
    // example, must draw a tempo from 130 to 137.
    const float tempo[kNumStyles][2] = { { 130, 137 }, { 124, 131 }, { 134, 145 }, { 128, 134 },
                                         { 118, 126 }, { 125, 132 }, { 122, 127 }, { 125, 134 } };
    const float swing[kNumStyles][2] = { { 0.50f, 0.54f }, { 0.52f, 0.56f }, { 0.50f, 0.52f }, { 0.52f, 0.56f },
                                         { 0.53f, 0.58f }, { 0.54f, 0.58f }, { 0.55f, 0.60f }, { 0.50f, 0.54f } };
    const int openModel[kNumStyles] = { 0, 1, 0, 0, 3, 0, 3, 0 };
    const int bassFilter[kNumStyles] = { 1, 1, 1, 0, 2, 1, 2, 1 };

    for (Style style : kStyles)
    {
        const int s = styleIndex(style);
        for (int index = 0; index < kSetsPerStyle; ++index)
        {
            SCOPED_TRACE("style " + std::to_string(s) + " index " + std::to_string(index));
            Set set = Set::init();
            Kit kit { set };
            Rand rand = Rand::seeded(s, index);
            sounds(kit, style, rand);
            EXPECT_EQ(kit.adjusted, 0); // every value already inside its catalogue range

            for (size_t i = 0; i < set.values.size(); ++i)
            {
                const ParamInfo& info = params()[i];
                EXPECT_TRUE(within(set.values[i], info.min, info.max)) << info.id;
                // Parameters of the other kinds are also stored as floats, so they must hold whole
                // numbers.
                if (info.kind != Kind::Float)
                {
                    EXPECT_EQ(set.values[i], std::round(set.values[i])) << info.id;
                }
            }

            const float bpm = value(set, param::grvTempo);
            EXPECT_EQ(bpm, std::round(bpm));
            EXPECT_TRUE(within(bpm, tempo[s][0], tempo[s][1]));
            EXPECT_TRUE(within(value(set, param::grvSwing), swing[s][0], swing[s][1]));

            // Exact comparison works here because these values are assigned and not computed. The
            // choke entry depends on the model: on for open model 0, off for 1 and 3.
            const std::pair<int, float> fixed[] = {
                { param::mstVolume, -3.0f }, { param::grvQuant, 1.0f },    { param::strOn, 0.0f },
                { param::strDepth, 1.0f },   { param::mstFilter, 0.0f },   { param::mstFilterres, 0.3f },
                { param::mstSpace, 1.0f },   { param::mstLow, 0.0f },      { param::mstHigh, 0.0f },
                { param::halOn, 1.0f },      { param::halWidth, 1.0f },    { param::halReturn, 0.8f },
                { param::echOn, 1.0f },      { param::echReturn, 0.8f },   { param::bassKtrk, 0.3f },
                { param::stabOctave, 0.0f }, { param::sigGlide, 0.002f },  { param::sigAttack, 0.001f },
                { param::sigSustain, 0.0f }, { param::openModel, float(openModel[s]) },
                { param::openChoke, openModel[s] == 0 ? 1.0f : 0.0f },
                { param::bassFilter, float(bassFilter[s]) },
            };
            for (const auto& [i, v] : fixed)
                EXPECT_EQ(value(set, i), v) << params()[static_cast<size_t>(i)].id;

            for (int t = 0; t < kNumTracks; ++t)
            {
                if (t != kTrackPerc && t != kTrackOpen)
                {
                    EXPECT_EQ(value(set, param::track(t, param::pan)), 0.0f);
                }
                EXPECT_EQ(value(set, param::track(t, param::chtone)), 0.0f);
                EXPECT_EQ(value(set, param::track(t, param::length)), 0.5f);
                EXPECT_EQ(value(set, param::track(t, param::swing)), 1.0f);
                EXPECT_EQ(value(set, param::track(t, param::chance)), 1.0f);
                // The sound design must leave these at their catalogue defaults.
                for (auto key : { param::mute, param::solo, param::shift, param::pulses, param::rotate, param::accents })
                    EXPECT_EQ(value(set, param::track(t, key)), params()[static_cast<size_t>(param::track(t, key))].def);
            }
            EXPECT_TRUE(within(value(set, param::track(kTrackPerc, param::pan)), -0.25f, 0.25f));
            EXPECT_TRUE(within(value(set, param::track(kTrackOpen, param::pan)), -0.1f, 0.1f));

            const bool industrial = style == Style::Industrial;
            const bool acid = style == Style::Acid;
            // Comparing two truth values checks both directions: Industrial must have a nonzero
            // amount, and the other styles exactly zero.
            EXPECT_EQ(value(set, param::hatDrive) == 0.0f, !industrial);
            EXPECT_EQ(value(set, param::openDrive) == 0.0f, !industrial);
            EXPECT_EQ(value(set, param::sigNoise) == 0.0f, !industrial);
            // Detroit may have a strum or none, so this is a one-way rule.
            EXPECT_TRUE(value(set, param::stabStrum) == 0.0f || style == Style::Detroit);
            if (style != Style::Electro)
            {
                EXPECT_EQ(value(set, param::sigPenv), 0.0f);
            }
            else
            {
                EXPECT_TRUE(value(set, param::sigPenv) == 24 || value(set, param::sigPenv) == -24
                            || value(set, param::sigPenv) == 36);
            }
            if (style == Style::Electro)
            {
                EXPECT_EQ(value(set, param::clapModel), 1.0f);
            }
            if (acid)
            {
                EXPECT_EQ(value(set, param::hatModel), 1.0f);
                EXPECT_EQ(value(set, param::bassSub), 0.0f);
                EXPECT_EQ(value(set, param::bassDetune), 0.0f);
                EXPECT_TRUE(value(set, param::bassWave) == 0.0f || value(set, param::bassWave) == 1.0f);
                EXPECT_TRUE(within(value(set, param::bassAmp), 1.0f, 2.0f));
                // Acid has the echo either off or at one fixed amount, so a range check would be
                // too loose.
                const float echo = value(set, param::track(kTrackBass, param::echo));
                EXPECT_TRUE(echo == 0.0f || echo == 0.12f);
                EXPECT_EQ(value(set, param::track(kTrackBass, param::level)), 0.6f);
            }
            else
            {
                EXPECT_EQ(value(set, param::bassAccent), 0.4f);
                EXPECT_EQ(value(set, param::bassGlide), 0.06f);
            }
            if (style == Style::Electro)
            {
                EXPECT_EQ(value(set, param::hatModel), 0.0f);
            }
            if (style != Style::Detroit)
            {
                EXPECT_EQ(value(set, param::stabAttack), 0.002f);
                EXPECT_EQ(value(set, param::stabSustain), 0.0f);
            }
            if (style == Style::Minimal || style == Style::Electro)
            {
                EXPECT_EQ(value(set, param::rumAmount), 0.0f);
                EXPECT_EQ(value(set, param::rumDecay), 1.0f);
                EXPECT_EQ(value(set, param::rumTone), 150.0f);
                EXPECT_EQ(value(set, param::rumDrive), 0.2f);
            }

            // The clap's decay range follows the model drawn for it.
            if (value(set, param::clapModel) == 1.0f)
            {
                EXPECT_TRUE(within(value(set, param::clapDecay), 0.18f, 0.32f));
            }
            else
            {
                // The two ranges overlap from 0.2 to 0.32, so only decays outside that band show
                // that the wrong range was used.
                EXPECT_TRUE(within(value(set, param::clapDecay), 0.2f, 0.36f));
            }

            // Mix moves of the style over the base mix.
            const float kickLevel = value(set, param::track(kTrackKick, param::level));
            if (industrial)
            {
                // This lies inside the base range of 0.71 to 0.77, so it needs an exact check to
                // show that the style's move was applied.
                EXPECT_EQ(kickLevel, 0.72f);
            }
            else if (style == Style::Minimal)
            {
                EXPECT_EQ(kickLevel, 0.7f);
            }
            else
            {
                EXPECT_TRUE(within(kickLevel, 0.71f, 0.77f));
            }
            // The last value, 0.65, is the base mix; the three styles named before it override it.
            const float bassDuck = industrial ? 0.5f : acid ? 0.35f : style == Style::Minimal ? 0.3f : 0.65f;
            EXPECT_EQ(value(set, param::track(kTrackBass, param::duck)), bassDuck);
            if (style == Style::Dub)
            {
                EXPECT_EQ(value(set, param::track(kTrackStab, param::level)), 0.6f);
                EXPECT_TRUE(within(value(set, param::track(kTrackStab, param::echo)), 0.55f, 0.75f));
                EXPECT_EQ(value(set, param::track(kTrackClap, param::halle)), 0.35f);
            }
            if (style == Style::Hypnotic)
            {
                EXPECT_EQ(value(set, param::track(kTrackSignal, param::echo)), 0.35f);
                EXPECT_EQ(value(set, param::track(kTrackPerc, param::echo)), 0.3f);
            }
        }
    }
}

} // namespace
} // namespace kv::factory
