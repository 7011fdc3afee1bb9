#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Reading XML that comes from outside (set files, the settings file) without
// letting a broken or hostile file stall or crash the program.

namespace kv
{
// The text of `file`, or nothing when it is missing, reports a size of 0 or
// more than `maxBytes`, or cannot be read. The size is checked before the file
// is opened and the read itself stops past the cap, so neither a huge or
// growing file nor a FIFO or device behind the name (those report a size of
// 0) can stall the caller.
std::optional<juce::String> readTextCapped(const juce::File& file, juce::int64 maxBytes);

// Whether the XML parser can take `text`: no document type and no element
// opened more than `maxNesting` levels deep. The parser recurses once per
// level and expands a document type's entities recursively, so a deeply
// nested or self-referring text would overflow the stack.
bool safeToParse(const juce::String& text, int maxNesting);
} // namespace kv
