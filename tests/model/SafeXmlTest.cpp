#include "model/SafeXml.h"

#include <gtest/gtest.h>

namespace kv
{
namespace
{
constexpr int kLimit = 16;
constexpr int kDeep = 200000; // far beyond what the parser's stack survives

juce::String repeated(const juce::String& text, int times)
{
    return juce::String::repeatedString(text, times);
}

// What the guard must say about a text; every text it lets through is then
// parsed, which would crash the test binary if the guard were wrong.
struct Case
{
    const char* what;
    juce::String text;
    bool safe;
};

TEST(SafeXml, CountsNestingTheWayTheParserReadsIt)
{
    juce::XmlElement written("KorvaneState");
    written.setAttribute("setName", "a \"quoted\" <b> & 'c' />");
    written.setAttribute("userFile", juce::String::fromUTF8("/tmp/D\xc3\xbc" "b/x.kvset"));
    written.createNewChildElement("Patterns")->createNewChildElement("Pattern")->setAttribute("name", "/>");

    const Case cases[] = {
        { "written by the framework", written.toString(), true },
        { "comments, CDATA and instructions",
          "<?xml version='1.0'?><r><!-- <a><a> --><![CDATA[<a><a>]]><?pi <a> ?><b>x &amp; &#60; &#x3c;</b></r>", true },
        { "as deep as allowed", repeated("<a>", kLimit) + repeated("</a>", kLimit), true },
        { "one level more", repeated("<a>", kLimit + 1) + repeated("</a>", kLimit + 1), false },
        { "many siblings", "<r>" + repeated("<a x='1'/>", 20000) + "</r>", true },
        { "nothing is read after the root", "<r/>" + repeated("<a>", kDeep), true },
        { "nor after its end tag", "<r></r>" + repeated("<a>", kDeep), true },
        // Each of these hides deep nesting from a scan that does not follow
        // the parser exactly.
        { "'/>' inside a value", repeated("<a x=\"/>\">", kDeep), false },
        { "'/>' inside a single-quoted value", repeated("<a x='/>'>", kDeep), false },
        { "a quote inside a comment", "<r><!-- <b c=\" -->" + repeated("<a>", kDeep) + "\" -->", false },
        { "an entity the parser reads past", "<r>&foo<!--;" + repeated("<a>", kDeep) + "-->", false },
        { "a character number the parser reads past its quote",
          "<r x=\"&#x\">" + repeated("<a>", kDeep) + "\"/>", false },
        { "a stray quote in a tag", "<r \">" + repeated("<a>", kDeep), false },
        { "a self-referring entity", "<!DOCTYPE r [<!ENTITY e \"&e;&e;\">]><r x=\"&e;\"/>", false },
        { "another declaration", "<r><!ELEMENT r ANY>" + repeated("<a>", kDeep), false },
        // The parser never gets past text that follows an instruction inside
        // an element; before the root, or followed by a tag, it is harmless.
        { "text after an instruction", "<r><?pi?>x</r>", false },
        { "text after an instruction, blanks and a comment", "<r><a/><?pi?> <!-- c --> x</r>", false },
        { "text after two instructions", "<r><?pi?><?pi?>x</r>", false },
        { "an instruction before the root", "<?pi?> <r>x</r>", true },
        { "an instruction, then a tag", "<r><?pi?> <b/>x</r>", true },
        { "an instruction at the end", "<r><?pi?>", true },
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(safeToParse(c.text, kLimit), c.safe) << c.what;
        if (safeToParse(c.text, kLimit))
            juce::XmlDocument(c.text).getDocumentElement();
    }
}
} // namespace
} // namespace kv
