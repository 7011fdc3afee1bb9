#include "model/SafeXml.h"

namespace kv
{
namespace
{
// Whether no element of the text opens more than `limit` levels deep. Counts
// start tags that are not self-closing against end tags; comments,
// declarations and processing instructions are passed over.
bool nestsWithin(const juce::String& text, int limit)
{
    int depth = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        if (p.getAndAdvance() != '<')
            continue;
        const juce::juce_wchar next = *p;
        if (next == '/')
        {
            --depth;
            continue;
        }
        if (next == '!' || next == '?')
            continue;
        juce::juce_wchar last = 0;
        while (!p.isEmpty() && *p != '>')
            last = p.getAndAdvance();
        if (last != '/' && ++depth > limit)
            return false;
    }
    return true;
}
} // namespace

std::optional<juce::String> readTextCapped(const juce::File& file, juce::int64 maxBytes)
{
    const juce::int64 size = file.getSize();
    if (size <= 0 || size > maxBytes)
        return std::nullopt;
    juce::FileInputStream in(file);
    if (!in.openedOk())
        return std::nullopt;
    juce::MemoryBlock data;
    in.readIntoMemoryBlock(data, static_cast<ssize_t>(maxBytes + 1));
    if (data.getSize() == 0 || data.getSize() > static_cast<size_t>(maxBytes))
        return std::nullopt;
    return juce::String::createStringFromData(data.getData(), static_cast<int>(data.getSize()));
}

bool safeToParse(const juce::String& text, int maxNesting)
{
    // The parser recognises the declaration only in this spelling.
    return !text.contains("<!DOCTYPE") && nestsWithin(text, maxNesting);
}
} // namespace kv
