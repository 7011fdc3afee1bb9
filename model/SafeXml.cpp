#include "model/SafeXml.h"

#include <cstring>
#include <vector>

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

// Where a name read from the text starts, and how many characters it has.
struct Name
{
    Chars start;
    int length = 0;
};

Name readName(Chars& p) noexcept
{
    Name name { p, 0 };
    while (isNameChar(*p))
    {
        ++p;
        ++name.length;
    }
    return name;
}

bool sameName(const Name& a, const Name& b) noexcept
{
    if (a.length != b.length)
        return false;
    Chars x = a.start, y = b.start;
    for (int i = 0; i < a.length; ++i, ++x, ++y)
        if (*x != *y)
            return false;
    return true;
}

// Whether `text` is one complete document that the parser reads as it
// stands, no element opened more than `limit` levels deep. The parser itself
// accepts a text cut off after an attribute or inside an end tag, and never
// compares an end tag with its start tag, so a damaged text would come back
// as a document with whole elements missing; this scan refuses it instead.
// It follows the parser's own reading: comments, CDATA and processing
// instructions are passed over, attribute values are read between their
// quotes (a ">" or "/>" inside a value is not the tag's end). Required: one
// root element, every element closed by an end tag of its own name (or
// "/>"), and nothing but blanks, comments and instructions around the root.
// Anything the scan cannot follow exactly (a malformed entity, a tag in
// another form, a declaration) is refused: the parser would read on in ways
// the scan might miss. So is text after an instruction inside an element,
// which the parser never gets past.
bool wellFormedWithin(const juce::String& text, int limit)
{
    std::vector<Name> open;
    bool rootClosed = false;
    for (Chars p = text.getCharPointer(); ! p.isEmpty();)
    {
        if (*p != '<')
        {
            // Outside the root only blanks; inside, text and entities.
            if (open.empty())
            {
                if (! juce::CharacterFunctions::isWhitespace(*p))
                    return false;
                ++p;
            }
            else if (*p == '&')
            {
                if (! skipEntity(p))
                    return false;
            }
            else
                ++p;
            continue;
        }
        if (startsWith(p, "<!--"))
        {
            if (! skipPast(p, "-->"))
                return false;
        }
        else if (startsWith(p, "<![CDATA["))
        {
            if (open.empty() || ! skipPast(p, "]]>"))
                return false;
        }
        else if (startsWith(p, "<?"))
        {
            if (! skipPast(p, "?>"))
                return false;
            if (! open.empty() && textFollows(p))
                return false;
        }
        else if (startsWith(p, "<!"))
        {
            return false;
        }
        else if (startsWith(p, "</"))
        {
            if (open.empty())
                return false;
            p += 2;
            const Name name = readName(p);
            skipBlanks(p);
            if (*p != '>' || ! sameName(name, open.back()))
                return false;
            ++p;
            open.pop_back();
            rootClosed = open.empty();
        }
        else
        {
            if (rootClosed)
                return false; // a second root
            ++p;
            Chars at = p;
            const Name name = readName(at);
            switch (readStartTag(p))
            {
                case Tag::opens:
                    if (static_cast<int>(open.size()) >= limit)
                        return false;
                    open.push_back(name);
                    break;
                case Tag::closes:
                    rootClosed = open.empty();
                    break;
                case Tag::ends:
                case Tag::unreadable:
                    return false;
            }
        }
    }
    return rootClosed;
}
} // namespace

bool isWellFormed(const juce::String& text, int maxNesting)
{
    // The parser recognises the declaration only in this spelling.
    return ! text.contains("<!DOCTYPE") && wellFormedWithin(text, maxNesting);
}

std::unique_ptr<juce::XmlElement> parseWellFormed(const juce::String& text, int maxNesting)
{
    if (! isWellFormed(text, maxNesting))
        return nullptr;
    juce::XmlDocument document(text);
    return document.getDocumentElement();
}

WriteResult writeXmlFile(const juce::XmlElement& root, const juce::File& target, WriteMode mode)
{
    // The framework's default text form, as its own file writer produces it.
    juce::MemoryOutputStream text;
    root.writeTo(text, juce::XmlElement::TextFormat());
    return writeFileAtomically(target, text.getData(), text.getDataSize(), mode);
}
} // namespace kv
