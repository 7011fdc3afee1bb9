/*
 * Turns a style and a random stream into the sound values of one set. sounds runs the helpers in a
 * fixed order; each looks up its ranges or choice lists by style, draws from the shared Rand and
 * hands the result to Kit::set, which fits it to the catalogue and stores it in the target set.
 * Since one stream feeds everything, a draw added, removed or moved changes the values drawn after
 * it, here and in the part builders buildSet calls next. Later writes to an index win, which the
 * channel strips rely on.
 */
#include "sets/FactorySound.h"

#include "model/Params.h"

#include <cmath>
#include <cstring>

namespace kv::factory
{
namespace
{
using S = Style;

// Ends for Rand::range. lo comes out when u is 0, and hi can come out through rounding: for 46 to
// 52 the largest u gives about 52 - 7e-7, and the nearest float to that is 52.
struct Range
{
    float lo;
    float hi;
};

// Low and high ends of the kick and rumble values, per style, in the order
// kick tune, bend, bend time, decay, click, tone, drive, shape, rumble amount,
// decay, tone, drive. Equal ends still take their draw.
constexpr int kKickRumbleCount = 12;
// Rows follow the order of Style and columns follow consecutive parameter indices, because
// kickAndRumble writes column i to kickTune + i. A column moved here without the same move in the
// catalogue would send its values to a neighbouring parameter.
constexpr Range kr[kNumStyles][kKickRumbleCount] = {
    { { 46, 52 }, { 24, 34 }, { 0.024f, 0.04f }, { 0.35f, 0.55f }, { 0.35f, 0.55f }, { 0.45f, 0.65f },
      { 0.25f, 0.45f }, { 0.1f, 0.3f }, { 0.35f, 0.6f }, { 1.8f, 3.5f }, { 110, 180 }, { 0.3f, 0.5f } },
    { { 42, 48 }, { 20, 28 }, { 0.03f, 0.05f }, { 0.5f, 0.8f }, { 0.15f, 0.3f }, { 0.3f, 0.5f },
      { 0.1f, 0.25f }, { 0, 0.15f }, { 0.5f, 0.75f }, { 3, 6 }, { 90, 140 }, { 0.2f, 0.4f } },
    { { 44, 55 }, { 30, 44 }, { 0.02f, 0.035f }, { 0.3f, 0.5f }, { 0.5f, 0.8f }, { 0.6f, 0.8f },
      { 0.55f, 0.85f }, { 0.4f, 0.7f }, { 0.4f, 0.7f }, { 1.5f, 3 }, { 150, 250 }, { 0.6f, 0.9f } },
    { { 48, 54 }, { 26, 32 }, { 0.026f, 0.034f }, { 0.35f, 0.5f }, { 0.45f, 0.6f }, { 0.55f, 0.65f },
      { 0.2f, 0.35f }, { 0.05f, 0.15f }, { 0, 0.25f }, { 1.2f, 2.2f }, { 120, 180 }, { 0.2f, 0.4f } },
    { { 44, 50 }, { 14, 22 }, { 0.04f, 0.07f }, { 0.45f, 0.7f }, { 0.05f, 0.2f }, { 0.3f, 0.45f },
      { 0.05f, 0.15f }, { 0, 0.1f }, { 0.25f, 0.45f }, { 3, 5 }, { 90, 130 }, { 0.1f, 0.3f } },
    { { 48, 52 }, { 24, 30 }, { 0.028f, 0.036f }, { 0.35f, 0.45f }, { 0.35f, 0.45f }, { 0.5f, 0.6f },
      { 0.15f, 0.25f }, { 0.05f, 0.12f }, { 0, 0.15f }, { 1, 2 }, { 120, 170 }, { 0.2f, 0.3f } },
    { { 50, 58 }, { 20, 28 }, { 0.015f, 0.025f }, { 0.18f, 0.3f }, { 0.5f, 0.7f }, { 0.6f, 0.8f },
      { 0.1f, 0.2f }, { 0, 0.1f }, { 0, 0 }, { 1, 1 }, { 150, 150 }, { 0.2f, 0.2f } },
    { { 40, 48 }, { 18, 26 }, { 0.035f, 0.05f }, { 0.5f, 0.9f }, { 0.15f, 0.3f }, { 0.4f, 0.55f },
      { 0.12f, 0.2f }, { 0, 0.1f }, { 0, 0 }, { 1, 1 }, { 150, 150 }, { 0.2f, 0.2f } },
};

// Choices of grv_root, picked by a draw whatever the style: A F G D E C A G.
constexpr int keys[] = { 9, 5, 7, 2, 4, 0, 9, 7 };

// Beats per minute before rounding to whole numbers in groove; rows are in Style order, as in the
// other per-style tables.
constexpr Range kTempo[kNumStyles] = { { 130, 137 }, { 124, 131 }, { 134, 145 }, { 128, 134 },
                                       { 118, 126 }, { 125, 132 }, { 122, 127 }, { 125, 134 } };
constexpr Range kSwing[kNumStyles] = { { 0.50f, 0.54f }, { 0.52f, 0.56f }, { 0.50f, 0.52f }, { 0.52f, 0.56f },
                                       { 0.53f, 0.58f }, { 0.54f, 0.58f }, { 0.55f, 0.60f }, { 0.50f, 0.54f } };

// Choices of perc_model, stab_chord and sig_ratio per style; a repeated entry weighs double.
constexpr int percModels[kNumStyles][3] = { { 0, 4, 1 }, { 1, 3, 4 }, { 4, 5, 7 }, { 2, 6, 0 },
                                            { 3, 1, 3 }, { 1, 2, 0 }, { 3, 6, 1 }, { 5, 3, 0 } };
// Rows must be written out in full: pick takes the row length from the array type, so a shorter
// row would be padded with 0 and that 0 would be drawn as a choice. Reordering a row also changes
// existing sets, as the draw selects by position.
constexpr int chordsByStyle[kNumStyles][4] = { { 2, 1, 15, 11 }, { 13, 3, 2, 14 }, { 11, 15, 12, 1 },
                                               { 1, 2, 11, 1 },  { 2, 3, 13, 4 },  { 3, 8, 4, 5 },
                                               { 2, 11, 1, 6 },  { 1, 11, 15, 2 } };
constexpr int ratios[kNumStyles][3] = { { 5, 7, 14 }, { 4, 8, 15 }, { 14, 15, 12 }, { 3, 5, 3 },
                                        { 3, 5, 3 },  { 3, 5, 4 },  { 7, 9, 5 },    { 7, 5, 9 } };

// The mix every factory set starts from, per track.
constexpr float kBaseLevel[kNumTracks] = { 0.74f, 0.60f, 0.50f, 0.50f, 0.54f, 0.64f, 0.55f, 0.53f };
// Columns run kick, clap, hat, open, perc, bass, stab, signal, like those of kBaseArrangement.
// These are starting values: the switch in channelStrips replaces some of them for certain styles.
constexpr float kBaseDuck[kNumTracks] = { 0, 0, 0.15f, 0.20f, 0.20f, 0.65f, 0.50f, 0.40f };
constexpr float kBaseEcho[kNumTracks] = { 0, 0, 0, 0, 0.12f, 0, 0.30f, 0.30f };
constexpr float kBaseHalle[kNumTracks] = { 0, 0.15f, 0.05f, 0.08f, 0.18f, 0, 0.25f, 0.20f };

// Choice indices named where the rules read them.
constexpr int kClapSnare = 1;
// The gap at 2 is deliberate in effect: openHat assigns 0, 1 or 3 and no other model.
constexpr int kOpenOpen = 0, kOpenRide = 1, kOpenShaker = 3;
constexpr int kPercMetal = 4, kPercZap = 5;

constexpr float kMasterVolumeDb = -3.0f; // the library adds each set's loudness trim
constexpr int kQuantOneBar = 1;

// Tests membership by a plain scan and takes no draw, so it can be used in any condition without
// shifting the stream. An empty list gives false.
bool is(Style style, std::initializer_list<Style> styles)
{
    for (Style s : styles)
        if (s == style)
            return true;
    return false;
}

// Exact for the choice values used here, which are small whole numbers, so the setter sees no
// fraction to round off.
float toFloat(int v)
{
    return static_cast<float>(v);
}

// Takes four draws in every style: the scale branches differ in list length, but a pick costs one
// step whatever the length.
void groove(Kit& kit, Style style, Rand& rand)
{
    const int s = styleIndex(style);
    // 9 and 7 stand twice among the eight keys, so each of them comes up in 2 of 8 cases and the
    // other four in 1 of 8.
    kit.set(param::grvRoot, toFloat(rand.pick(keys)));
    if (style == S::Detroit)
        kit.set(param::grvScale, toFloat(rand.pick({ 2, 0, 2 })));
    else if (style == S::Industrial)
        kit.set(param::grvScale, toFloat(rand.pick({ 1, 0 })));
    else
        kit.set(param::grvScale, toFloat(rand.pick({ 0, 0, 1 })));
    // Rounding here, before the setter, gives a whole tempo without the setter counting an
    // adjustment. The end values are half as likely as the inner ones: for 130 to 137, only 130 to
    // 130.5 leads to 130, while 130.5 to 131.5 leads to 131.
    kit.set(param::grvTempo, std::round(rand.range(kTempo[s].lo, kTempo[s].hi)));
    kit.set(param::grvSwing, rand.range(kSwing[s].lo, kSwing[s].hi));
}

void kickAndRumble(Kit& kit, Style style, Rand& rand)
{
    // Taken by reference, so the row keeps its array type and is not copied.
    const auto& row = kr[styleIndex(style)];
    // Draws happen in column order, and a range with equal ends returns lo exactly: Minimal's
    // rumble amount is fma(0, u, 0) = 0, yet the stream still moves on one step, so all styles
    // leave this loop after twelve draws.
    for (int i = 0; i < kKickRumbleCount; ++i)
        kit.set(param::kickTune + i, rand.range(row[i].lo, row[i].hi));
    kit.set(param::rumDuck, rand.range(0.82f, 0.95f));
    // Both lists cost one draw. Hypnotic gets 2, 3 or 4 with equal chance; the others get 2 in two
    // cases of three and 3 in the third.
    if (style == S::Hypnotic)
        kit.set(param::rumDelay, toFloat(rand.pick({ 2, 3, 4 })));
    else
        kit.set(param::rumDelay, toFloat(rand.pick({ 2, 2, 3 })));
}

// The model is settled first because the decay range below depends on it. Electro fixes its model
// without a draw, so it takes seven draws here and the other styles eight.
void clap(Kit& kit, Style style, Rand& rand)
{
    int model = 0;
    if (is(style, { S::Hypnotic, S::Dub }))
        model = rand.pick({ 2, 3, 2 });
    else if (style == S::Industrial)
        model = rand.pick({ 1, 0 });
    else if (style == S::Minimal)
        model = rand.pick({ 3, 2 });
    else if (style == S::Electro)
        model = kClapSnare;
    else
        model = rand.chance(0.2f) ? kClapSnare : 0;
    kit.set(param::clapModel, toFloat(model));

    kit.set(param::clapTune, rand.range(-3, 3));
    // Only one side of the conditional is evaluated and each side draws once, so the model changes
    // the range but not the position in the stream.
    kit.set(param::clapDecay, model == kClapSnare ? rand.range(0.18f, 0.32f) : rand.range(0.2f, 0.36f));
    kit.set(param::clapTone, rand.range(0.4f, 0.65f));
    kit.set(param::clapSnap, rand.range(0.45f, 0.75f));
    kit.set(param::clapBody, rand.range(0.35f, 0.6f));
    kit.set(param::clapSpread, rand.range(0.35f, 0.65f));
    kit.set(param::clapDrive, style == S::Industrial ? rand.range(0.35f, 0.6f) : rand.range(0.05f, 0.2f));
}

// Acid and Electro set the model without a draw, and Industrial alone draws a drive, so this takes
// six draws for those two, eight for Industrial and seven for the rest.
void closedHat(Kit& kit, Style style, Rand& rand)
{
    if (style == S::Industrial)
        kit.set(param::hatModel, toFloat(rand.pick({ 2, 3 })));
    else if (style == S::Acid)
        kit.set(param::hatModel, 1);
    else if (is(style, { S::Dub, S::Minimal }))
        kit.set(param::hatModel, toFloat(rand.pick({ 3, 0 })));
    else if (style == S::Electro)
        kit.set(param::hatModel, 0);
    else
        kit.set(param::hatModel, toFloat(rand.pick({ 0, 1 })));

    kit.set(param::hatTune, rand.range(-3, 3));
    kit.set(param::hatDecay, style == S::Minimal ? rand.range(0.02f, 0.035f) : rand.range(0.035f, 0.07f));
    kit.set(param::hatTone, rand.range(0.5f, 0.72f));
    kit.set(param::hatColor, rand.range(0.2f, 0.45f));
    kit.set(param::hatReso, rand.range(0.2f, 0.45f));
    kit.set(param::hatWidth, rand.range(0.2f, 0.5f));
    kit.set(param::hatDrive, style == S::Industrial ? rand.range(0.2f, 0.45f) : 0.0f);
}

void openHat(Kit& kit, Style style, Rand& rand)
{
    // The model follows from the style alone, with no draw: 3 for Minimal and Dub, 1 for Hypnotic,
    // 0 for the others. Decay and choke are then chosen by model rather than by style, so a style
    // given another model gets the matching values.
    const int model = is(style, { S::Minimal, S::Dub }) ? kOpenShaker : style == S::Hypnotic ? kOpenRide : kOpenOpen;
    kit.set(param::openModel, toFloat(model));
    kit.set(param::openTune, rand.range(-2, 2));
    if (model == kOpenShaker)
        kit.set(param::openDecay, rand.range(0.12f, 0.2f));
    else if (model == kOpenRide)
        kit.set(param::openDecay, rand.range(1.4f, 2.6f));
    else
        kit.set(param::openDecay, rand.range(0.28f, 0.5f));
    kit.set(param::openTone, rand.range(0.5f, 0.7f));
    kit.set(param::openColor, rand.range(0.25f, 0.45f));
    // Only model 0 gets the choke; the ride, with its decay of 1.4 to 2.6, and the shaker are left
    // with it off.
    kit.set(param::openChoke, model == kOpenOpen ? 1.0f : 0.0f);
    kit.set(param::openWidth, rand.range(0.3f, 0.6f));
    kit.set(param::openDrive, style == S::Industrial ? rand.range(0.2f, 0.4f) : 0.0f);
}

void perc(Kit& kit, Style style, Rand& rand)
{
    // A repeated entry raises the odds without costing a draw: Dub's row 3, 1, 3 gives model 3 two
    // times in three.
    const int model = rand.pick(percModels[styleIndex(style)]);
    kit.set(param::percModel, toFloat(model));
    kit.set(param::percTune, rand.range(-5, 5));
    kit.set(param::percDecay, model == kPercMetal ? rand.range(0.4f, 0.9f) : rand.range(0.12f, 0.3f));
    // The wide bend can occur only for Industrial and Electro, the two styles whose rows in
    // percModels hold model 5.
    kit.set(param::percBend, model == kPercZap ? rand.range(24, 40) : rand.range(4, 16));
    kit.set(param::percTone, rand.range(0.3f, 0.7f));
    kit.set(param::percNoise, rand.range(0, 0.25f));
    kit.set(param::percDrive, style == S::Industrial ? rand.range(0.4f, 0.7f) : rand.range(0, 0.15f));
    kit.set(param::percScatter,
            is(style, { S::Minimal, S::Hypnotic }) ? rand.range(0.3f, 0.6f) : rand.range(0, 0.3f));
}

// Takes eleven draws for Acid and Industrial and ten for the others. Several settings are
// constants in one style and drawn in another, so turning a constant into a range, even one with
// equal ends, shifts the stream for that style.
void bass(Kit& kit, Style style, Rand& rand)
{
    const bool acid = style == S::Acid;
    const bool dub = style == S::Dub;
    const bool industrial = style == S::Industrial;

    kit.set(param::bassFilter, acid ? 0.0f : is(style, { S::Minimal, S::Dub }) ? 2.0f : 1.0f);

    // The branches differ in form but not in cost. Electro gets exactly 1 or 0.5, Acid gets 1 with
    // probability 0.3 and otherwise 0, and the remaining styles get a value spread over their
    // range.
    if (industrial)
        kit.set(param::bassWave, rand.range(0.5f, 1));
    else if (style == S::Electro)
        kit.set(param::bassWave, rand.pick({ 1.0f, 0.5f }));
    else if (acid)
        kit.set(param::bassWave, rand.chance(0.3f) ? 1.0f : 0.0f);
    else
        kit.set(param::bassWave, rand.range(0, 0.35f));

    kit.set(param::bassPulse, rand.range(0.3f, 0.5f));

    if (acid)
        kit.set(param::bassSub, 0);
    else if (is(style, { S::Hypnotic, S::Dub }))
        kit.set(param::bassSub, rand.range(0.35f, 0.6f));
    else
        kit.set(param::bassSub, rand.range(0.1f, 0.35f));

    kit.set(param::bassDetune, acid ? 0.0f : rand.range(0, 0.25f));

    // Acid gets octave 1 in two cases of three, Industrial in one of two. The constant 0 for the
    // other styles takes no draw.
    if (acid)
        kit.set(param::bassOctave, toFloat(rand.pick({ 0, 1, 1 })));
    else if (industrial)
        kit.set(param::bassOctave, toFloat(rand.pick({ 0, 1 })));
    else
        kit.set(param::bassOctave, 0);

    kit.set(param::bassGlide, acid ? rand.range(0.05f, 0.08f) : 0.06f);

    if (industrial)
        kit.set(param::bassDrive, rand.range(0.5f, 0.8f));
    else if (acid)
        kit.set(param::bassDrive, rand.range(0.25f, 0.45f));
    else
        kit.set(param::bassDrive, rand.range(0.12f, 0.3f));

    // Acid's value lies from 1 up to, but not at, 2: nextFloat stops at 1 - 2^-23, and 2 - 2^-23
    // is still a float of its own, so the sum does not round up to 2.
    if (acid)
        kit.set(param::bassAmp, 1.0f + rand.nextFloat());
    else if (dub)
        kit.set(param::bassAmp, rand.range(0.8f, 1.5f));
    else if (industrial)
        kit.set(param::bassAmp, rand.range(0.12f, 0.2f));
    else
        kit.set(param::bassAmp, rand.range(0.22f, 0.45f));

    if (acid)
        kit.set(param::bassCutoff, rand.range(240, 560));
    else if (dub)
        kit.set(param::bassCutoff, rand.range(120, 200));
    else if (industrial)
        kit.set(param::bassCutoff, rand.range(260, 480));
    else
        kit.set(param::bassCutoff, rand.range(170, 360));

    kit.set(param::bassReso, acid ? rand.range(0.74f, 0.9f) : rand.range(0.15f, 0.4f));

    if (acid)
        kit.set(param::bassEnv, rand.range(0.45f, 0.75f));
    else if (dub)
        kit.set(param::bassEnv, rand.range(0.1f, 0.2f));
    else
        kit.set(param::bassEnv, rand.range(0.3f, 0.5f));

    kit.set(param::bassDecay, acid ? rand.range(0.15f, 0.4f) : rand.range(0.1f, 0.22f));
    kit.set(param::bassAccent, acid ? rand.range(0.6f, 0.9f) : 0.4f);
    kit.set(param::bassKtrk, 0.3f);
}

// Detroit takes fifteen draws and the other styles twelve: its strum, attack and sustain are
// drawn, while the others use constants there.
void stab(Kit& kit, Style style, Rand& rand)
{
    const bool detroit = style == S::Detroit;
    const bool dub = style == S::Dub;
    const bool industrial = style == S::Industrial;

    kit.set(param::stabChord, toFloat(rand.pick(chordsByStyle[styleIndex(style)])));
    kit.set(param::stabVoicing, rand.range(0.2f, 0.6f));
    kit.set(param::stabWave, industrial ? rand.range(0.6f, 0.9f) : rand.range(0, 0.4f));
    kit.set(param::stabDetune, rand.range(0.15f, 0.35f));
    kit.set(param::stabWidth, rand.range(0.5f, 0.85f));
    kit.set(param::stabOctave, 0);
    kit.set(param::stabStrum, detroit ? rand.range(0, 0.3f) : 0.0f);
    kit.set(param::stabDrive, industrial ? rand.range(0.4f, 0.6f) : rand.range(0.05f, 0.2f));

    if (dub)
        kit.set(param::stabCutoff, rand.range(500, 1100));
    else if (detroit)
        kit.set(param::stabCutoff, rand.range(1500, 3200));
    else
        kit.set(param::stabCutoff, rand.range(900, 2200));

    kit.set(param::stabReso, dub ? rand.range(0.35f, 0.55f) : rand.range(0.15f, 0.4f));
    kit.set(param::stabEnv, rand.range(0.3f, 0.55f));
    kit.set(param::stabFdecay, rand.range(0.12f, 0.3f));

    if (detroit)
    {
        kit.set(param::stabAttack, rand.range(0.01f, 0.05f));
        // One draw, from 1 to just under 2, as for the Acid bass amp; the other styles draw a much
        // shorter decay of 0.2 to 0.45.
        kit.set(param::stabDecay, 1.0f + rand.nextFloat());
    }
    else
    {
        kit.set(param::stabAttack, 0.002f);
        kit.set(param::stabDecay, rand.range(0.2f, 0.45f));
    }

    kit.set(param::stabSustain, detroit ? rand.range(0.2f, 0.4f) : 0.0f);

    if (dub)
        kit.set(param::stabRelease, rand.range(0.4f, 0.9f));
    else if (detroit)
        kit.set(param::stabRelease, rand.range(0.6f, 1.2f));
    else
        kit.set(param::stabRelease, rand.range(0.2f, 0.5f));
}

// Takes eleven draws in most styles, ten for Detroit, whose octave is fixed, and twelve for
// Industrial, which also draws noise, and Electro, which also draws a pitch envelope amount.
void signal(Kit& kit, Style style, Rand& rand)
{
    const bool industrial = style == S::Industrial;

    kit.set(param::sigRatio, toFloat(rand.pick(ratios[styleIndex(style)])));
    kit.set(param::sigIndex, industrial ? rand.range(0.6f, 0.9f) : rand.range(0.25f, 0.55f));
    kit.set(param::sigFold, industrial ? rand.range(0.4f, 0.8f) : rand.range(0, 0.3f));
    kit.set(param::sigFeedback, industrial ? rand.range(0.3f, 0.6f) : rand.range(0, 0.2f));
    kit.set(param::sigModdecay, rand.range(0.08f, 0.35f));
    kit.set(param::sigNoise, industrial ? rand.range(0.1f, 0.3f) : 0.0f);
    // Outside Detroit the octave is -1 in one case of three and 0 otherwise.
    kit.set(param::sigOctave, style == S::Detroit ? 0.0f : toFloat(rand.pick({ 0, 0, -1 })));
    kit.set(param::sigGlide, 0.002f);
    kit.set(param::sigMode, toFloat(rand.pick({ 0, 1, 1 })));
    kit.set(param::sigCutoff, rand.range(2500, 6500));
    kit.set(param::sigReso, rand.range(0.15f, 0.45f));
    kit.set(param::sigAttack, 0.001f);
    kit.set(param::sigDecay, style == S::Dub ? rand.range(0.3f, 0.6f) : rand.range(0.08f, 0.2f));
    kit.set(param::sigSustain, 0);
    kit.set(param::sigPenv, style == S::Electro ? toFloat(rand.pick({ 24, -24, 36 })) : 0.0f);
    kit.set(param::sigPdecay, rand.range(0.02f, 0.08f));
}

// Works in layers: common values for each track, then the two drawn pans, then the style's own
// changes. The order matters because a later write replaces an earlier one; with the switch first,
// the loop would put the base values back.
void channelStrips(Kit& kit, Style style, Rand& rand)
{
    for (int t = 0; t < kNumTracks; ++t)
    {
        // Drawn for every track, even where the switch then sets a fixed level: Industrial's kick
        // gets 0.74 plus or minus 0.03 and then 0.72. Skipping the overwritten draw would change
        // the levels of the tracks after it and everything later in the stream.
        kit.set(param::track(t, param::level), kBaseLevel[t] + rand.range(-0.03f, 0.03f));
        kit.set(param::track(t, param::pan), 0);
        kit.set(param::track(t, param::duck), kBaseDuck[t]);
        kit.set(param::track(t, param::echo), kBaseEcho[t]);
        kit.set(param::track(t, param::halle), kBaseHalle[t]);
        kit.set(param::track(t, param::chtone), 0);
        kit.set(param::track(t, param::length), 0.5f);
        kit.set(param::track(t, param::swing), 1);
        kit.set(param::track(t, param::chance), 1);
    }
    // Replaces the centre pan written by the loop; the other six tracks stay at 0.
    kit.set(param::track(kTrackPerc, param::pan), rand.range(-0.25f, 0.25f));
    kit.set(param::track(kTrackOpen, param::pan), rand.range(-0.1f, 0.1f));

    // There is no default and the styles without changes are listed, so a compiler that warns
    // about unhandled enumerators can point out a style added later.
    switch (style)
    {
        case S::Hypnotic:
            kit.set(param::track(kTrackPerc, param::echo), 0.3f);
            kit.set(param::track(kTrackSignal, param::echo), 0.35f);
            kit.set(param::track(kTrackClap, param::halle), 0.35f);
            break;
        case S::Industrial:
            kit.set(param::track(kTrackKick, param::level), 0.72f);
            kit.set(param::track(kTrackBass, param::duck), 0.5f);
            break;
        case S::Acid:
            kit.set(param::track(kTrackBass, param::duck), 0.35f);
            kit.set(param::track(kTrackBass, param::level), 0.6f);
            // 0.12 in about 40 percent of Acid sets. Both outcomes cost the one draw made by
            // chance.
            kit.set(param::track(kTrackBass, param::echo), rand.chance(0.4f) ? 0.12f : 0.0f);
            break;
        case S::Dub:
            kit.set(param::track(kTrackStab, param::echo), rand.range(0.55f, 0.75f));
            kit.set(param::track(kTrackStab, param::halle), rand.range(0.35f, 0.5f));
            kit.set(param::track(kTrackStab, param::level), 0.6f);
            kit.set(param::track(kTrackClap, param::echo), 0.3f);
            kit.set(param::track(kTrackClap, param::halle), 0.35f);
            break;
        case S::Minimal:
            kit.set(param::track(kTrackKick, param::level), 0.7f);
            kit.set(param::track(kTrackBass, param::duck), 0.3f);
            break;
        case S::PeakTime:
        case S::Detroit:
        case S::Electro: break;
    }
}

void halle(Kit& kit, Style style, Rand& rand)
{
    kit.set(param::halOn, 1);
    kit.set(param::halSize, rand.range(0.55f, 0.85f));
    // The style selects one of three ranges and each branch draws once, so this function takes
    // eight draws in every style.
    if (is(style, { S::Dub, S::Hypnotic }))
        kit.set(param::halDecay, rand.range(5, 9));
    else if (style == S::Minimal)
        kit.set(param::halDecay, rand.range(1.5f, 3));
    else
        kit.set(param::halDecay, rand.range(2.5f, 5));
    kit.set(param::halDamp, rand.range(0.45f, 0.7f));
    kit.set(param::halPre, rand.range(0.015f, 0.05f));
    kit.set(param::halConcrete, rand.range(0.3f, 0.6f));
    kit.set(param::halMod, rand.range(0.25f, 0.45f));
    kit.set(param::halWidth, 1);
    kit.set(param::halLowcut, rand.range(160, 320));
    kit.set(param::halReturn, 0.8f);
    kit.set(param::halDuck, rand.range(0.25f, 0.5f));
}

void echo(Kit& kit, Style style, Rand& rand)
{
    const bool dub = style == S::Dub;
    kit.set(param::echOn, 1);
    // The lists differ in length, so the same draw can land on different entries: a raw value of
    // 0xC0000000 scales to index 2 of three, giving 6, and to index 3 of four, giving 9.
    kit.set(param::echDiv, dub ? toFloat(rand.pick({ 6, 9, 6 })) : toFloat(rand.pick({ 6, 3, 6, 9 })));
    kit.set(param::echFb, dub ? rand.range(0.55f, 0.7f) : rand.range(0.35f, 0.55f));
    kit.set(param::echTone, dub ? rand.range(1800, 3000) : rand.range(2500, 5000));
    kit.set(param::echLowcut, rand.range(220, 480));
    kit.set(param::echWow, dub ? rand.range(0.3f, 0.5f) : rand.range(0.1f, 0.3f));
    // Dub draws its mode and the others use a constant, which makes nine draws here for Dub
    // against eight.
    kit.set(param::echMode, dub ? toFloat(rand.pick({ 2, 1 })) : 1.0f);
    kit.set(param::echDrive, rand.range(0.15f, 0.4f));
    kit.set(param::echTohalle, rand.range(0.2f, 0.4f));
    kit.set(param::echReturn, 0.8f);
    kit.set(param::echDuck, rand.range(0.3f, 0.5f));
}

void busAndMaster(Kit& kit, Style style, Rand& rand)
{
    const bool industrial = style == S::Industrial;
    kit.set(param::duckDepth, is(style, { S::Minimal, S::Acid }) ? rand.range(0.55f, 0.75f) : rand.range(0.75f, 0.95f));
    kit.set(param::duckAttack, rand.range(0.002f, 0.006f));
    kit.set(param::duckRelease, rand.range(0.14f, 0.26f));
    kit.set(param::duckCurve, rand.range(0.35f, 0.65f));

    // Switched off, but its mode and rate are still drawn and stored; making those draws depend on
    // the switch would shift the master values below.
    kit.set(param::strOn, 0);
    kit.set(param::strMode, toFloat(rand.pick({ 0, 1 })));
    kit.set(param::strRate, toFloat(rand.pick({ 3, 5, 3 })));
    kit.set(param::strDepth, 1);

    kit.set(param::mstFilter, 0);
    kit.set(param::mstFilterres, 0.3f);
    kit.set(param::mstSpace, 1);
    kit.set(param::mstLow, 0);
    kit.set(param::mstHigh, 0);
    kit.set(param::mstDrive, industrial ? rand.range(0.35f, 0.5f) : rand.range(0.1f, 0.25f));
    // Industrial's glue is a constant and takes no draw, unlike its drive on the line before, so
    // its stream is one step shorter here than that of the other styles.
    kit.set(param::mstGlue, industrial ? 0.45f : rand.range(0.2f, 0.4f));
    kit.set(param::mstWidth, rand.range(1, 1.12f));
    kit.set(param::mstVolume, kMasterVolumeDb);
    kit.set(param::grvQuant, kQuantOneBar);
}
} // namespace

// The index is not checked, so it must be valid both in params() and in the target's values.
// Nothing is rejected: a value that does not fit is replaced by one that does, stored and counted.
void Kit::set(int index, float value)
{
    const ParamInfo& info = params()[static_cast<size_t>(index)];
    float v = std::isfinite(value) ? value : info.def;
    // Runs after the finite test because clamping does not remove a NaN, and before rounding,
    // which keeps a value in range as long as the bounds of a whole-number parameter are whole.
    v = std::clamp(v, info.min, info.max);
    if (info.kind != Kind::Float)
        v = std::round(v);
    // Compares bits with the value as passed in, so replacing, clamping and rounding are all
    // noticed by one test. A 3.4 given to a whole-number parameter is stored as 3 and counted,
    // while 3.0 passes uncounted.
    if (std::memcmp(&v, &value, sizeof v) != 0)
        ++adjusted;
    target.values[static_cast<size_t>(index)] = v;
}

// The order of these calls is part of the result, as all of them advance the same stream. A new
// group of values disturbs the existing sound values least when its draws come last, though the
// part builders would still start from a different state.
void sounds(Kit& kit, Style style, Rand& rand)
{
    groove(kit, style, rand);
    kickAndRumble(kit, style, rand);
    clap(kit, style, rand);
    closedHat(kit, style, rand);
    openHat(kit, style, rand);
    perc(kit, style, rand);
    bass(kit, style, rand);
    stab(kit, style, rand);
    signal(kit, style, rand);
    channelStrips(kit, style, rand);
    halle(kit, style, rand);
    echo(kit, style, rand);
    busAndMaster(kit, style, rand);
}
} // namespace kv::factory
