#pragma once

#include <juce_core/juce_core.h>

namespace kv
{
// Moves `source` over `target` in one step: afterwards the target is either
// the old file or the new one, never missing. (juce::File::moveFileTo deletes
// the target first, which would lose it if the rename then failed.) On
// failure the target is untouched and `source` is left in place.
bool replaceFile(const juce::File& source, const juce::File& target);
} // namespace kv
