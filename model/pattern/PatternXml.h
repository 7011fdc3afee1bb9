#pragma once

#include "model/pattern/Pattern.h"

#include <juce_core/juce_core.h>

#include <memory>

// One pattern as a "Pattern" element, the form stored inside set files and the
// plug-in state. Only what differs from an empty pattern is written: empty
// tracks are left out and a track lists only its non-empty steps, one short
// token each ("4:100", "0:127,n-5,s,r3,g7", "!9:60").

namespace kv
{
// The element of one pattern; `index` is the 0-based bank index (written + 1).
std::unique_ptr<juce::XmlElement> patternToXml(const PatternData& pattern, int index);

// Reads an element written by patternToXml, leniently: foreign children, unknown
// track ids and malformed tokens are skipped and values are clamped. Returns
// false, touching nothing, when the tag is not "Pattern"; otherwise fills
// `pattern` and `index` (0-based) and returns whether the index is 0..15.
bool patternFromXml(const juce::XmlElement& element, PatternData& pattern, int& index);

// The step string of one track: the tokens of every step, 0..63, whose
// normalised word differs from the empty step, joined by ";".
juce::String stepsToText(const TrackData& track);

// A leading decimal integer: blanks, an optional sign, digits up to the first
// other character; saturates at the int range, 0 when no number begins the text.
int readLeadingInt(juce::StringRef text) noexcept;
} // namespace kv
