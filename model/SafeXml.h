#pragma once

#include "model/SafeFile.h"

#include <juce_core/juce_core.h>

#include <memory>

// Reading XML that comes from outside (the plug-in state a host hands back,
// set files, the settings file) without letting a broken or hostile text
// stall or crash the program, or come back with parts missing; and writing
// the program's own XML files.

namespace kv
{
// Whether `text` is one complete, well-formed document that the parser can
// take: one root element, every element closed by an end tag of its own name,
// nothing but blanks, comments and instructions around the root, no document
// type and no element opened more than `maxNesting` levels deep. The parser
// recurses once per level and expands a document type's entities
// recursively, so a deeply nested or self-referring text would overflow the
// stack; and it returns what it read of a text cut short or with a damaged
// tag name as if it were whole.
bool isWellFormed(const juce::String& text, int maxNesting);

// The root element of `text` when it is well-formed as above; null otherwise.
// Parsed from the text, so the parser opens no other file.
std::unique_ptr<juce::XmlElement> parseWellFormed(const juce::String& text, int maxNesting);

// Writes `root` in the framework's default text form (the XML declaration,
// indented lines ended by CR LF) to `target` as writeFileAtomically does.
WriteResult writeXmlFile(const juce::XmlElement& root, const juce::File& target, WriteMode mode);
} // namespace kv
