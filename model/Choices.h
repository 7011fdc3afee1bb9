#pragma once

// The texts of every choice parameter, in index order, and the numeric twins
// the engine reads at the same index. The index is the stored parameter value.

#include <iterator>

namespace kv::choice
{
static constexpr const char* kRumbleDelays[] = { "OFF", "1/32", "1/16", "1/8", "1/8D", "1/4" };
static constexpr const char* kClapModels[] = { "CLAP", "SNARE", "RIM", "SNAP" };
static constexpr const char* kHatModels[] = { "808", "909", "METAL", "NOISE" };
static constexpr const char* kOpenModels[] = { "OPEN", "RIDE", "CRASH", "SHAKER" };
static constexpr const char* kPercModels[] = { "TOM", "CONGA", "COWBELL", "BLIP", "METAL", "ZAP", "CLAVE", "NOISE" };
static constexpr const char* kBassFilters[] = { "ACID", "LADDER", "ROUND" };
static constexpr const char* kChords[] = { "SINGLE", "MINOR", "MINOR 7", "MINOR 9", "MINOR 11", "SUS 2",
                                           "SUS 4", "MAJOR", "MAJOR 7", "MAJOR 9", "DOM 7", "FIFTH",
                                           "OCTAVE", "DUB", "QUARTAL", "DARK" };
static constexpr const char* kRatios[] = { "0.25", "0.5", "0.75", "1", "1.5", "2", "2.5", "3",
                                           "3.5", "4", "5", "6", "7", "8", "1.41", "2.76" };
static constexpr const char* kSigModes[] = { "LOWPASS", "BANDPASS", "HIGHPASS" };
static constexpr const char* kEchoDivs[] = { "1/32", "1/16T", "1/16", "1/16D", "1/8T", "1/8",
                                             "1/8D", "1/4T", "1/4", "1/4D", "1/2", "1 BAR" };
static constexpr const char* kEchoModes[] = { "STEREO", "PING-PONG", "DUB" };
static constexpr const char* kStrobeModes[] = { "GATE", "REPEAT", "REVERSE" };
static constexpr const char* kStrobeRates[] = { "1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32", "1/64" };
static constexpr const char* kScales[] = { "MINOR", "PHRYGIAN", "DORIAN", "HARM MINOR",
                                           "MAJOR", "PENTATONIC", "BLUES", "CHROMATIC" };
static constexpr const char* kQuantize[] = { "1 BEAT", "1 BAR", "2 BARS", "4 BARS" };
static constexpr const char* kNoteNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

// Rumble delay in beats.
static constexpr float kRumbleDelayBeats[] = { 0.0f, 0.125f, 0.25f, 0.5f, 0.75f, 1.0f };

// A chord's notes in semitones above the root; a row ends at the first -99
// (the places after it hold 0), a row without -99 has six notes.
inline constexpr int kChordEnd = -99;
static constexpr int kChordNotes[][6] = {
    { 0, -99, 0, 0, 0, 0 },       // SINGLE
    { 0, 3, 7, -99, 0, 0 },       // MINOR
    { 0, 3, 7, 10, -99, 0 },      // MINOR 7
    { 0, 3, 7, 10, 14, -99 },     // MINOR 9
    { 0, 3, 7, 10, 14, 17 },      // MINOR 11
    { 0, 2, 7, -99, 0, 0 },       // SUS 2
    { 0, 5, 7, -99, 0, 0 },       // SUS 4
    { 0, 4, 7, -99, 0, 0 },       // MAJOR
    { 0, 4, 7, 11, -99, 0 },      // MAJOR 7
    { 0, 4, 7, 11, 14, -99 },     // MAJOR 9
    { 0, 4, 7, 10, -99, 0 },      // DOM 7
    { 0, 7, -99, 0, 0, 0 },       // FIFTH
    { 0, 12, -99, 0, 0, 0 },      // OCTAVE
    { 0, 7, 10, 15, -99, 0 },     // DUB
    { 0, 5, 10, 15, -99, 0 },     // QUARTAL
    { 0, 1, 5, 8, -99, 0 },       // DARK
};

// The ratio each kRatios text stands for; the last two are sqrt 2 and a bell-like 2.7565.
static constexpr float kRatioValues[] = { 0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f,
                                          3.5f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 1.4142135f, 2.7565f };

// Echo time in beats.
static constexpr float kEchoDivBeats[] = { 0.125f, 1.0f / 6.0f, 0.25f, 0.375f, 1.0f / 3.0f, 0.5f,
                                           0.75f, 2.0f / 3.0f, 1.0f, 1.5f, 2.0f, 4.0f };

// Strobe period in beats.
static constexpr float kStrobeRateBeats[] = { 1.0f, 0.5f, 1.0f / 3.0f, 0.25f, 1.0f / 6.0f, 0.125f, 0.0625f };

// A scale's degrees in semitones above the root, ascending, ending at the
// first -1 (the places after it hold 0).
inline constexpr int kScaleEnd = -1;
static constexpr int kScaleSteps[][13] = {
    { 0, 2, 3, 5, 7, 8, 10, -1, 0, 0, 0, 0, 0 },         // MINOR
    { 0, 1, 3, 5, 7, 8, 10, -1, 0, 0, 0, 0, 0 },         // PHRYGIAN
    { 0, 2, 3, 5, 7, 9, 10, -1, 0, 0, 0, 0, 0 },         // DORIAN
    { 0, 2, 3, 5, 7, 8, 11, -1, 0, 0, 0, 0, 0 },         // HARM MINOR
    { 0, 2, 4, 5, 7, 9, 11, -1, 0, 0, 0, 0, 0 },         // MAJOR
    { 0, 3, 5, 7, 10, -1, 0, 0, 0, 0, 0, 0, 0 },         // PENTATONIC
    { 0, 3, 5, 6, 7, 10, -1, 0, 0, 0, 0, 0, 0 },         // BLUES
    { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -1 },        // CHROMATIC
};

// Pattern-change boundary in beats.
static constexpr float kQuantizeBeats[] = { 1.0f, 4.0f, 8.0f, 16.0f };

// A twin holds a row for every text, so a choice added to a text table is not
// read past its twin's end or given another choice's row.
static_assert(std::size(kRumbleDelayBeats) == std::size(kRumbleDelays));
static_assert(std::size(kChordNotes) == std::size(kChords));
static_assert(std::size(kRatioValues) == std::size(kRatios));
static_assert(std::size(kEchoDivBeats) == std::size(kEchoDivs));
static_assert(std::size(kStrobeRateBeats) == std::size(kStrobeRates));
static_assert(std::size(kScaleSteps) == std::size(kScales));
static_assert(std::size(kQuantizeBeats) == std::size(kQuantize));

} // namespace kv::choice
