#include "model/SafeXml.h"

#include <cstring>

namespace kv
{
namespace
{
using Chars = juce::String::CharPointerType;

// The characters the parser takes into tag and attribute names.
bool isNameChar(juce::juce_wchar c) noexcept
{
    return juce::CharacterFunctions::isLetterOrDigit(c) || c == '_' || c == '-' || c == ':' || c == '.';
}

bool startsWith(Chars p, const char* prefix) noexcept
{
    for (; *prefix != 0; ++prefix, ++p)
        if (*p != static_cast<juce::juce_wchar>(static_cast<unsigned char>(*prefix)))
            return false;
    return true;
}

// Moves `p` past the next `terminator`; false when there is none.
bool skipPast(Chars& p, const char* terminator) noexcept
{
    const int at = p.indexOf(juce::CharPointer_ASCII(terminator));
    if (at < 0)
        return false;
    p += at + static_cast<int>(std::strlen(terminator));
    return true;
}

void skipBlanks(Chars& p) noexcept
{
    while (juce::CharacterFunctions::isWhitespace(*p))
        ++p;
}

// Moves `p` (at an '&') past one entity the parser reads to exactly its ';':
// a named one of the five, or a decimal or hexadecimal character number. The
// parser reads a malformed one past its end (up to the next ';', or a
// character beyond), which would let it see tags the scan did not.
bool skipEntity(Chars& p) noexcept
{
    ++p;
    for (const char* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        if (p.compareIgnoreCaseUpTo(juce::CharPointer_ASCII(name), static_cast<int>(std::strlen(name))) == 0)
        {
            p += static_cast<int>(std::strlen(name));
            return true;
        }
    if (*p != '#')
        return false;
    ++p;
    const bool hex = *p == 'x' || *p == 'X';
    if (hex)
        ++p;
    const int maxDigits = hex ? 8 : 12;
    int digits = 0;
    for (; *p != ';'; ++p, ++digits)
    {
        const bool digit = hex ? juce::CharacterFunctions::getHexDigitValue(*p) >= 0 : (*p >= '0' && *p <= '9');
        if (! digit || digits == maxDigits)
            return false;
    }
    ++p;
    return digits > 0;
}

enum class Tag
{
    opens,       // its content follows
    closes,      // "/>": nothing inside
    ends,        // the text ends inside it: the parser reads no further
    unreadable   // not in the form the scan follows
};

// Reads one start tag from `p` (just past its '<') the way the parser does:
// a name, then attributes of the form name="value" or name='value'.
Tag readStartTag(Chars& p) noexcept
{
    if (! isNameChar(*p))
        return Tag::unreadable;
    while (isNameChar(*p))
        ++p;
    for (;;)
    {
        skipBlanks(p);
        if (p.isEmpty())
            return Tag::ends;
        if (*p == '/' && p[1] == '>')
        {
            p += 2;
            return Tag::closes;
        }
        if (*p == '>')
        {
            ++p;
            return Tag::opens;
        }
        if (! isNameChar(*p))
            return Tag::unreadable;
        while (isNameChar(*p))
            ++p;
        skipBlanks(p);
        if (*p != '=')
            return Tag::unreadable;
        ++p;
        skipBlanks(p);
        const juce::juce_wchar quote = *p;
        if (quote != '"' && quote != '\'')
            return Tag::unreadable;
        for (++p; *p != quote;)
        {
            if (p.isEmpty())
                return Tag::ends;
            if (*p == '&')
            {
                if (! skipEntity(p))
                    return Tag::unreadable;
            }
            else
                ++p;
        }
        ++p;
    }
}

// Whether, at `p` (just past a processing instruction inside an element),
// text follows once blanks, comments and further instructions are passed over.
// The parser passes over these looking for the next child, finds text
// instead, steps back to read the text from before the instruction, stops at
// the instruction, and so goes round for ever.
bool textFollows(Chars p) noexcept
{
    for (;;)
    {
        skipBlanks(p);
        if (startsWith(p, "<!--"))
        {
            if (! skipPast(p, "-->"))
                return false;
        }
        else if (startsWith(p, "<?"))
        {
            if (! skipPast(p, "?>"))
                return false;
        }
        else
            return ! p.isEmpty() && *p != '<';
    }
}

// Whether the parser, reading `text`, never opens an element more than `limit`
// levels deep. The scan follows the parser's own reading: comments, CDATA and
// processing instructions are passed over, attribute values are read between
// their quotes (a ">" or "/>" inside a value is not the tag's end), and the
// parser stops once the outermost element is closed. Anything the scan cannot
// follow exactly (a malformed entity, a tag in another form, a declaration)
// makes the text unsafe: the parser would read on in ways the count might miss.
// So does text after an instruction inside an element, which the parser never
// gets past.
bool nestsWithin(const juce::String& text, int limit)
{
    int depth = 0;
    for (Chars p = text.getCharPointer(); ! p.isEmpty();)
    {
        if (*p == '&')
        {
            if (! skipEntity(p))
                return false;
            continue;
        }
        if (*p != '<')
        {
            ++p;
            continue;
        }
        if (startsWith(p, "<!--"))
        {
            if (! skipPast(p, "-->"))
                return true;
        }
        else if (startsWith(p, "<![CDATA["))
        {
            if (! skipPast(p, "]]>"))
                return true;
        }
        else if (startsWith(p, "<?"))
        {
            if (! skipPast(p, "?>"))
                return true;
            if (depth > 0 && textFollows(p))
                return false;
        }
        else if (startsWith(p, "<!"))
        {
            return false;
        }
        else if (startsWith(p, "</"))
        {
            // The outermost element closed: the parser reads nothing after it.
            if (--depth <= 0 || ! skipPast(p, ">"))
                return true;
        }
        else
        {
            ++p;
            switch (readStartTag(p))
            {
                case Tag::opens:
                    if (++depth > limit)
                        return false;
                    break;
                case Tag::closes:
                    if (depth == 0)
                        return true;
                    break;
                case Tag::ends:
                    return true;
                case Tag::unreadable:
                    return false;
            }
        }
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
