/*
 * Checks where the editor's look-and-feel places tooltips and how it paints tooltips, scroll bar
 * thumbs, text editors and popup menus. Most tests call a drawing method straight on a blank image
 * and read back single pixels at the borders of what should be painted; the text editor is
 * rendered as a component through snapshot instead. The lookAndFeel object comes from the
 * EditorTest fixture. Three pictures are also compared with goldens, which cover the glyph shapes
 * that the pixel checks leave open.
 */
#include "editor/EditorFixture.h"
#include "support/GoldenImage.h"

#include <functional>

namespace kv::test
{
namespace
{
// Expected behind both tooltips and popup menus, so a change to either fill shows up against this
// one value.
const juce::Colour kMenuBackground { 0xff141414u };
const juce::Colour kFieldBackground { 0xff0a0a0au };

// The image starts out fully transparent, so a pixel the callback leaves alone reads back with
// alpha 0. The scroll bar test relies on this to show that no track is painted.
juce::Image drawn(int width, int height, const std::function<void(juce::Graphics&)>& draw)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    draw(g);
    return image;
}

// Whether any pixel of the columns [fromX, toX) differs from `colour`.
bool hasInk(const juce::Image& image, int fromX, int toX, juce::Colour colour)
{
    // An empty column range gives false. Columns must lie inside the image: getPixelAt returns
    // transparent black outside it, which would count as ink against an opaque colour.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = fromX; x < toX; ++x)
            if (image.getPixelAt(x, y) != colour)
                return true;
    return false;
}

// A pixel as stored, premultiplied: exact where getPixelAt's unpremultiplied
// colour of a faint pixel is off by a few steps.
juce::uint32 storedPixel(const juce::Image& image, int x, int y)
{
    // The cast to PixelARGB fits only an image in ARGB format, which is what drawn creates.
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    return reinterpret_cast<const juce::PixelARGB*>(data.getPixelPointer(x, y))->getNativeARGB();
}

// The width a tooltip should take: the text's width in the 13-point body font, cut down to a whole
// number, plus a 12-pixel margin on each side. Text measuring 70.9 gives 70 + 24 = 94.
int tipWidth(const juce::String& text)
{
    return static_cast<int>(theme::body(13.0f).getStringWidthFloat(text)) + 24;
}

const juce::String kTip = "Save the set";
const juce::String kLongTip = "Saves the current sounds and all sixteen patterns as a new user set";
} // namespace

TEST_F(EditorTest, TooltipSitsBesideThePointerAwayFromTheNearerEdgesInsideTheArea)
{
    struct Case
    {
        const char* what;
        juce::Rectangle<int> area;
        juce::Point<int> pointer;
        juce::String text;
        // Takes the tooltip's width because that depends on the measured text and is known only
        // once the loop runs.
        std::function<juce::Rectangle<int>(int w)> expected;
    };
    const juce::Rectangle<int> screen(0, 0, 1000, 800);
    const juce::Rectangle<int> offset(200, 100, 400, 300); // centre (400, 250)
    // Up to and including the centre the tooltip starts 18 right of and 14 below the pointer; past
    // it, it ends 12 left of or 8 above. With a height of 28, pointer y 600 gives a top of 600 - 8
    // - 28 = 564. The result is then moved into the area: in the 50-pixel-high one, 20 + 14 = 34
    // would end at 62, so the top becomes 50 - 28 = 22. A tooltip larger than the area takes the
    // area's size in that direction.
    const Case cases[] = {
        { "lower right: left of and above", screen, { 700, 600 }, kTip,
          [](int w) { return juce::Rectangle<int>(700 - w - 12, 564, w, 28); } },
        { "upper left: right of and below", screen, { 100, 100 }, kTip,
          [](int w) { return juce::Rectangle<int>(118, 114, w, 28); } },
        { "on the centre counts as upper left", screen, { 500, 400 }, kTip,
          [](int w) { return juce::Rectangle<int>(518, 414, w, 28); } },
        { "centre of an offset area", offset, { 400, 250 }, kTip,
          [](int w) { return juce::Rectangle<int>(418, 264, w, 28); } },
        { "just past the centre of an offset area", offset, { 401, 251 }, kTip,
          [](int w) { return juce::Rectangle<int>(401 - w - 12, 215, w, 28); } },
        { "wider than the area: area-wide at its left edge", { 0, 0, 200, 300 }, { 50, 50 }, kLongTip,
          [](int) { return juce::Rectangle<int>(0, 64, 200, 28); } },
        { "wider than the area, pointer lower right", { 0, 0, 200, 300 }, { 150, 250 }, kLongTip,
          [](int) { return juce::Rectangle<int>(0, 214, 200, 28); } },
        { "pushed left at the right edge", { 0, 0, 300, 400 }, { 149, 20 }, kLongTip.substring(0, 30),
          [](int w) { return juce::Rectangle<int>(300 - w, 34, w, 28); } },
        { "pushed up at the bottom edge", { 0, 0, 1000, 50 }, { 100, 20 }, kTip,
          [](int w) { return juce::Rectangle<int>(118, 22, w, 28); } },
        { "area lower than a tooltip", { 0, 0, 1000, 20 }, { 100, 5 }, kTip,
          [](int w) { return juce::Rectangle<int>(118, 0, w, 20); } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int w = tipWidth(c.text);
        EXPECT_EQ(lookAndFeel.getTooltipBounds(c.text, c.pointer, c.area), c.expected(w));
    }
    // The push case is one: the tooltip would end past the right edge.
    EXPECT_GT(149 + 18 + tipWidth(kLongTip.substring(0, 30)), 300);
    // The area-wide cases use areas 200 pixels wide, so they test the limit only while the long
    // text needs more than that.
    EXPECT_GT(tipWidth(kLongTip), 200);
}

TEST_F(EditorTest, TooltipDrawsItsStripAndOneLineOfTextWithinItsMargins)
{
    const juce::Image tip = drawn(200, 28, [&](juce::Graphics& g) { lookAndFeel.drawTooltip(g, kTip, 200, 28); });
    // Top, middle and bottom row, to show that the strip and the background run the full height.
    for (int y : { 0, 13, 27 })
    {
        // The red strip covers columns 0 to 2. Column 3 is already background, and so is the last
        // column, so there is no outline on the right.
        for (int x : { 0, 2 })
            EXPECT_EQ(tip.getPixelAt(x, y), theme::red);
        EXPECT_EQ(tip.getPixelAt(3, y), kMenuBackground);
        EXPECT_EQ(tip.getPixelAt(199, y), kMenuBackground);
    }
    // Text may leave ink in columns 12 to 187 only. The left check starts at 3 to skip the strip,
    // which would count as ink.
    EXPECT_FALSE(hasInk(tip, 3, 12, kMenuBackground));
    EXPECT_TRUE(hasInk(tip, 12, 188, kMenuBackground));
    EXPECT_FALSE(hasInk(tip, 188, 200, kMenuBackground));
    EXPECT_TRUE(matchesGolden(tip, "editor/tooltip"));

    // Too long for its width: cut with an ellipsis before the right margin.
    const juce::Image cut = drawn(140, 28, [&](juce::Graphics& g) { lookAndFeel.drawTooltip(g, kLongTip, 140, 28); });
    // At a width of 140 the right margin starts at 140 - 12 = 128.
    EXPECT_TRUE(hasInk(cut, 12, 128, kMenuBackground));
    EXPECT_FALSE(hasInk(cut, 128, 140, kMenuBackground));
    EXPECT_TRUE(matchesGolden(cut, "editor/tooltip-cut"));
}

TEST_F(EditorTest, TooltipNarrowerThanItsMarginsDrawsNoText)
{
    // Two 12-pixel margins need 24 pixels, so a width of 20 leaves no room for text, while the
    // strip and background must still be painted.
    const juce::Image tip = drawn(20, 28, [&](juce::Graphics& g) { lookAndFeel.drawTooltip(g, kTip, 20, 28); });
    EXPECT_FALSE(hasInk(tip, 0, 3, theme::red));
    EXPECT_FALSE(hasInk(tip, 3, 20, kMenuBackground));
}

TEST_F(EditorTest, ScrollBarDrawsOnlyItsThumbBrighterUnderTheMouseAndWhileDragged)
{
    struct Case
    {
        bool over, down;
        juce::uint8 alpha;
    };
    // Dragging decides before hovering: with the button down the alpha is 0x73 whether or not the
    // mouse is over the bar.
    const Case cases[] = { { false, false, 0x2e }, { true, false, 0x52 }, { true, true, 0x73 }, { false, true, 0x73 } };
    juce::ScrollBar bar(true);
    // The bar's own colours are not consulted.
    bar.setColour(juce::ScrollBar::thumbColourId, juce::Colours::green);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "over " << c.over << ", down " << c.down);
        const juce::Image vertical = drawn(40, 200, [&](juce::Graphics& g) {
            lookAndFeel.drawScrollbar(g, bar, 0, 0, 40, 200, true, 50, 60, c.over, c.down);
        });
        // A 34-pixel thumb from x 3 to 36, rows 50 to 109; nothing else.
        for (const auto& [x, y] : { std::pair(3, 50), std::pair(36, 109), std::pair(20, 80) })
            EXPECT_EQ(storedPixel(vertical, x, y), theme::text.withAlpha(c.alpha).getPixelARGB().getNativeARGB())
                << x << ", " << y;
        // One pixel beyond each of the thumb's four sides. Alpha 0 there fixes its edges and shows
        // that no track lies beneath it.
        for (const auto& [x, y] : { std::pair(2, 80), std::pair(37, 80), std::pair(20, 49), std::pair(20, 110) })
            EXPECT_EQ(vertical.getPixelAt(x, y).getAlpha(), 0) << x << ", " << y;
    }

    juce::ScrollBar horizontalBar(false);
    const juce::Image horizontal = drawn(200, 20, [&](juce::Graphics& g) {
        // The same 3-pixel inset, now applied to the height: a start of 30 and a size of 100 fill
        // columns 30 to 129 and rows 3 to 16 of 20.
        lookAndFeel.drawScrollbar(g, horizontalBar, 0, 0, 200, 20, false, 30, 100, false, false);
    });
    // The cast picks the overload taking 0 to 255; a plain int would be ambiguous between that one
    // and the float overload.
    const juce::uint32 quiet = theme::text.withAlpha(juce::uint8(0x2e)).getPixelARGB().getNativeARGB();
    EXPECT_EQ(storedPixel(horizontal, 30, 3), quiet);
    EXPECT_EQ(storedPixel(horizontal, 129, 16), quiet);
    for (const auto& [x, y] : { std::pair(29, 10), std::pair(130, 10), std::pair(80, 2), std::pair(80, 17) })
        EXPECT_EQ(horizontal.getPixelAt(x, y).getAlpha(), 0) << x << ", " << y;
}

TEST_F(EditorTest, TextEditorHasAOnePixelOutlineWhileNotFocused)
{
    juce::TextEditor editor;
    editor.setLookAndFeel(&lookAndFeel);
    editor.setBounds(0, 0, 160, 32);
    editor.setText("Deep Room", false);
    // Returns the picture so that the first call can also feed the golden comparison. The trace
    // names the state in which a pixel check failed.
    const auto expectThinOutline = [&](const char* what) {
        SCOPED_TRACE(what);
        const juce::Image image = snapshot(editor);
        for (const auto& [x, y] : { std::pair(0, 0), std::pair(159, 31), std::pair(80, 0), std::pair(0, 16) })
            EXPECT_EQ(image.getPixelAt(x, y), theme::plateEdge) << x << ", " << y;
        // Two opposite corners one pixel in, which limit the outline to one pixel, and a point on
        // the middle row to the right of the short text.
        for (const auto& [x, y] : { std::pair(1, 1), std::pair(158, 30), std::pair(150, 16) })
            EXPECT_EQ(image.getPixelAt(x, y), kFieldBackground) << x << ", " << y;
        return image;
    };
    EXPECT_TRUE(matchesGolden(expectThinOutline("editable"), "editor/text-editor"));
    editor.setReadOnly(true);
    expectThinOutline("read-only");
    // Read-only is cleared first, so that the disabled state is checked on its own.
    editor.setReadOnly(false);
    editor.setEnabled(false);
    expectThinOutline("disabled");

    // A colour set on the editor itself wins over the look-and-feel's.
    editor.setColour(juce::TextEditor::backgroundColourId, theme::pit);
    EXPECT_EQ(snapshot(editor).getPixelAt(150, 16), theme::pit);
    editor.setLookAndFeel(nullptr);
}

TEST_F(EditorTest, PopupMenuIsDarkGreyWithAOnePixelOutlineInTheBodyFont)
{
    const juce::Image menu =
        drawn(120, 60, [&](juce::Graphics& g) { lookAndFeel.drawPopupMenuBackground(g, 120, 60); });
    // Two opposite corners and a point on the top and left edges; the next loop looks one pixel
    // further in, where the fill must already begin.
    for (const auto& [x, y] : { std::pair(0, 0), std::pair(119, 59), std::pair(60, 0), std::pair(0, 30) })
        EXPECT_EQ(menu.getPixelAt(x, y), theme::plateEdge) << x << ", " << y;
    for (const auto& [x, y] : { std::pair(1, 1), std::pair(118, 58), std::pair(60, 30) })
        EXPECT_EQ(menu.getPixelAt(x, y), kMenuBackground) << x << ", " << y;
    // Font equality compares the description, such as name, style and height, and not the face it
    // resolves to.
    EXPECT_TRUE(lookAndFeel.getPopupMenuFont() == theme::body(14.0f));
}
} // namespace kv::test
