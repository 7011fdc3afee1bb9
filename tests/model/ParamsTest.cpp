/*
 * Checks the parameter catalogue, first as plain data and then as the host sees it. The data tests
 * fix the position of entries, the repeating block of each track, selected rows in full and the
 * rules that hold for the whole list. The host tests build a layout from the same catalogue,
 * register it with a stub processor and compare ids, defaults, conversions and texts. Position
 * matters throughout: the param:: constants, the catalogue and the host's parameter list must
 * agree on one index for one parameter.
 */
#include "model/Choices.h"
#include "model/ParamLayout.h"
#include "model/Params.h"
#include "model/Vocabulary.h"

#include <gtest/gtest.h>

#include <set>

namespace kv
{
namespace
{
// Looks a row up by id. The check is non-fatal because gtest's ASSERT macros need a void function;
// for an unknown id the index is raised to 0, so the caller gets the first row along with a
// recorded failure instead of reading out of bounds.
const ParamInfo& entry(const char* id)
{
    const int index = paramIndex(id);
    EXPECT_GE(index, 0) << id;
    return params()[static_cast<size_t>(std::max(index, 0))];
}

// Eight tracks of 15 entries fill 0 to 119, and the sound blocks follow up to 256. Inserting an
// entry shifts all later ones, so the literal numbers are deliberate anchors.
TEST(Params, LayoutOfIndices)
{
    const auto& list = params();
    ASSERT_EQ(list.size(), 257u);
    EXPECT_EQ(list[0].id, "kick_level");
    EXPECT_FLOAT_EQ(list[0].def, 0.74f);
    // Track 5 at offset 9: 5 * 15 + 9 = 84. The last track ends at 7 * 15 + 14 = 119.
    EXPECT_EQ(list[84].id, "bass_shift");
    EXPECT_EQ(list[119].id, "signal_chance");
    EXPECT_EQ(list[120].id, "kick_tune");
    EXPECT_EQ(list[213].id, "hal_on");
    EXPECT_EQ(list[256].id, "grv_quant");
    EXPECT_EQ(list[256].choices, juce::StringArray({ "1 BEAT", "1 BAR", "2 BARS", "4 BARS" }));
    // A choice's default is an index into its list, so 1 selects "1 BAR".
    EXPECT_FLOAT_EQ(list[256].def, 1.0f);

    // First entry of every sound block and its section.
    const std::pair<int, const char*> firsts[] = { { 120, "kick_tune" }, { 134, "clap_model" }, { 142, "hat_model" },
                                                   { 150, "open_model" }, { 158, "perc_model" }, { 166, "bass_wave" },
                                                   { 181, "stab_chord" }, { 197, "sig_ratio" }, { 224, "ech_on" },
                                                   { 235, "duck_depth" }, { 239, "str_on" }, { 243, "mst_filter" },
                                                   { 252, "grv_tempo" } };
    for (auto [index, id] : firsts)
        EXPECT_EQ(list[static_cast<size_t>(index)].id, id) << index;

    for (int i = 0; i < 257; ++i)
    {
        // Below 120 the section is the track number by integer division, as 84 / 15 = 5. Above
        // that the bounds are the first indices of the track sound blocks, and from 213 on entries
        // belong to no track and carry -1.
        const int expected = i < 120 ? i / 15
                             : i < 134 ? 0 : i < 142 ? 1 : i < 150 ? 2 : i < 158 ? 3
                             : i < 166 ? 4 : i < 181 ? 5 : i < 197 ? 6 : i < 213 ? 7 : -1;
        EXPECT_EQ(list[static_cast<size_t>(i)].section, expected) << list[static_cast<size_t>(i)].id;
    }
    // The named constants are compared with literals too, so they can't drift away from the
    // catalogue positions checked above.
    EXPECT_EQ(param::kickTune, 120);
    EXPECT_EQ(param::grvQuant, 256);
    EXPECT_EQ(param::track(5, param::shift), 84);
}

TEST(Params, PerTrackBlockFollowsItsPattern)
{
    const auto& list = params();
    // The order of the keys is the offset within a track's block; entry k of track t sits at 15 *
    // t + k, so "halle" of track 7 is 7 * 15 + 8 = 113.
    const char* keys[15] = { "level", "pan", "mute", "solo", "chtone", "length", "duck", "echo",
                             "halle", "shift", "swing", "pulses", "rotate", "accents", "chance" };
    for (int t = 0; t < kNumTracks; ++t)
    {
        // Ids use the short track name in lower case, while the displayed names start with the
        // long one.
        const juce::String prefix = juce::String(kTrackNames[t]).toLowerCase() + "_";
        for (int k = 0; k < 15; ++k)
        {
            const ParamInfo& info = list[static_cast<size_t>(15 * t + k)];
            EXPECT_EQ(info.id, prefix + keys[k]);
            EXPECT_TRUE(info.name.startsWith(juce::String(kTrackLong[t]) + " ")) << info.name;
            EXPECT_FALSE(info.logScale);
        }
        // Offset 2 is mute and offset 10 is swing. Despite its name, the per-track swing is a
        // switch that is on by default; the amount is the separate grv_swing.
        EXPECT_EQ(list[static_cast<size_t>(15 * t + 2)].kind, Kind::Bool);
        EXPECT_EQ(list[static_cast<size_t>(15 * t + 10)].kind, Kind::Bool);
        EXPECT_FLOAT_EQ(list[static_cast<size_t>(15 * t + 10)].def, 1.0f);
    }
    EXPECT_EQ(list[127].name, "Kick Shape");
    EXPECT_EQ(entry("signal_halle").name, "Signal Halle Send");
    EXPECT_EQ(entry("clap_chtone").name, "Clap Channel Tone");
    // Block structure is shared but defaults are not: these sends and levels are set per track, so
    // they are sampled one by one.
    EXPECT_FLOAT_EQ(entry("bass_duck").def, 0.6f);
    EXPECT_FLOAT_EQ(entry("stab_echo").def, 0.25f);
    EXPECT_FLOAT_EQ(entry("perc_halle").def, 0.15f);
    EXPECT_FLOAT_EQ(entry("hat_level").def, 0.52f);
}

TEST(Params, RowsCheckedFieldByField)
{
    // Field order follows the initialisers below. The label is compared with shortName, and log
    // and varies with the flags logScale and varies.
    struct Row
    {
        const char* id;
        const char* name;
        const char* label;
        float min, max, def;
        Kind kind;
        Unit unit;
        bool log, varies;
    };
    // Rows are picked to cover each kind and a spread of units and ranges, including negative
    // minimums. For a Choice the range is one of indices: rum_delay runs from 0 to 5 and starts at
    // 2.
    const Row rows[] = {
        { "kick_btime", "Kick Bend Time", "B.TIME", 0.002f, 0.25f, 0.035f, Kind::Float, Unit::Seconds, true, true },
        { "rum_delay", "Rumble Delay", "R.DELAY", 0, 5, 2, Kind::Choice, Unit::None, false, true },
        { "hat_reso", "Hat Resonance", "RESO", 0, 1, 0.3f, Kind::Float, Unit::Percent, false, true },
        { "open_choke", "Open Choke", "CHOKE", 0, 1, 1, Kind::Bool, Unit::None, false, false },
        { "perc_tune", "Perc Tune", "TUNE", -36, 36, 0, Kind::Float, Unit::Semitones, false, true },
        { "bass_pulse", "Bass Pulse Width", "PULSE", 0.05f, 0.5f, 0.5f, Kind::Float, Unit::Percent, false, true },
        { "bass_ktrk", "Bass Key Track", "KEYTRACK", 0, 1, 0.3f, Kind::Float, Unit::Percent, false, true },
        { "stab_attack", "Stab Attack", "ATTACK", 0.001f, 2, 0.002f, Kind::Float, Unit::Seconds, true, true },
        { "sig_octave", "Signal Octave", "OCTAVE", -3, 2, 0, Kind::Int, Unit::Octave, false, true },
        { "sig_moddecay", "Signal Mod Decay", "MOD DEC", 0.01f, 4, 0.25f, Kind::Float, Unit::Seconds, true, true },
        { "hal_pre", "Halle Predelay", "PREDELAY", 0, 0.3f, 0.03f, Kind::Float, Unit::Seconds, false, true },
        { "ech_tohalle", "Echo Into Halle", "TO HALLE", 0, 1, 0.3f, Kind::Float, Unit::Percent, false, true },
        { "duck_attack", "Duck Attack", "ATTACK", 0.0005f, 0.05f, 0.004f, Kind::Float, Unit::Seconds, true, true },
        { "mst_filter", "DJ Filter", "FILTER", -1, 1, 0, Kind::Float, Unit::FilterTilt, false, false },
        { "mst_width", "Master Width", "WIDTH", 0, 2, 1, Kind::Float, Unit::Percent, false, true },
        { "mst_volume", "Master Volume", "VOLUME", -30, 6, -3, Kind::Float, Unit::Decibels, false, false },
        { "grv_tempo", "Tempo", "TEMPO", 60, 200, 128, Kind::Float, Unit::Bpm, false, false },
        { "grv_swing", "Swing", "SWING", 0.5f, 0.75f, 0.54f, Kind::Float, Unit::SwingPercent, false, false },
        { "grv_root", "Key", "KEY", 0, 11, 9, Kind::Choice, Unit::None, false, false },
        { "kick_accents", "Kick Euclid Accents", "ACCENTS", 0, 16, 0, Kind::Int, Unit::Count, false, false },
        { "signal_length", "Signal Length", "LENGTH", 0, 1, 0.5f, Kind::Float, Unit::LengthScale, false, true },
    };
    for (const Row& row : rows)
    {
        const ParamInfo& info = entry(row.id);
        SCOPED_TRACE(row.id);
        EXPECT_EQ(info.name, row.name);
        EXPECT_EQ(info.shortName, row.label);
        EXPECT_FLOAT_EQ(info.min, row.min);
        EXPECT_FLOAT_EQ(info.max, row.max);
        EXPECT_FLOAT_EQ(info.def, row.def);
        EXPECT_EQ(info.kind, row.kind);
        EXPECT_EQ(info.unit, row.unit);
        EXPECT_EQ(info.logScale, row.log);
        EXPECT_EQ(info.varies, row.varies);
    }
    // An index past the end of a juce::StringArray yields an empty string, so a list that became
    // too short fails the comparison without reading out of bounds.
    EXPECT_EQ(entry("sig_ratio").choices[15], "2.76");
    EXPECT_EQ(entry("ech_div").choices[11], "1 BAR");
    EXPECT_EQ(entry("perc_model").choices.size(), 8);
}

// Rules a new entry must meet whatever its block; a failure is traced to the entry by its id.
TEST(Params, InvariantsOverEveryEntry)
{
    std::set<juce::String> ids;
    int logCount = 0;
    for (const ParamInfo& info : params())
    {
        SCOPED_TRACE(info.id);
        // insert() reports false for an id already in the set, which is how a duplicate is caught.
        EXPECT_TRUE(ids.insert(info.id).second);
        EXPECT_EQ(info.id, info.id.toLowerCase());
        EXPECT_EQ(info.shortName, info.shortName.toUpperCase());
        // Eight characters is the limit, and labels such as KEYTRACK and TO HALLE use all of it.
        EXPECT_LE(info.shortName.length(), 8);
        EXPECT_LT(info.min, info.max);
        EXPECT_GE(info.def, info.min);
        EXPECT_LE(info.def, info.max);
        if (info.kind == Kind::Choice)
        {
            EXPECT_EQ(info.min, 0.0f);
            // The maximum is the last valid index, so six choices need a maximum of 5. Adding a
            // choice without raising it fails here.
            EXPECT_EQ(static_cast<int>(info.max), info.choices.size() - 1);
            // The default must be a whole number, since a fraction would point between two
            // choices.
            EXPECT_EQ(info.def, std::round(info.def));
        }
        else
        {
            EXPECT_TRUE(info.choices.isEmpty());
        }
        if (info.kind == Kind::Bool)
        {
            // A switch must not be marked as varying, and its range is exactly 0 to 1.
            EXPECT_FALSE(info.varies);
            EXPECT_EQ(info.min, 0.0f);
            EXPECT_EQ(info.max, 1.0f);
        }
        if (info.logScale)
        {
            ++logCount;
            // A logarithmic range works with the ratio max / min, so its minimum can't be 0.
            EXPECT_GT(info.min, 0.0f);
        }
        // Every Seconds entry but the predelay is logarithmic.
        if (info.unit == Unit::Seconds)
        {
            // Checked in both directions. The predelay starts at 0 and so can't be logarithmic.
            EXPECT_EQ(info.logScale, info.id != "hal_pre");
        }
    }
    // The total also catches a lost or added flag on an entry whose unit isn't Seconds, which the
    // rule above doesn't look at.
    EXPECT_EQ(logCount, 30);
}

TEST(Params, HostLayoutMatchesCatalogue)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout = createLayout();

    // Walk the layout through a throwaway processor so the parameters get their indices.
    struct Host : juce::AudioProcessor
    {
        const juce::String getName() const override { return "host"; }
        void prepareToPlay(double, int) override {}
        void releaseResources() override {}
        void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override { return 0; }
        bool acceptsMidi() const override { return true; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram(int) override {}
        const juce::String getProgramName(int) override { return {}; }
        void changeProgramName(int, const juce::String&) override {}
        void getStateInformation(juce::MemoryBlock&) override {}
        void setStateInformation(const void*, int) override {}
    } host;
    // The tree takes over the parameters and adds them to the processor in layout order. It keeps
    // a reference to host, so it is declared after it and destroyed first.
    juce::AudioProcessorValueTreeState tree(host, nullptr, "PARAMS", std::move(layout));

    const auto& hostParams = host.getParameters();
    ASSERT_EQ(hostParams.size(), 257);
    for (int i = 0; i < 257; ++i)
    {
        // The processor's list holds base-class pointers; the id and the range conversions need
        // the ranged type.
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(hostParams[i]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->paramID, params()[static_cast<size_t>(i)].id);
        // getDefaultValue() is normalised, so it is converted back to plain units before the
        // comparison with the catalogue.
        EXPECT_FLOAT_EQ(p->convertFrom0to1(p->getDefaultValue()), params()[static_cast<size_t>(i)].def) << p->paramID;
    }

    auto* tune = tree.getParameter("kick_tune");
    // Halfway along a logarithmic range lies the geometric mean, not the average: from 25 to 120
    // that is 25 * sqrt(120 / 25), about 54.77, where a linear range would give 72.5.
    EXPECT_NEAR(tune->convertFrom0to1(0.5f), 25.0f * std::sqrt(4.8f), 1e-3);
    EXPECT_NEAR(tune->convertTo0to1(54.772f), 0.5f, 1e-4);
    // 10 lies below the minimum of 25 and is clamped to the bottom of the range.
    EXPECT_FLOAT_EQ(tune->convertTo0to1(10.0f), 0.0f);
    EXPECT_FLOAT_EQ(tune->convertFrom0to1(1.0f), 120.0f);

    // getText() takes a normalised value, so 1.0 means the top of the range here, while the plain
    // values 3 below are converted first.
    EXPECT_EQ(tree.getParameter("kick_level")->getText(1.0f, 64), "+6.0 dB");
    auto* scale = tree.getParameter("grv_scale");
    EXPECT_EQ(scale->getText(scale->convertTo0to1(3.0f), 64), "HARM MINOR");
    auto* pulses = tree.getParameter("kick_pulses");
    EXPECT_EQ(pulses->getText(pulses->convertTo0to1(3.0f), 64), "3 HITS");
    EXPECT_EQ(dynamic_cast<juce::AudioParameterBool*>(tree.getParameter("open_choke"))->get(), true);
}
// A value taken through a range and back comes out as the same float, both
// ways: a restored state then reads back and sounds exactly as it was saved.
TEST(Params, HostRangesRoundTripExactly)
{
    // A fixed seed draws the same values on each run, so a failure can be repeated.
    juce::Random random(3);
    for (int i = 0; i < kNumParams; ++i)
    {
        const ParamInfo& info = params()[static_cast<size_t>(i)];
        // Choices, switches and whole-number entries are left out; the exact round trip is tested
        // on continuous ranges.
        if (info.kind != Kind::Float)
            continue;
        const juce::NormalisableRange<float> range = hostRange(info);
        int moved = 0;
        for (int k = 0; k < 5000; ++k)
        {
            // The starting point is a value the range itself produced, not the raw random number:
            // several normalised floats may round to one plain value, so an arbitrary input need
            // not survive, but an output must.
            const float plain = range.convertFrom0to1(random.nextFloat());
            moved += range.convertFrom0to1(range.convertTo0to1(plain)) != plain ? 1 : 0;
            // The other direction starts from a plain value within the limits, normalises it once
            // and expects that normalised float to come back.
            const float normalised = range.convertTo0to1(info.min + random.nextFloat() * (info.max - info.min));
            // The comparison is exact on purpose. A tolerance would hide a last-bit change, and
            // such a change would alter a saved state when it is restored.
            moved += range.convertTo0to1(range.convertFrom0to1(normalised)) != normalised ? 1 : 0;
        }
        // Mismatches are summed over 10000 comparisons per parameter, so a bad range gives one
        // failure with its id instead of thousands.
        EXPECT_EQ(moved, 0) << info.id;
    }
}
} // namespace
} // namespace kv
