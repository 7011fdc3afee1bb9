/*
 * Checks the text shown for a parameter value, in full and in compact form. Most rows go through
 * the parameter catalogue, so they depend on the unit, kind and range stored under each id as well
 * as on the formatter. Units that the catalogue does not use are tested with entries built by
 * hand. The last test runs non-finite and huge values through the whole catalogue, where each must
 * still give some text.
 */
#include "model/Params.h"
#include "model/ValueText.h"

#include <gtest/gtest.h>

#include <limits>

namespace kv
{
namespace
{
// The id must be in the catalogue: the index is cast and used without a check, and a negative one
// would become a huge position.
const ParamInfo& entry(const char* id)
{
    return params()[static_cast<size_t>(paramIndex(id))];
}

// Sets just the id, unit and range, so the kind and all other fields keep the defaults of
// ParamInfo.
ParamInfo withUnit(Unit unit, float min = 0.0f, float max = 1.0f)
{
    ParamInfo info;
    info.id = "test_value";
    info.unit = unit;
    info.min = min;
    info.max = max;
    return info;
}

struct Case
{
    const char* id;
    float value;
    // Asks for the short form, which drops or shortens the unit: 1200 Hz reads 1.2k instead of 1.2
    // kHz.
    bool compact;
    const char* text;
};

// The table pins the edges where the wording changes. A choice is rounded and then held to the
// list, so 2.49 gives the third name, 2.5 the fourth, and 99 the last. Hertz pick their unit
// before rounding, which is why 999.6 reads 1000 Hz and not 1 kHz.
TEST(ValueText, CatalogueEntries)
{
    // Some expected texts come from curves. The kick_level rows fit a gain of twice the squared
    // value: 0.5 gives 0.5, or -6.0 dB, and 1 gives 2, or +6.0 dB. The kick_length rows fit 4 to
    // the power of 2v - 1: 0.375 gives 4 to the power of -0.25, about 0.71. A change to either
    // curve must change these rows too.
    const Case cases[] = {
        // Bool and choice
        { "open_choke", 0.5f, false, "OFF" },
        { "open_choke", 0.51f, false, "ON" },
        { "clap_model", 2.5f, false, "SNAP" },
        { "clap_model", 2.49f, false, "RIM" },
        { "clap_model", -1.0f, false, "CLAP" },
        { "clap_model", 99.0f, false, "SNAP" },
        // Int counts and octaves
        { "kick_pulses", 1.0f, false, "1 HIT" },
        { "kick_pulses", 0.0f, false, "OFF" },
        { "kick_pulses", 5.0f, true, "5" },
        { "kick_pulses", 5.0f, false, "5 HITS" },
        { "hat_accents", 2.0f, false, "2 HITS" },
        { "hat_accents", 0.0f, true, "OFF" },
        { "kick_shift", 0.0f, false, "0" },
        { "kick_shift", 5.0f, false, "+5" },
        { "kick_rotate", 7.0f, false, "+7" },
        { "bass_octave", -1.0f, false, "-1 OCT" },
        { "bass_octave", 1.0f, false, "+1 OCT" },
        { "bass_octave", 0.0f, true, "0 OCT" },
        // Percent: exact halves to the even neighbour
        { "hat_tone", 0.125f, false, "12%" },
        { "hat_tone", 0.375f, false, "38%" },
        { "grv_swing", 0.54f, false, "54%" },
        { "mst_width", 2.0f, false, "200%" },
        // Seconds
        { "duck_attack", 0.0009f, false, "0.90 ms" },
        { "kick_btime", 0.035f, false, "35 ms" },
        { "kick_btime", 0.0025f, false, "2.5 ms" },
        { "hal_pre", 0.1f, false, "100 ms" },
        { "kick_btime", 0.25f, false, "250 ms" },
        { "kick_decay", 1.0f, false, "1 s" },
        { "hal_decay", 4.5f, false, "4.5 s" },
        { "bass_amp", 2.25f, false, "2.25 s" },
        { "hal_decay", 12.5f, false, "12.5 s" },
        { "hal_decay", 20.0f, false, "20 s" },
        // Decibels, gain and plain
        { "kick_level", 0.0f, false, "-INF" },
        { "kick_level", 0.0005f, false, "-INF" },
        { "kick_level", 0.0006f, false, "-122.9 dB" },
        { "kick_level", 1.0f, false, "+6.0 dB" },
        { "kick_level", 0.5f, false, "-6.0 dB" },
        { "kick_level", 0.708f, false, "0.0 dB" },
        { "kick_level", 0.7075f, false, "0.0 dB" }, // rounds to zero from below: no minus sign
        { "mst_low", 0.0f, false, "0.0 dB" },
        { "mst_low", -0.04f, false, "0.0 dB" },
        { "mst_volume", -3.0f, false, "-3.0 dB" },
        { "mst_high", 4.5f, true, "+4.5 dB" },
        // Pan
        { "kick_pan", -0.5f, false, "L50" },
        { "kick_pan", 0.12f, false, "R12" },
        { "kick_pan", 0.004f, false, "CENTER" },
        { "kick_pan", -0.004f, false, "CENTER" },
        // Filter tilt
        { "mst_filter", 0.01f, false, "OPEN" },
        { "mst_filter", -0.019f, false, "OPEN" },
        { "mst_filter", -1.0f, false, "LP 150" },
        { "mst_filter", 1.0f, false, "HP 3k" },
        { "kick_chtone", 1.0f, true, "HP 3k" },
        // Hertz
        { "bass_cutoff", 999.6f, false, "1000 Hz" },
        { "bass_cutoff", 1000.0f, false, "1 kHz" },
        { "bass_cutoff", 1234.0f, false, "1.23 kHz" },
        { "bass_cutoff", 1200.0f, true, "1.2k" },
        { "bass_cutoff", 12500.0f, false, "12.5 kHz" },
        { "kick_tune", 48.0f, true, "48" },
        { "kick_tune", 48.0f, false, "48 Hz" },
        { "kick_tune", 140.5f, false, "140 Hz" },
        // Semitones
        { "clap_tune", 12.0f, false, "+12 st" },
        { "clap_tune", -3.5f, false, "-3.5 st" },
        { "clap_tune", 0.0f, false, "0 st" },
        { "clap_tune", -0.04f, false, "0 st" },
        { "clap_tune", 0.25f, true, "+0.3" },
        // Tempo and length
        { "grv_tempo", 128.0f, false, "128.0 BPM" },
        { "grv_tempo", 128.0f, true, "128.0" },
        { "kick_length", 0.5f, false, "x1" },
        { "kick_length", 0.0f, false, "x0.25" },
        { "kick_length", 1.0f, false, "x4" },
        { "kick_length", 0.375f, false, "x0.71" },
    };
    // The checks do not stop the loop, so one run reports every wrong row with its id and value.
    for (const Case& c : cases)
        EXPECT_EQ(formatValue(entry(c.id), c.value, c.compact), c.text) << c.id << " " << c.value;
}

TEST(ValueText, UnitsNoEntryUses)
{
    EXPECT_EQ(formatValue(withUnit(Unit::SignedPercent, -1, 1), 0.25f, false), "+25%");
    EXPECT_EQ(formatValue(withUnit(Unit::SignedPercent, -1, 1), -0.25f, false), "-25%");
    // -0.1 percent rounds to zero and must lose its minus sign; the None row with -0.001 checks
    // the same.
    EXPECT_EQ(formatValue(withUnit(Unit::SignedPercent, -1, 1), -0.001f, false), "0%");
    EXPECT_EQ(formatValue(withUnit(Unit::Cents, -100, 100), 12.0f, false), "+12 ct");
    EXPECT_EQ(formatValue(withUnit(Unit::Cents, -100, 100), -7.0f, false), "-7 ct");
    // 12.5 lies outside the default range of 0 to 1 and is still printed as it is, so the
    // formatter does not clamp plain numbers.
    EXPECT_EQ(formatValue(withUnit(Unit::Plain), 12.5f, false), "12.5");
    EXPECT_EQ(formatValue(withUnit(Unit::Plain), 3.0f, false), "3");
    EXPECT_EQ(formatValue(withUnit(Unit::None), 120.0f, false), "120");
    EXPECT_EQ(formatValue(withUnit(Unit::None), -0.001f, false), "0");
    EXPECT_EQ(formatValue(withUnit(Unit::Hertz, 0, 100), 9.5f, false), "9.5 Hz");
    EXPECT_EQ(formatValue(withUnit(Unit::Hertz, 0, 100), 9.5f, true), "9.5");

    // A choice without any names has nothing to pick from and gives an empty text.
    ParamInfo noChoices = withUnit(Unit::None);
    noChoices.kind = Kind::Choice;
    EXPECT_EQ(formatValue(noChoices, 1.0f, false), "");
}

TEST(ValueText, NonFiniteValuesGiveText)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 3.0e38 is finite but close to the largest float, about 3.4e38, so even doubling it in float
    // overflows. Such values must survive the scaling inside the formatter just as real infinities
    // do.
    for (const ParamInfo& info : params())
        for (float value : { nan, inf, -inf, 3.0e38f, -3.0e38f })
            for (bool compact : { false, true })
                EXPECT_FALSE(formatValue(info, value, compact).isEmpty()) << info.id << " " << value;

    // NaN has no nearest choice and falls to the first name, while infinity ends at the last one,
    // as 99 does in the table above.
    EXPECT_EQ(formatValue(entry("clap_model"), nan, false), "CLAP");
    EXPECT_EQ(formatValue(entry("clap_model"), inf, false), "SNAP");
    EXPECT_EQ(formatValue(entry("kick_pulses"), -inf, false), "OFF");
}
} // namespace
} // namespace kv
