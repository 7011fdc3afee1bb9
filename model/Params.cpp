/*
 * Builds the list of all parameters once, and answers lookups by id and requests to bring a value
 * into range. The entries follow the order of the add calls: first a block of the same fifteen
 * keys for each track, then the voices track by track, then the effects, strobe, master and
 * groove. A position in that list is the parameter's index, which the host layout and the page
 * tables use directly. Inserting or moving a line therefore shifts every later index, and the
 * constants and pages that count on it must follow.
 */
#include "model/Params.h"

#include "model/Choices.h"
#include "model/Vocabulary.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace kv
{
namespace
{
// One row describes the same parameter on every track. It has no place for choices or a
// logarithmic flag, so build() passes neither for these entries.
struct TrackRow
{
    // Joined to the lower-case track name and an underscore to form the id. The result must differ
    // from every voice id: with the prefix "kick_", a key "tone" would collide with the
    // "kick_tone" added further down.
    const char* key;
    const char* nameSuffix;
    const char* label;
    Kind kind;
    float min;
    float max;
    // The unit does not tell the stored scale: the track level is Decibels over 0 to 1, while the
    // master volume is Decibels over -30 to 6.
    Unit unit;
    bool varies;
};

// The per-track block, in key order; defaults are per track, below.
constexpr TrackRow kTrackRows[] = {
    { "level", "Level", "LEVEL", Kind::Float, 0.0f, 1.0f, Unit::Decibels, false },
    { "pan", "Pan", "PAN", Kind::Float, -1.0f, 1.0f, Unit::Pan, false },
    { "mute", "Mute", "MUTE", Kind::Bool, 0.0f, 1.0f, Unit::None, false },
    { "solo", "Solo", "SOLO", Kind::Bool, 0.0f, 1.0f, Unit::None, false },
    { "chtone", "Channel Tone", "TONE", Kind::Float, -1.0f, 1.0f, Unit::FilterTilt, true },
    { "length", "Length", "LENGTH", Kind::Float, 0.0f, 1.0f, Unit::LengthScale, true },
    { "duck", "Duck", "DUCK", Kind::Float, 0.0f, 1.0f, Unit::Percent, false },
    { "echo", "Echo Send", "ECHO", Kind::Float, 0.0f, 1.0f, Unit::Percent, true },
    { "halle", "Halle Send", "HALLE", Kind::Float, 0.0f, 1.0f, Unit::Percent, true },
    { "shift", "Shift", "SHIFT", Kind::Int, 0.0f, 63.0f, Unit::Count, false },
    { "swing", "Swing", "SWING", Kind::Bool, 0.0f, 1.0f, Unit::None, false },
    { "pulses", "Euclid Pulses", "PULSES", Kind::Int, 0.0f, 64.0f, Unit::Count, false },
    { "rotate", "Euclid Rotate", "ROTATE", Kind::Int, 0.0f, 63.0f, Unit::Count, false },
    { "accents", "Euclid Accents", "ACCENTS", Kind::Int, 0.0f, 16.0f, Unit::Count, false },
    { "chance", "Chance", "CHANCE", Kind::Float, 0.0f, 1.0f, Unit::Percent, false },
};

// These four tables are indexed by track number. An initialiser with too few values still compiles
// and leaves the remaining tracks at 0.
constexpr float kDefaultLevel[kNumTracks] = { 0.74f, 0.62f, 0.52f, 0.52f, 0.56f, 0.64f, 0.56f, 0.56f };
// Kick and clap start without ducking, and the bass has the strongest, 0.6.
constexpr float kDefaultDuck[kNumTracks] = { 0.0f, 0.0f, 0.15f, 0.2f, 0.2f, 0.6f, 0.5f, 0.4f };
constexpr float kDefaultEcho[kNumTracks] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.1f, 0.0f, 0.25f, 0.15f };
constexpr float kDefaultHalle[kNumTracks] = { 0.0f, 0.12f, 0.05f, 0.08f, 0.15f, 0.0f, 0.2f, 0.15f };

// This compares the number of rows only. Their order matters as well, because build() uses the row
// number as the key it hands to trackDefault().
static_assert(std::size(kTrackRows) == kParamsPerTrack, "a row for every key of the track's block");

// Keys without a case start at 0, which means centre for pan and tone and off for mute and solo. A
// new key gets 0 too unless it is given a case, so its range has to include 0.
float trackDefault(int t, int key)
{
    switch (key)
    {
        case param::level: return kDefaultLevel[t];
        case param::duck: return kDefaultDuck[t];
        case param::echo: return kDefaultEcho[t];
        case param::halle: return kDefaultHalle[t];
        // The middle of the 0 to 1 range, so the control can move equally far both ways.
        case param::length: return 0.5f;
        // This key is a switch, so 1 means on; the swing value itself is the shared grv_swing.
        case param::swing: return 1.0f;
        case param::chance: return 1.0f;
        default: return 0.0f;
    }
}

// Each entry goes to the end of the list, so the sequence of calls here is the index order.
std::vector<ParamInfo> build()
{
    std::vector<ParamInfo> list;
    list.reserve(kNumParams);
    // The add lambda captures this by reference, so an assignment below tags every entry added
    // until the next one. It holds the track number, or -1 for entries that belong to no track.
    int section = -1;

    // All the helpers below end here, so this is the one place where an entry is filled in and
    // given its section.
    auto add = [&](const char* id, const juce::String& name, const char* label, float min, float max, float def,
                   Kind kind, Unit unit, bool log, const char* const* choices, int numChoices, bool vary)
    {
        ParamInfo info;
        info.id = id;
        info.name = name;
        info.shortName = label;
        info.min = min;
        info.max = max;
        info.def = def;
        info.kind = kind;
        info.logScale = log;
        info.unit = unit;
        // Runs zero times for the other kinds, which pass a null table and a count of 0.
        for (int i = 0; i < numChoices; ++i)
            info.choices.add(choices[i]);
        info.varies = vary;
        info.section = section;
        list.push_back(std::move(info));
    };

    // The only helper that can ask for a logarithmic range. Such a range needs a minimum above 0,
    // because hostRange() divides by the minimum and takes logarithms of the ratio. Kick tune, 25
    // to 120, then has about 54.8 at its halfway point, where a linear range would have 72.5.
    auto addFloat = [&](const char* id, const char* name, const char* label, float min, float max, float def, Unit unit,
                        bool log, bool vary) { add(id, name, label, min, max, def, Kind::Float, unit, log, nullptr, 0, vary); };

    // Taking the table by reference to its array type keeps its length, so the range follows the
    // texts. The six rumble delays give a range of 0 to 5. The default is an index into the same
    // table and has to be reconsidered when texts are inserted before it.
    auto addChoice = [&](const char* id, const char* name, const char* label, const auto& table, int def, bool vary)
    {
        const int n = static_cast<int>(std::size(table));
        add(id, name, label, 0.0f, static_cast<float>(n - 1), static_cast<float>(def), Kind::Choice, Unit::None, false,
            table, n, vary);
    };

    auto addBool = [&](const char* id, const char* name, const char* label, float def, bool vary)
    { add(id, name, label, 0.0f, 1.0f, def, Kind::Bool, Unit::None, false, nullptr, 0, vary); };

    // The limits are small whole numbers, which a float holds exactly, so the casts lose nothing.
    auto addInt = [&](const char* id, const char* name, const char* label, int min, int max, int def, Unit unit, bool vary)
    {
        add(id, name, label, static_cast<float>(min), static_cast<float>(max), static_cast<float>(def), Kind::Int, unit,
            false, nullptr, 0, vary);
    };

    // Entry `k` of track `t` lands at index t * 15 + k: duck is key 6, so the bass, track 5, has
    // it at 5 * 15 + 6 = 81. The eight blocks fill 0 to 119, and kick_tune follows at 120.
    for (int t = 0; t < kNumTracks; ++t)
    {
        section = t;
        const juce::String prefix = juce::String(kTrackNames[t]).toLowerCase() + "_";
        for (int k = 0; k < kParamsPerTrack; ++k)
        {
            const TrackRow& row = kTrackRows[k];
            // The id pointer leads into a temporary string that lives only until this statement
            // ends, so the pointer itself must not be kept.
            add((prefix + row.key).toRawUTF8(), juce::String(kTrackLong[t]) + " " + row.nameSuffix, row.label, row.min,
                row.max, trackDefault(t, k), row.kind, row.unit, false, nullptr, 0, row.varies);
        }
    }

    // The section starts again from the kick for the voice entries. The rumble shares section 0,
    // as it is part of the kick track.
    section = 0;
    addFloat("kick_tune", "Kick Tune", "TUNE", 25.0f, 120.0f, 48.0f, Unit::Hertz, true, true);
    addFloat("kick_bend", "Kick Bend", "BEND", 0.0f, 48.0f, 28.0f, Unit::Semitones, false, true);
    addFloat("kick_btime", "Kick Bend Time", "B.TIME", 0.002f, 0.25f, 0.035f, Unit::Seconds, true, true);
    addFloat("kick_decay", "Kick Decay", "DECAY", 0.05f, 3.0f, 0.5f, Unit::Seconds, true, true);
    addFloat("kick_click", "Kick Click", "CLICK", 0.0f, 1.0f, 0.35f, Unit::Percent, false, true);
    addFloat("kick_tone", "Kick Click Tone", "TONE", 0.0f, 1.0f, 0.5f, Unit::Percent, false, true);
    addFloat("kick_drive", "Kick Drive", "DRIVE", 0.0f, 1.0f, 0.2f, Unit::Percent, false, true);
    addFloat("kick_shape", "Kick Shape", "SHAPE", 0.0f, 1.0f, 0.1f, Unit::Percent, false, true);
    // Starts the kick's second page, which takes this entry and the next five in this order.
    addFloat("rum_amount", "Rumble", "RUMBLE", 0.0f, 1.0f, 0.0f, Unit::Percent, false, true);
    addFloat("rum_decay", "Rumble Decay", "R.DECAY", 0.3f, 8.0f, 2.2f, Unit::Seconds, true, true);
    addFloat("rum_tone", "Rumble Tone", "R.TONE", 40.0f, 600.0f, 140.0f, Unit::Hertz, true, true);
    addFloat("rum_drive", "Rumble Drive", "R.DRIVE", 0.0f, 1.0f, 0.3f, Unit::Percent, false, true);
    addFloat("rum_duck", "Rumble Duck", "R.DUCK", 0.0f, 1.0f, 0.85f, Unit::Percent, false, true);
    // Default 2 is "1/16", which the beats table gives as 0.25.
    addChoice("rum_delay", "Rumble Delay", "R.DELAY", choice::kRumbleDelays, 2, true);
    // From here to the perc, each voice has exactly eight entries, which fill its one sound page.
    // A ninth would belong to no pot there, and one fewer would pull in the next voice's first
    // entry.
    section = 1;
    addChoice("clap_model", "Clap Model", "MODEL", choice::kClapModels, 0, true);
    addFloat("clap_tune", "Clap Tune", "TUNE", -24.0f, 24.0f, 0.0f, Unit::Semitones, false, true);
    addFloat("clap_decay", "Clap Decay", "DECAY", 0.03f, 1.5f, 0.25f, Unit::Seconds, true, true);
    addFloat("clap_tone", "Clap Tone", "TONE", 0.0f, 1.0f, 0.5f, Unit::Percent, false, true);
    addFloat("clap_snap", "Clap Snap", "SNAP", 0.0f, 1.0f, 0.5f, Unit::Percent, false, true);
    addFloat("clap_body", "Clap Body", "BODY", 0.0f, 1.0f, 0.4f, Unit::Percent, false, true);
    addFloat("clap_spread", "Clap Spread", "SPREAD", 0.0f, 1.0f, 0.5f, Unit::Percent, false, true);
    addFloat("clap_drive", "Clap Drive", "DRIVE", 0.0f, 1.0f, 0.1f, Unit::Percent, false, true);
    section = 2;
    addChoice("hat_model", "Hat Model", "MODEL", choice::kHatModels, 0, true);
    addFloat("hat_tune", "Hat Tune", "TUNE", -24.0f, 24.0f, 0.0f, Unit::Semitones, false, true);
    addFloat("hat_decay", "Hat Decay", "DECAY", 0.01f, 1.0f, 0.06f, Unit::Seconds, true, true);
    addFloat("hat_tone", "Hat Tone", "TONE", 0.0f, 1.0f, 0.55f, Unit::Percent, false, true);
    addFloat("hat_color", "Hat Color", "COLOR", 0.0f, 1.0f, 0.3f, Unit::Percent, false, true);
    addFloat("hat_reso", "Hat Resonance", "RESO", 0.0f, 1.0f, 0.3f, Unit::Percent, false, true);
    addFloat("hat_width", "Hat Width", "WIDTH", 0.0f, 1.0f, 0.3f, Unit::Percent, false, true);
    addFloat("hat_drive", "Hat Drive", "DRIVE", 0.0f, 1.0f, 0.0f, Unit::Percent, false, true);
    section = 3;
    addChoice("open_model", "Open Model", "MODEL", choice::kOpenModels, 0, true);
    addFloat("open_tune", "Open Tune", "TUNE", -24.0f, 24.0f, 0.0f, Unit::Semitones, false, true);
    addFloat("open_decay", "Open Decay", "DECAY", 0.05f, 5.0f, 0.45f, Unit::Seconds, true, true);
    addFloat("open_tone", "Open Tone", "TONE", 0.0f, 1.0f, 0.55f, Unit::Percent, false, true);
    addFloat("open_color", "Open Color", "COLOR", 0.0f, 1.0f, 0.3f, Unit::Percent, false, true);
    // A switch among the sound entries: it takes the sixth pot of the open hat page.
    addBool("open_choke", "Open Choke", "CHOKE", 1.0f, false);
    addFloat("open_width", "Open Width", "WIDTH", 0.0f, 1.0f, 0.4f, Unit::Percent, false, true);
    addFloat("open_drive", "Open Drive", "DRIVE", 0.0f, 1.0f, 0.0f, Unit::Percent, false, true);
    section = 4;
    addChoice("perc_model", "Perc Model", "MODEL", choice::kPercModels, 0, true);
    addFloat("perc_tune", "Perc Tune", "TUNE", -36.0f, 36.0f, 0.0f, Unit::Semitones, false, true);
    addFloat("perc_decay", "Perc Decay", "DECAY", 0.02f, 2.5f, 0.3f, Unit::Seconds, true, true);
    // Unlike the kick's bend, this range has a negative half, so the bend can go either way.
    addFloat("perc_bend", "Perc Bend", "BEND", -48.0f, 48.0f, 12.0f, Unit::Semitones, false, true);
    addFloat("perc_tone", "Perc Tone", "TONE", 0.0f, 1.0f, 0.5f, Unit::Percent, false, true);
    addFloat("perc_noise", "Perc Noise", "NOISE", 0.0f, 1.0f, 0.1f, Unit::Percent, false, true);
    addFloat("perc_drive", "Perc Drive", "DRIVE", 0.0f, 1.0f, 0.0f, Unit::Percent, false, true);
    addFloat("perc_scatter", "Perc Scatter", "SCATTER", 0.0f, 1.0f, 0.0f, Unit::Percent, false, true);
    section = 5;
    addFloat("bass_wave", "Bass Wave", "WAVE", 0.0f, 1.0f, 0.0f, Unit::Percent, false, true);
    // The default is also the maximum. Widths above one half would mirror those below it and sound
    // alike on a steady pulse.
    addFloat("bass_pulse", "Bass Pulse Width", "PULSE", 0.05f, 0.5f, 0.5f, Unit::Percent, false, true);
    addFloat("bass_sub", "Bass Sub", "SUB", 0.0f, 1.0f, 0.0f, Unit::Percent, false, true);
    addFloat("bass_detune", "Bass Detune", "DETUNE", 0.0f, 1.0f, 0.0f, Unit::Percent, false, true);
    addInt("bass_octave", "Bass Octave", "OCTAVE", -2, 2, 0, Unit::Octave, true);
    addFloat("bass_glide", "Bass Glide", "GLIDE", 0.005f, 0.5f, 0.06f, Unit::Seconds, true, true);
    addFloat("bass_drive", "Bass Drive", "DRIVE", 0.0f, 1.0f, 0.15f, Unit::Percent, false, true);
    addFloat("bass_amp", "Bass Amp Decay", "AMP", 0.05f, 5.0f, 1.5f, Unit::Seconds, true, true);
    // The ninth bass entry starts the FILTER page, so the eight before it must stay eight.
    addChoice("bass_filter", "Bass Filter", "FILTER", choice::kBassFilters, 0, true);
    addFloat("bass_cutoff", "Bass Cutoff", "CUTOFF", 30.0f, 12000.0f, 380.0f, Unit::Hertz, true, true);
    addFloat("bass_reso", "Bass Resonance", "RESO", 0.0f, 1.0f, 0.55f, Unit::Percent, false, true);
    addFloat("bass_env", "Bass Env Mod", "ENV MOD", 0.0f, 1.0f, 0.5f, Unit::Percent, false, true);
    addFloat("bass_decay", "Bass Filter Decay", "DECAY", 0.02f, 2.0f, 0.22f, Unit::Seconds, true, true);
    addFloat("bass_accent", "Bass Accent", "ACCENT", 0.0f, 1.0f, 0.6f, Unit::Percent, false, true);
    addFloat("bass_ktrk", "Bass Key Track", "KEYTRACK", 0.0f, 1.0f, 0.3f, Unit::Percent, false, true);
    section = 6;
    // Default 3 is "MINOR 9", whose row holds the notes 0, 3, 7, 10 and 14.
    addChoice("stab_chord", "Stab Chord", "CHORD", choice::kChords, 3, true);
    addFloat("stab_voicing", "Stab Voicing", "VOICING", 0.0f, 1.0f, 0.3f, Unit::Percent, false, true);
    addFloat("stab_wave", "Stab Wave", "WAVE", 0.0f, 1.0f, 0.2f, Unit::Percent, false, true);
    addFloat("stab_detune", "Stab Detune", "DETUNE", 0.0f, 1.0f, 0.25f, Unit::Percent, false, true);
    addFloat("stab_width", "Stab Width", "WIDTH", 0.0f, 1.0f, 0.6f, Unit::Percent, false, true);
    addInt("stab_octave", "Stab Octave", "OCTAVE", -2, 2, 0, Unit::Octave, true);
    addFloat("stab_strum", "Stab Strum", "STRUM", 0.0f, 1.0f, 0.0f, Unit::Percent, false, true);
    addFloat("stab_drive", "Stab Drive", "DRIVE", 0.0f, 1.0f, 0.1f, Unit::Percent, false, true);
    // Eight entries precede this one in the stab section and eight start with it, one group for
    // each of its two sound pages.
    addFloat("stab_cutoff", "Stab Cutoff", "CUTOFF", 40.0f, 16000.0f, 1800.0f, Unit::Hertz, true, true);
    addFloat("stab_reso", "Stab Resonance", "RESO", 0.0f, 1.0f, 0.25f, Unit::Percent, false, true);
    addFloat("stab_env", "Stab Env Mod", "ENV MOD", 0.0f, 1.0f, 0.4f, Unit::Percent, false, true);
    addFloat("stab_fdecay", "Stab Filter Decay", "F.DECAY", 0.01f, 3.0f, 0.25f, Unit::Seconds, true, true);
    // The shortest attack is one millisecond rather than 0, as the logarithmic range requires.
    addFloat("stab_attack", "Stab Attack", "ATTACK", 0.001f, 2.0f, 0.002f, Unit::Seconds, true, true);
    addFloat("stab_decay", "Stab Decay", "DECAY", 0.02f, 5.0f, 0.35f, Unit::Seconds, true, true);
    addFloat("stab_sustain", "Stab Sustain", "SUSTAIN", 0.0f, 1.0f, 0.0f, Unit::Percent, false, true);
    addFloat("stab_release", "Stab Release", "RELEASE", 0.01f, 6.0f, 0.25f, Unit::Seconds, true, true);
    section = 7;
    // Default 5 is the text "2", read by number as 2.0. The index is stored, not the ratio.
    addChoice("sig_ratio", "Signal Ratio", "RATIO", choice::kRatios, 5, true);
    addFloat("sig_index", "Signal FM Index", "INDEX", 0.0f, 1.0f, 0.35f, Unit::Percent, false, true);
    addFloat("sig_fold", "Signal Fold", "FOLD", 0.0f, 1.0f, 0.0f, Unit::Percent, false, true);
    addFloat("sig_feedback", "Signal Feedback", "FEEDBACK", 0.0f, 1.0f, 0.0f, Unit::Percent, false, true);
    addFloat("sig_moddecay", "Signal Mod Decay", "MOD DEC", 0.01f, 4.0f, 0.25f, Unit::Seconds, true, true);
    addFloat("sig_noise", "Signal Noise", "NOISE", 0.0f, 1.0f, 0.0f, Unit::Percent, false, true);
    addInt("sig_octave", "Signal Octave", "OCTAVE", -3, 2, 0, Unit::Octave, true);
    addFloat("sig_glide", "Signal Glide", "GLIDE", 0.001f, 1.0f, 0.002f, Unit::Seconds, true, true);
    // Starts the signal's second page of eight, after the eight from sig_ratio.
    addChoice("sig_mode", "Signal Filter Mode", "MODE", choice::kSigModes, 0, true);
    addFloat("sig_cutoff", "Signal Cutoff", "CUTOFF", 40.0f, 18000.0f, 5000.0f, Unit::Hertz, true, true);
    addFloat("sig_reso", "Signal Resonance", "RESO", 0.0f, 1.0f, 0.2f, Unit::Percent, false, true);
    addFloat("sig_attack", "Signal Attack", "ATTACK", 0.001f, 2.0f, 0.001f, Unit::Seconds, true, true);
    addFloat("sig_decay", "Signal Decay", "DECAY", 0.01f, 6.0f, 0.3f, Unit::Seconds, true, true);
    addFloat("sig_sustain", "Signal Sustain", "SUSTAIN", 0.0f, 1.0f, 0.0f, Unit::Percent, false, true);
    addFloat("sig_penv", "Signal Pitch Env", "P.ENV", -48.0f, 48.0f, 0.0f, Unit::Semitones, false, true);
    addFloat("sig_pdecay", "Signal Pitch Decay", "P.DECAY", 0.005f, 1.0f, 0.05f, Unit::Seconds, true, true);
    // The remaining entries belong to no track. This -1 is not the page number of the effects
    // section, which is 8; given to fixedPages() it would be clamped to the kick.
    section = -1;
    // The on switch stands before hal_size so that the page's run of eight pots can start after
    // it.
    addBool("hal_on", "Halle On", "ON", 1.0f, false);
    addFloat("hal_size", "Halle Size", "SIZE", 0.0f, 1.0f, 0.7f, Unit::Percent, false, true);
    addFloat("hal_decay", "Halle Decay", "DECAY", 0.4f, 20.0f, 4.5f, Unit::Seconds, true, true);
    addFloat("hal_damp", "Halle Damping", "DAMP", 0.0f, 1.0f, 0.55f, Unit::Percent, false, true);
    // Linear, because its range starts at 0, where a logarithmic one could not.
    addFloat("hal_pre", "Halle Predelay", "PREDELAY", 0.0f, 0.3f, 0.03f, Unit::Seconds, false, true);
    addFloat("hal_concrete", "Halle Concrete", "CONCRETE", 0.0f, 1.0f, 0.4f, Unit::Percent, false, true);
    addFloat("hal_mod", "Halle Modulation", "MOD", 0.0f, 1.0f, 0.35f, Unit::Percent, false, true);
    addFloat("hal_width", "Halle Width", "WIDTH", 0.0f, 1.0f, 1.0f, Unit::Percent, false, true);
    addFloat("hal_lowcut", "Halle Low Cut", "LOW CUT", 20.0f, 600.0f, 140.0f, Unit::Hertz, true, true);
    addFloat("hal_return", "Halle Return", "RETURN", 0.0f, 1.0f, 0.8f, Unit::Percent, false, true);
    addFloat("hal_duck", "Halle Duck", "DUCK", 0.0f, 1.0f, 0.3f, Unit::Percent, false, true);
    addBool("ech_on", "Echo On", "ON", 1.0f, false);
    // Default 6 is "1/8D", 0.75 beats, which is about 0.35 seconds at the default tempo of 128.
    addChoice("ech_div", "Echo Time", "TIME", choice::kEchoDivs, 6, true);
    addFloat("ech_fb", "Echo Feedback", "FEEDBACK", 0.0f, 1.0f, 0.45f, Unit::Percent, false, true);
    addFloat("ech_tone", "Echo Tone", "TONE", 500.0f, 16000.0f, 3500.0f, Unit::Hertz, true, true);
    addFloat("ech_lowcut", "Echo Low Cut", "LOW CUT", 20.0f, 2000.0f, 250.0f, Unit::Hertz, true, true);
    addFloat("ech_wow", "Echo Wow", "WOW", 0.0f, 1.0f, 0.2f, Unit::Percent, false, true);
    addChoice("ech_mode", "Echo Mode", "MODE", choice::kEchoModes, 1, true);
    addFloat("ech_drive", "Echo Drive", "DRIVE", 0.0f, 1.0f, 0.25f, Unit::Percent, false, true);
    addFloat("ech_tohalle", "Echo Into Halle", "TO HALLE", 0.0f, 1.0f, 0.3f, Unit::Percent, false, true);
    addFloat("ech_return", "Echo Return", "RETURN", 0.0f, 1.0f, 0.8f, Unit::Percent, false, true);
    addFloat("ech_duck", "Echo Duck", "DUCK", 0.0f, 1.0f, 0.4f, Unit::Percent, false, true);
    addFloat("duck_depth", "Duck Depth", "DEPTH", 0.0f, 1.0f, 0.8f, Unit::Percent, false, true);
    addFloat("duck_attack", "Duck Attack", "ATTACK", 0.0005f, 0.05f, 0.004f, Unit::Seconds, true, true);
    addFloat("duck_release", "Duck Release", "RELEASE", 0.02f, 1.0f, 0.2f, Unit::Seconds, true, true);
    addFloat("duck_curve", "Duck Curve", "CURVE", 0.0f, 1.0f, 0.5f, Unit::Percent, false, true);
    addBool("str_on", "Strobe On", "ON", 0.0f, false);
    addChoice("str_mode", "Strobe Mode", "MODE", choice::kStrobeModes, 0, true);
    // Default 3 is "1/16", a period of 0.25 beats.
    addChoice("str_rate", "Strobe Rate", "RATE", choice::kStrobeRates, 3, true);
    addFloat("str_depth", "Strobe Depth", "DEPTH", 0.0f, 1.0f, 1.0f, Unit::Percent, false, true);
    // The MASTER page takes the eight entries from here to mst_width; the volume after them is
    // placed by name on another page.
    addFloat("mst_filter", "DJ Filter", "FILTER", -1.0f, 1.0f, 0.0f, Unit::FilterTilt, false, false);
    addFloat("mst_filterres", "DJ Filter Resonance", "RES", 0.0f, 1.0f, 0.3f, Unit::Percent, false, true);
    addFloat("mst_space", "Space", "SPACE", 0.0f, 1.0f, 1.0f, Unit::Percent, false, false);
    addFloat("mst_low", "Master Low", "LOW", -12.0f, 12.0f, 0.0f, Unit::Decibels, false, true);
    addFloat("mst_high", "Master High", "HIGH", -12.0f, 12.0f, 0.0f, Unit::Decibels, false, true);
    addFloat("mst_drive", "Master Drive", "DRIVE", 0.0f, 1.0f, 0.15f, Unit::Percent, false, true);
    addFloat("mst_glue", "Master Glue", "GLUE", 0.0f, 1.0f, 0.3f, Unit::Percent, false, true);
    // The range goes to 2 with the default 1 in its middle, so this percentage can pass 100.
    addFloat("mst_width", "Master Width", "WIDTH", 0.0f, 2.0f, 1.0f, Unit::Percent, false, true);
    addFloat("mst_volume", "Master Volume", "VOLUME", -30.0f, 6.0f, -3.0f, Unit::Decibels, false, false);
    addFloat("grv_tempo", "Tempo", "TEMPO", 60.0f, 200.0f, 128.0f, Unit::Bpm, false, false);
    addFloat("grv_swing", "Swing", "SWING", 0.5f, 0.75f, 0.54f, Unit::SwingPercent, false, false);
    // Default 9 is "A", counting semitones up from C at 0.
    addChoice("grv_root", "Key", "KEY", choice::kNoteNames, 9, false);
    addChoice("grv_scale", "Scale", "SCALE", choice::kScales, 0, false);
    // Default 1 is "1 BAR", 4 beats. This is the last entry, and the GROOVE page's run of five
    // ends on it; a longer run would point past the catalogue.
    addChoice("grv_quant", "Pattern Change", "CHANGE", choice::kQuantize, 1, false);

    // Active in debug builds only. createLayout() counts up to kNumParams and indexes this list
    // without a check, so a shorter list would be read past its end. The order of the entries is
    // not tested here.
    jassert(list.size() == kNumParams);
    return list;
}
} // namespace

// The list is built by the first call and not changed afterwards, so references to its entries
// stay valid and may be read from several threads.
const std::vector<ParamInfo>& params()
{
    static const std::vector<ParamInfo> catalogue = build();
    return catalogue;
}

// Matches the whole id, upper and lower case included, and returns -1 for an unknown one. Callers
// have to test for that before using the result as an index.
int paramIndex(const juce::String& id)
{
    static const std::unordered_map<juce::String, int> byId = []
    {
        std::unordered_map<juce::String, int> map;
        const auto& list = params();
        // emplace() keeps the entry already there, so if an id occurred twice, the lower index
        // would be found.
        for (int i = 0; i < static_cast<int>(list.size()); ++i)
            map.emplace(list[static_cast<size_t>(i)].id, i);
        return map;
    }();
    const auto found = byId.find(id);
    return found == byId.end() ? -1 : found->second;
}

// Accepts any float and returns one inside the entry's range, whole for every kind but Float.
float validValue(const ParamInfo& info, float value) noexcept
{
    // This has to come before the clamp, which would let a NaN through because its comparisons are
    // all false. An infinity also becomes the default rather than the nearer limit.
    float v = std::isfinite(value) ? value : info.def;
    v = std::clamp(v, info.min, info.max);
    // The limits of these kinds are whole numbers, so rounding after the clamp cannot leave the
    // range. Halves go away from zero: an octave of -1.5 becomes -2, and a choice at 2.6 becomes
    // 3.
    if (info.kind != Kind::Float)
        v = std::round(v);
    return v;
}
} // namespace kv
