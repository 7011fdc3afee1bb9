#pragma once

#include <juce_core/juce_core.h>

namespace kv
{
// The number at the start of `text` (after blanks) as the framework's reader
// reads it, 0 when there is none. The framework gathers exponent digits into
// an int without a bound, so a long exponent in a damaged file would overflow;
// here an exponent beyond four digits reads as what it means: infinity, or 0
// for a negative one or a zero number.
double readLeadingDouble(juce::StringRef text) noexcept;
} // namespace kv
