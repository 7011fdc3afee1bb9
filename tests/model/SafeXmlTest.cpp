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

// What the check must say about a text; every text it lets through is then
// parsed, which would crash the test binary if the check were wrong.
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
        { "tags after the root", "<r/>" + repeated("<a>", kDeep), false },
        { "tags after its end tag", "<r></r>" + repeated("<a>", kDeep), false },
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
        { "an instruction at the end of the root", "<r><?pi?></r>", true },
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(isWellFormed(c.text, kLimit), c.safe) << c.what;
        if (isWellFormed(c.text, kLimit))
            juce::XmlDocument(c.text).getDocumentElement();
    }
}

// The parser reads each of the damaged texts below as a document, with
// whatever came after the damage missing; only a whole document may pass.
TEST(SafeXml, OnlyACompleteDocumentIsWellFormed)
{
    const Case cases[] = {
        { "whole", "<?xml version=\"1.0\"?>\r\n<r a=\"1\"><P i=\"1\"/><P i=\"2\">t</P></r>\r\n", true },
        { "blanks, a comment and an instruction around the root", " <!-- c --> <r/> <!-- d --><?pi?>\n", true },
        { "an end tag with blanks before its '>'", "<r><a></a \n></r>", true },
        { "an end tag inside CDATA", "<r><![CDATA[</x>]]></r>", true },
        { "empty", "", false },
        { "only the declaration", "<?xml version=\"1.0\"?>", false },
        { "cut after an attribute", "<r a=\"1\" b=\"2\"", false },
        { "cut inside an attribute value", "<r a=\"1", false },
        { "cut inside the root's end tag", "<r><a/></r", false },
        { "cut after '</'", "<r><a/></", false },
        { "cut inside text", "<r>abc", false },
        { "cut inside a comment", "<r><!-- c", false },
        { "an element left open", "<r><a></r>", false },
        { "an end tag of another name", "<r><Qatterns></Patterns></r>", false },
        { "an end tag differing in case", "<r></R>", false },
        { "an end tag without an open element", "</r>", false },
        { "two roots", "<r/><r/>", false },
        { "text after the root", "<r/>x", false },
        { "text before the root", "x<r/>", false },
        { "an entity outside the root", "<r/>&amp;", false },
        { "CDATA outside the root", "<r/><![CDATA[x]]>", false },
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(isWellFormed(c.text, kLimit), c.safe) << c.what;
        EXPECT_EQ(parseWellFormed(c.text, kLimit) != nullptr, c.safe) << c.what;
    }
}

// Every cut of a written document, and every single changed letter of a tag
// name, is refused: each would otherwise parse with parts missing.
TEST(SafeXml, EveryCutAndEveryRenamedTagIsRefused)
{
    juce::XmlElement root("KorvaneState");
    root.setAttribute("setName", "Acid Bath");
    auto* patterns = root.createNewChildElement("Patterns");
    for (int i = 1; i <= 3; ++i)
    {
        auto* pattern = patterns->createNewChildElement("Pattern");
        pattern->setAttribute("index", i);
        pattern->createNewChildElement("Track")->setAttribute("steps", "x.x.");
    }
    const juce::String text = root.toString();
    ASSERT_TRUE(isWellFormed(text, kLimit));
    const int end = text.trimEnd().length();
    for (int cut = 0; cut < end; ++cut)
        EXPECT_FALSE(isWellFormed(text.substring(0, cut), kLimit)) << cut;

    for (const char* tag : { "<Patterns>", "</Patterns>", "<Pattern ", "</Pattern>", "</KorvaneState>" })
    {
        const int at = text.indexOf(tag);
        ASSERT_GE(at, 0) << tag;
        const int letter = at + (tag[1] == '/' ? 2 : 1);
        const juce::String renamed = text.replaceSection(letter, 1, "Q");
        EXPECT_FALSE(isWellFormed(renamed, kLimit)) << tag;
    }
}
} // namespace
} // namespace kv
