/*
 * Checks the theme's colours, its fonts and the scope that makes its typefaces available. A theme
 * font asks for one typeface name, and the look-and-feel in force resolves that name to an
 * embedded face with another name. The tests therefore check the request and the resolved face
 * separately, the latter with the EditorTest fixture. The TypefaceScope test must start with no
 * scope alive, because it compares measurements from before, during and after one.
 */
#include "editor/EditorFixture.h"

#include <vector>

namespace kv::test
{
namespace
{
// Pairs what a font asks for (name, style, height, kerning) with the face it must resolve to
// (faceName, faceStyle).
struct FontCase
{
    const char* what;
    juce::Font font;
    const char* name;
    const char* style;
    float height;
    float kerning;
    const char* faceName;
    const char* faceStyle;
};

std::vector<FontCase> fontCases()
{
    // Only caps changes the height it is given: 10 becomes 10 * 1.18 = 11.8. Its kerning is a
    // fraction of the height, so 0.14 adds about 1.65 pixels per character.
    return {
        { "body(13)", theme::body(13.0f), "Helvetica Neue", "Medium", 13.0f, 0.0f, "Inter", "Medium" },
        { "caps(10)", theme::caps(10.0f), "DIN Condensed", "Bold", 10.0f * 1.18f, 0.14f, "Roboto Condensed", "Bold" },
        { "number(10)", theme::number(10.0f), "DIN Alternate", "Bold", 10.0f, 0.0f, "Roboto", "Bold" },
    };
}

// Every printable Latin-1 character and the punctuation the editor's texts use.
juce::String charactersToDraw()
{
    // Codes 0x7f to 0xa0 are skipped, as is the space below 0x21: control characters and blanks
    // have no ink, and the glyph test demands an outline for each character in this string.
    juce::String characters;
    for (juce::juce_wchar c = 0x21; c <= 0xff; ++c)
        if (c <= 0x7e || c >= 0xa1)
            characters += juce::String::charToString(c);
    // CharPointer_UTF8 is needed because a juce::String made from a plain char pointer expects
    // ASCII.
    return characters + juce::String(juce::CharPointer_UTF8("\xe2\x80\x94\xe2\x80\xa6\xe2\x82\xac\xe2\x80\xa2"));
}

constexpr const char* kSample = "SAVE SET 128";
} // namespace

TEST(ThemeTest, PaletteHoldsTheFifteenColours)
{
    // Written as alpha, red, green, blue. Every colour is opaque except stencil, whose alpha is
    // 0xd0.
    const std::pair<juce::Colour, juce::uint32> palette[] = {
        { theme::bg, 0xff0c0c0c },        { theme::concrete, 0xff1b1b1b }, { theme::plate, 0xff121212 },
        { theme::plateEdge, 0xff2c2c2c }, { theme::groove, 0xff070707 },   { theme::cellOff, 0xff1e1e1e },
        { theme::text, 0xffe9e7e2 },      { theme::textDim, 0xff8c8a85 },  { theme::textFaint, 0xff55534f },
        { theme::white, 0xfff4f4f1 },     { theme::red, 0xffff2b2b },      { theme::redDeep, 0xffa8000f },
        { theme::oled, 0xffeceff2 },      { theme::stencil, 0xd0dcd8cf },  { theme::pit, 0xff060607 },
    };
    for (const auto& [colour, argb] : palette)
        EXPECT_EQ(colour.getARGB(), argb);
}

TEST(ThemeTest, FontsAskForTheirNamesHeightsStylesAndKerning)
{
    for (const FontCase& c : fontCases())
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.font.getTypefaceName(), c.name);
        EXPECT_EQ(c.font.getTypefaceStyle(), c.style);
        // An exact float comparison: the theme has to arrive at the very value that 10.0f * 1.18f
        // gives.
        EXPECT_EQ(c.font.getHeight(), c.height);
        EXPECT_EQ(c.font.getExtraKerningFactor(), c.kerning);
    }
}

TEST_F(EditorTest, FontsResolveToTheirEmbeddedFacesAndMeasureAsTheFacesDo)
{
    const juce::String characters = charactersToDraw();
    for (const FontCase& c : fontCases())
    {
        SCOPED_TRACE(c.what);
        const juce::Typeface::Ptr face = c.font.getTypefacePtr();
        // The face is dereferenced below, so a null one ends the whole test here.
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->getName(), c.faceName);
        EXPECT_EQ(face->getStyle(), c.faceStyle);

        // Built from the face itself, this font needs no lookup by name. Equal widths show that
        // the named font measures with the embedded face and not with a fallback.
        const juce::Font direct = juce::Font(face).withHeight(c.height).withExtraKerningFactor(c.kerning);
        EXPECT_EQ(c.font.getStringWidthFloat(kSample), direct.getStringWidthFloat(kSample));
        EXPECT_EQ(c.font.getStringWidthFloat(characters), direct.getStringWidthFloat(characters));

        // A character the face lacks draws its missing-glyph shape instead
        // (U+0378 is unassigned), and none of ours may.
        juce::Path missing;
        face->getOutlineForGlyph(0x378, missing);
        for (juce::juce_wchar ch : characters)
        {
            // A fresh path for each character, since an outline left from the one before would
            // hide an empty glyph.
            juce::Path outline;
            face->getOutlineForGlyph(static_cast<int>(ch), outline);
            EXPECT_FALSE(outline.isEmpty()) << "no ink for U+" << juce::String::toHexString(static_cast<int>(ch));
            EXPECT_TRUE(outline.toString() != missing.toString())
                << "U+" << juce::String::toHexString(static_cast<int>(ch)) << " is missing";
        }
    }
    // Measured in Inter Medium; the fallback face gives 78.81.
    EXPECT_NEAR(theme::body(13.0f).getStringWidthFloat(kSample), 72.95f, 0.01f);
}

TEST(TypefaceScopeTest, AFontMeasuredBeforeAnyScopeResolvesOnceOneExists)
{
    // Tells whether a theme scope is in force by the type of the framework's default
    // look-and-feel.
    const auto isThemeDefault = [] {
        return dynamic_cast<KorvaneLookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr;
    };
    // With a scope already alive, the width taken next would come from the theme's face and the
    // comparison at the end would mean nothing.
    ASSERT_FALSE(isThemeDefault());
    // The framework caches the fallback face it finds now under this font's name.
    const float before = theme::body(13.0f).getStringWidthFloat(kSample);

    float inScope = 0.0f;
    {
        theme::TypefaceScope outer;
        EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &outer.lookAndFeel());
        // The same request as before the scope. It must now reach the embedded face although a
        // fallback was already found under this name.
        inScope = theme::body(13.0f).getStringWidthFloat(kSample);
        const juce::Font direct = juce::Font(theme::body(13.0f).getTypefacePtr()).withHeight(13.0f);
        EXPECT_EQ(inScope, direct.getStringWidthFloat(kSample));
        EXPECT_EQ(theme::body(13.0f).getTypefacePtr()->getName(), "Inter");
        {
            // A nested scope shares the look-and-feel of the outer one instead of installing a
            // second.
            theme::TypefaceScope inner;
            EXPECT_EQ(&inner.lookAndFeel(), &outer.lookAndFeel());
        }
        // The inner scope's end leaves the outer one's look-and-feel in place.
        EXPECT_TRUE(isThemeDefault());
        EXPECT_EQ(theme::body(13.0f).getStringWidthFloat(kSample), inScope);
        // The shared default draws menus, so it has the theme's colours.
        EXPECT_EQ(outer.lookAndFeel().findColour(juce::PopupMenu::backgroundColourId), juce::Colour(0xff141414u));
    }
    // Proves that the two faces really measure differently; were the widths equal, the checks on
    // resolving would pass with either face.
    EXPECT_NE(before, inScope);
    EXPECT_FALSE(isThemeDefault());
    // Without a scope the name resolves as before one existed.
    EXPECT_EQ(theme::body(13.0f).getStringWidthFloat(kSample), before);
}

TEST(ThemeTest, ApplyColoursSetsTheFifteenFrameworkColours)
{
    // The ids as numbers: they are the framework's, and must stay the ones it reads.
    const std::pair<int, juce::uint32> expected[] = {
        { 0x1000201, 0xffe9e7e2 }, { 0x1000202, 0x59ff2b2b }, { 0x1000203, 0xffe9e7e2 }, { 0x1000204, 0xffff2b2b },
        { 0x1000200, 0xff0a0a0a }, { 0x1000205, 0xff2c2c2c }, { 0x1000206, 0xccff2b2b }, { 0x1000400, 0x40e9e7e2 },
        { 0x1000700, 0xff141414 }, { 0x1000600, 0xffe9e7e2 }, { 0x1000601, 0xff8c8a85 }, { 0x1000900, 0xd9ff2b2b },
        { 0x1000800, 0xfff4f4f1 }, { 0x1001b00, 0xff141414 }, { 0x1001c00, 0xffe9e7e2 },
    };
    // A stock look-and-feel has defaults of its own, so an id that applyColours leaves out shows
    // the framework's colour instead of the expected one.
    juce::LookAndFeel_V4 lookAndFeel;
    theme::applyColours(lookAndFeel);
    for (const auto& [id, argb] : expected)
        EXPECT_EQ(lookAndFeel.findColour(id).getARGB(), argb) << "colour id 0x" << juce::String::toHexString(id);
}
} // namespace kv::test
