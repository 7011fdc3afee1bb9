#pragma once

#include "model/Params.h"
#include "model/SafeFile.h"
#include "model/pattern/Pattern.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>

// A set: one complete song state of the instrument. Factory sets, the user's
// saved sets and the built-in INIT set are all Set values; a copy carries all
// 16 patterns and refers to nothing outside itself.

namespace kv
{
inline constexpr int kNumStyles = 8;       // factory rows 0..7
inline constexpr int kSetsPerStyle = 16;
inline constexpr int kUserCategory = 8;    // the row of the user's sets
inline constexpr int kNumCategories = 9;
inline constexpr int kMaxSetNameLength = 40; // characters kept when a set file is read

// Row labels, indexed by category; only 0..8 are valid.
static constexpr const char* kCategoryNames[kNumCategories] = { "Peak Time", "Hypnotic", "Industrial",
                                                                "Acid",      "Dub",      "Detroit",
                                                                "Minimal",   "Electro",  "User" };
static constexpr const char* kCategoryShort[kNumCategories] = { "PEAK TIME", "HYPNOTIC", "INDUSTRIAL",
                                                                "ACID",      "DUB",      "DETROIT",
                                                                "MINIMAL",   "ELECTRO",  "USER" };

struct Set
{
    juce::String name { "INIT" };
    int category = 0;                           // 0..7 factory style, 8 user
    std::array<float, kNumParams> values {};    // catalogue order, plain units
    std::array<PatternData, kNumPatterns> patterns;
    juce::File file;                            // the file a user set was read from
    bool factory = false;

    // Every parameter at its default and a four-on-the-floor kick with off-beat
    // hats in pattern 0. A default-constructed Set is only a container (all
    // values 0); every usable set starts from this one.
    static Set init();
};

// The element tree of a set file. The written copy is always a user set, so
// its category reads "User".
std::unique_ptr<juce::XmlElement> setToXml(const Set& set);

// Reads a parsed set file into `set` and returns true, or returns false and
// leaves `set` untouched when the root is not a set file's. Anything malformed
// inside is skipped, defaulted or clamped. `file` stays empty for the caller.
bool setFromXml(const juce::XmlElement& xml, Set& set);

// Writes the set file through a temporary file of this write's own that then
// takes the target's name (writeFileAtomically): createNew claims a new
// file's name, replace overwrites. On failure the target is untouched and no
// temporary file is left.
WriteResult writeSetFile(const Set& set, const juce::File& target, WriteMode mode);
// The same, replacing; true when written.
bool writeSetFile(const Set& set, const juce::File& target);
} // namespace kv
