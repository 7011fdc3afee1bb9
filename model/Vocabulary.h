#pragma once

// The system's vocabulary: track names, step rates, gate lengths and step
// conditions. The index into each table is the value stored in steps, tracks
// and set files, so the order of every table is part of the stored formats.

namespace kv
{
inline constexpr int kNumTracks = 8;
inline constexpr int kNumSections = 9; // the eight tracks, then the effects section
inline constexpr int kNumPatterns = 16;
inline constexpr int kMaxSteps = 64;
inline constexpr int kNumRates = 6;
inline constexpr int kNumGates = 16;
inline constexpr int kNumConditions = 20;

enum Track
{
    kTrackKick = 0,
    kTrackClap,
    kTrackHat,
    kTrackOpen,
    kTrackPerc,
    kTrackBass,
    kTrackStab,
    kTrackSignal
};

static constexpr const char* kTrackNames[kNumTracks] = { "KICK", "CLAP", "HAT", "OPEN", "PERC", "BASS", "STAB", "SIGNAL" };

// The first word of the per-track parameter names ("Kick Level").
static constexpr const char* kTrackLong[kNumTracks] = { "Kick", "Clap", "Hat", "Open", "Perc", "Bass", "Stab", "Signal" };

static constexpr const char* kSectionNames[kNumSections] = { "KICK", "CLAP", "HAT", "OPEN", "PERC", "BASS", "STAB", "SIGNAL", "FX" };

// A track's step rate. Shares some texts with the echo divisions, not their indices.
static constexpr const char* kRateNames[kNumRates] = { "1/32", "1/16T", "1/16", "1/8T", "1/8", "1/4" };
static constexpr float kRateStepsPerBeat[kNumRates] = { 8.0f, 6.0f, 4.0f, 3.0f, 2.0f, 1.0f };

// A step's note length, in steps.
static constexpr const char* kGateNames[kNumGates] = { "1/8", "1/4", "3/8", "1/2", "5/8", "3/4", "7/8", "1",
                                                       "1.25", "1.5", "2", "3", "4", "6", "8", "16" };
static constexpr float kGateSteps[kNumGates] = { 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f,
                                                 1.25f, 1.5f, 2.0f, 3.0f, 4.0f, 6.0f, 8.0f, 16.0f };

static constexpr const char* kCondNames[kNumConditions] = { "ALWAYS", "90%", "75%", "50%", "25%", "10%", "1:2",
                                                            "2:2", "1:3", "2:3", "3:3", "1:4", "2:4", "3:4",
                                                            "4:4", "1:8", "FILL", "NOT FILL", "FIRST", "NOT FIRST" };
} // namespace kv
