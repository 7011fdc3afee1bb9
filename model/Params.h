#pragma once

#include "model/Vocabulary.h"

#include <juce_core/juce_core.h>

#include <vector>

// The catalogue of the automatable parameters (kNumParams of them). An entry's index is how the
// engine, the set record, the controller and the editor address it; its id is
// the key under which set files and the plug-in state store its value.

namespace kv
{
enum class Kind : int
{
    Float = 0,  // continuous
    Choice = 1, // min 0, max = number of choices - 1, integral values
    Bool = 2,   // on when the value is above 0.5
    Int = 3     // integral values
};

// How formatValue writes a value.
enum class Unit : int
{
    None = 0,
    Percent,
    SignedPercent,
    Hertz,
    Seconds,
    Semitones,
    Cents,
    Decibels,
    Pan,
    Octave,
    Plain,
    Bpm,
    SwingPercent,
    LengthScale,
    FilterTilt,
    Count
};

struct ParamInfo
{
    juce::String id;        // "kick_level"
    juce::String name;      // shown by the host: "Kick Level"
    juce::String shortName; // upper-case display label, at most 8 characters: "B.TIME"
    float min = 0.0f;       // range and default in plain units
    float max = 1.0f;
    float def = 0.0f;
    Kind kind = Kind::Float;
    bool logScale = false; // the host range maps exponentially
    Unit unit = Unit::Percent;
    juce::StringArray choices;
    bool varies = true; // takes part in the random variation of its section
    int section = -1;   // owning track 0..7, or -1 for effects, master and groove
};

inline constexpr int kParamsPerTrack = 15;

// The catalogue, built on the first call from any thread and never changed after.
const std::vector<ParamInfo>& params();

// Index of the parameter with this id, or -1.
int paramIndex(const juce::String& id);

// A plain value made valid for its parameter: the default when not finite,
// clamped to the range, whole for every kind but Float.
float validValue(const ParamInfo& info, float value) noexcept;

namespace param
{
// Offsets of the per-track block: track t owns 15 t .. 15 t + 14.
enum TrackKey : int
{
    level = 0,
    pan,
    mute,
    solo,
    chtone,
    length,
    duck,
    echo,
    halle,
    shift,
    swing,
    pulses,
    rotate,
    accents,
    chance
};
static_assert(chance + 1 == kParamsPerTrack, "a track's block holds one entry per key");

constexpr int track(int t, TrackKey key) noexcept
{
    return t * kParamsPerTrack + key;
}

// Fixed indices of the sound, effects, master and groove parameters.
enum Index : int
{
    kickTune = 120,
    kickBend = 121,
    kickBtime = 122,
    kickDecay = 123,
    kickClick = 124,
    kickTone = 125,
    kickDrive = 126,
    kickShape = 127,
    rumAmount = 128,
    rumDecay = 129,
    rumTone = 130,
    rumDrive = 131,
    rumDuck = 132,
    rumDelay = 133,
    clapModel = 134,
    clapTune = 135,
    clapDecay = 136,
    clapTone = 137,
    clapSnap = 138,
    clapBody = 139,
    clapSpread = 140,
    clapDrive = 141,
    hatModel = 142,
    hatTune = 143,
    hatDecay = 144,
    hatTone = 145,
    hatColor = 146,
    hatReso = 147,
    hatWidth = 148,
    hatDrive = 149,
    openModel = 150,
    openTune = 151,
    openDecay = 152,
    openTone = 153,
    openColor = 154,
    openChoke = 155,
    openWidth = 156,
    openDrive = 157,
    percModel = 158,
    percTune = 159,
    percDecay = 160,
    percBend = 161,
    percTone = 162,
    percNoise = 163,
    percDrive = 164,
    percScatter = 165,
    bassWave = 166,
    bassPulse = 167,
    bassSub = 168,
    bassDetune = 169,
    bassOctave = 170,
    bassGlide = 171,
    bassDrive = 172,
    bassAmp = 173,
    bassFilter = 174,
    bassCutoff = 175,
    bassReso = 176,
    bassEnv = 177,
    bassDecay = 178,
    bassAccent = 179,
    bassKtrk = 180,
    stabChord = 181,
    stabVoicing = 182,
    stabWave = 183,
    stabDetune = 184,
    stabWidth = 185,
    stabOctave = 186,
    stabStrum = 187,
    stabDrive = 188,
    stabCutoff = 189,
    stabReso = 190,
    stabEnv = 191,
    stabFdecay = 192,
    stabAttack = 193,
    stabDecay = 194,
    stabSustain = 195,
    stabRelease = 196,
    sigRatio = 197,
    sigIndex = 198,
    sigFold = 199,
    sigFeedback = 200,
    sigModdecay = 201,
    sigNoise = 202,
    sigOctave = 203,
    sigGlide = 204,
    sigMode = 205,
    sigCutoff = 206,
    sigReso = 207,
    sigAttack = 208,
    sigDecay = 209,
    sigSustain = 210,
    sigPenv = 211,
    sigPdecay = 212,
    halOn = 213,
    halSize = 214,
    halDecay = 215,
    halDamp = 216,
    halPre = 217,
    halConcrete = 218,
    halMod = 219,
    halWidth = 220,
    halLowcut = 221,
    halReturn = 222,
    halDuck = 223,
    echOn = 224,
    echDiv = 225,
    echFb = 226,
    echTone = 227,
    echLowcut = 228,
    echWow = 229,
    echMode = 230,
    echDrive = 231,
    echTohalle = 232,
    echReturn = 233,
    echDuck = 234,
    duckDepth = 235,
    duckAttack = 236,
    duckRelease = 237,
    duckCurve = 238,
    strOn = 239,
    strMode = 240,
    strRate = 241,
    strDepth = 242,
    mstFilter = 243,
    mstFilterres = 244,
    mstSpace = 245,
    mstLow = 246,
    mstHigh = 247,
    mstDrive = 248,
    mstGlue = 249,
    mstWidth = 250,
    mstVolume = 251,
    grvTempo = 252,
    grvSwing = 253,
    grvRoot = 254,
    grvScale = 255,
    grvQuant = 256,
    // One past the last entry: a new entry goes before it, and kNumParams follows.
    endOfCatalogue
};
} // namespace param

// How many entries the catalogue holds, the size of every per-parameter array.
inline constexpr int kNumParams = param::endOfCatalogue;
// The eight tracks' blocks come first, then each track's sound in track order
// (KICK first), then the effects, the master and the groove (the Halle first).
inline constexpr int kFirstSoundParam = param::kickTune;
inline constexpr int kFirstGlobalParam = param::halOn;
static_assert(kFirstSoundParam == kNumTracks * kParamsPerTrack, "the sound follows the tracks' blocks");
static_assert(kFirstSoundParam < kFirstGlobalParam && kFirstGlobalParam < kNumParams);
} // namespace kv
