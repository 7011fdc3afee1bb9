#include "CanvasPicture.h"
#include "controller/display/OledCanvas.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace kv
{
namespace
{
using Pixels = std::set<std::pair<int, int>>;

Pixels litPixels(const OledCanvas& canvas)
{
    Pixels lit;
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < OledCanvas::width; ++x)
            if (canvas.pixel(x, y))
                lit.insert({ x, y });
    return lit;
}

bool allZero(const OledCanvas& canvas)
{
    for (uint8_t b : canvas.buffer)
        if (b != 0)
            return false;
    return true;
}

TEST(OledCanvas, HeightIs64OnlyWhenAskedFor)
{
    for (int h : { 0, 16, 32, 48, 128, -1 })
    {
        OledCanvas canvas(h);
        EXPECT_EQ(canvas.height, 32) << h;
        EXPECT_EQ(canvas.buffer.size(), 512u) << h;
        EXPECT_TRUE(allZero(canvas));
    }
    OledCanvas tall(64);
    EXPECT_EQ(tall.height, 64);
    EXPECT_EQ(tall.buffer.size(), 1024u);
}

TEST(OledCanvas, PixelsSitInDisplayPageLayout)
{
    OledCanvas canvas(32);
    canvas.drawPixel(5, 10);
    for (size_t i = 0; i < canvas.buffer.size(); ++i)
        EXPECT_EQ(canvas.buffer[i], i == 133 ? 0x04 : 0x00) << i;

    OledCanvas tall(64);
    tall.drawPixel(127, 63); // last column of the last page, bottom bit
    EXPECT_EQ(tall.buffer[1023], 0x80);
    tall.drawPixel(0, 0);
    EXPECT_EQ(tall.buffer[0], 0x01);
}

TEST(OledCanvas, DrawColoursSetClearAndInvert)
{
    OledCanvas canvas(32);
    canvas.drawBox(0, 0, 8, 8);
    EXPECT_EQ(canvas.buffer[3], 0xFF);
    canvas.setDrawColor(0);
    canvas.drawPixel(3, 2);
    EXPECT_EQ(canvas.buffer[3], 0xFB);
    canvas.setDrawColor(2);
    canvas.drawBox(2, 0, 4, 8);
    EXPECT_EQ(canvas.buffer[2], 0x00);
    EXPECT_EQ(canvas.buffer[3], 0x04);
    canvas.drawBox(2, 0, 4, 8);
    EXPECT_EQ(canvas.buffer[3], 0xFB);
}

TEST(OledCanvas, CanvasesKeepSeparatePixels)
{
    OledCanvas a(32), b(32), c(64);
    a.drawBox(0, 0, 128, 32);
    EXPECT_TRUE(allZero(b));
    EXPECT_TRUE(allZero(c));
    a.clearBuffer();
    EXPECT_TRUE(allZero(a));
}

TEST(OledCanvas, ShapesClipAtTheEdges)
{
    OledCanvas canvas(32);
    canvas.drawBox(120, 28, 20, 20); // 8 x 4 on the canvas
    canvas.drawBox(-5, -5, 7, 7);    // 2 x 2
    canvas.drawPixel(128, 0);
    canvas.drawPixel(0, 32);
    canvas.drawPixel(-1, 5);
    EXPECT_EQ(litPixels(canvas).size(), 32u + 4u);
    EXPECT_TRUE(canvas.pixel(127, 31));
    EXPECT_TRUE(canvas.pixel(1, 1));
    EXPECT_FALSE(canvas.pixel(128, 0));
    EXPECT_FALSE(canvas.pixel(0, -1));

    OledCanvas lines(32);
    lines.drawFrame(-10, 30, 300, 10);
    lines.drawLine(-20, -20, 200, 50);
    lines.drawRFrame(100, 20, 60, 30, 2);
    EXPECT_TRUE(lines.pixel(0, 30));
    EXPECT_TRUE(lines.pixel(127, 30));
}

TEST(OledCanvas, FramesAndBoxes)
{
    OledCanvas canvas(32);
    canvas.drawFrame(2, 3, 4, 3);
    const Pixels frame = { { 2, 3 }, { 3, 3 }, { 4, 3 }, { 5, 3 }, { 2, 4 }, { 5, 4 },
                           { 2, 5 }, { 3, 5 }, { 4, 5 }, { 5, 5 } };
    EXPECT_EQ(litPixels(canvas), frame);

    // An inverted frame of height 2 or 1 touches no pixel twice.
    canvas.clearBuffer();
    canvas.setDrawColor(2);
    canvas.drawFrame(0, 0, 3, 2);
    canvas.drawFrame(10, 0, 3, 1);
    EXPECT_EQ(litPixels(canvas).size(), 9u);

    canvas.clearBuffer();
    canvas.setDrawColor(1);
    canvas.drawBox(1, 1, 0, 5);
    canvas.drawFrame(1, 1, 5, 0);
    canvas.drawHLine(0, 0, -3);
    EXPECT_TRUE(allZero(canvas));
}

TEST(OledCanvas, LinesStepLikeTheDisplayLibrary)
{
    struct Case
    {
        int x1, y1, x2, y2;
        Pixels expected;
    };
    const Case cases[] = {
        // The short axis steps in the middle of each run.
        { 0, 0, 5, 2, { { 0, 0 }, { 1, 0 }, { 2, 1 }, { 3, 1 }, { 4, 2 }, { 5, 2 } } },
        // The same line drawn backwards is the same set of pixels.
        { 5, 2, 0, 0, { { 0, 0 }, { 1, 0 }, { 2, 1 }, { 3, 1 }, { 4, 2 }, { 5, 2 } } },
        // Steep lines walk along y.
        { 3, 0, 4, 4, { { 3, 0 }, { 3, 1 }, { 3, 2 }, { 4, 3 }, { 4, 4 } } },
        { 6, 1, 6, 1, { { 6, 1 } } },
        { 0, 5, 3, 2, { { 0, 5 }, { 1, 4 }, { 2, 3 }, { 3, 2 } } },
    };
    for (const Case& c : cases)
    {
        OledCanvas canvas(32);
        canvas.drawLine(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(litPixels(canvas), c.expected) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    }
}

TEST(OledCanvas, RoundedShapesOfRadiusTwoLeaveTheCornersUnset)
{
    const int x = 10, y = 5, w = 20, h = 10;
    OledCanvas box(32);
    box.drawRBox(x, y, w, h, 2);
    Pixels expected;
    for (int py = y; py < y + h; ++py)
        for (int px = x; px < x + w; ++px)
            expected.insert({ px, py });
    for (auto corner : { std::pair { x, y }, { x + w - 1, y }, { x, y + h - 1 }, { x + w - 1, y + h - 1 } })
        expected.erase(corner);
    EXPECT_EQ(litPixels(box), expected);

    OledCanvas frame(32);
    frame.drawRFrame(x, y, w, h, 2);
    Pixels outline;
    for (int px = x + 1; px < x + w - 1; ++px)
    {
        outline.insert({ px, y });
        outline.insert({ px, y + h - 1 });
    }
    for (int py = y + 1; py < y + h - 1; ++py)
    {
        outline.insert({ x, py });
        outline.insert({ x + w - 1, py });
    }
    EXPECT_EQ(litPixels(frame), outline);
    test::saveCanvasIfAsked(frame, "rounded-frame");
}

TEST(OledCanvas, TextWidthsOfRealStrings)
{
    // Goldens measured on the X11 fonts: every advance but the last glyph's,
    // which counts with its lit width and offset instead.
    struct Case
    {
        const oled::OledFont& font;
        const char* text;
        int width;
    };
    const Case cases[] = {
        { oled::u8g2_font_4x6_tf, "STOP", 15 },
        { oled::u8g2_font_4x6_tf, "EDITED", 23 },
        { oled::u8g2_font_4x6_tf, "A ", 8 }, // a blank last glyph keeps its advance
        { oled::u8g2_font_4x6_tf, "\xC3\x9c" "bung", 19 },
        { oled::u8g2_font_5x7_tf, "PLAYING", 34 },
        { oled::u8g2_font_5x7_tf, "STEP 16", 34 },
        { oled::u8g2_font_6x10_tf, "PRESS A TRACK KEY", 101 },
        { oled::u8g2_font_6x10_tf, "C#4", 17 },
        { oled::u8g2_font_6x10_tf, "\xC3\x84", 5 },
        { oled::u8g2_font_7x14B_tf, "KICK", 27 },
        { oled::u8g2_font_7x14B_tf, "120.0", 34 },
        { oled::u8g2_font_helvB08_tf, "MUTED", 36 },
        { oled::u8g2_font_helvB08_tf, "Peak Time", 52 },
        { oled::u8g2_font_helvB12_tf, "CHANNEL", 79 },
        { oled::u8g2_font_helvB12_tf, "Wj", 19 }, // the j reaches left of its pen
        { oled::u8g2_font_fub14_tf, "128", 29 },
        { oled::u8g2_font_logisoso24_tf, "128", 53 },
        { oled::u8g2_font_squeezed_b7_tr, "SET 1", 28 },
        { oled::u8g2_font_squeezed_b7_tr, "SET 1\xC3\x84", 28 }, // ASCII only: the umlaut counts nothing
        { oled::u8g2_font_6x10_tf, "", 0 },
    };
    OledCanvas canvas(64);
    for (const Case& c : cases)
    {
        canvas.setFont(c.font);
        EXPECT_EQ(canvas.getUTF8Width(c.text), c.width) << c.font.name << " \"" << c.text << "\"";
    }
}

TEST(OledCanvas, TextSitsOnItsBaselineAndDrawsOnlyItsPixels)
{
    OledCanvas canvas(32);
    // 6x10's A has its apex 7 lines above the baseline and its feet on the line above it.
    EXPECT_EQ(canvas.drawUTF8(0, 10, "A"), 6);
    EXPECT_TRUE(canvas.pixel(2, 3));
    EXPECT_FALSE(canvas.pixel(2, 2));
    EXPECT_TRUE(canvas.pixel(0, 9));
    EXPECT_TRUE(canvas.pixel(4, 9));
    for (int x = 0; x < 8; ++x)
        EXPECT_FALSE(canvas.pixel(x, 10));

    // Descenders go below the baseline.
    canvas.clearBuffer();
    canvas.drawUTF8(0, 10, "g");
    EXPECT_TRUE(canvas.pixel(1, 11));
    EXPECT_FALSE(canvas.pixel(1, 12));

    // Transparent text: drawn in colour 0 on a lit box it clears its own
    // pixels and leaves the rest of the box lit.
    canvas.clearBuffer();
    canvas.drawBox(0, 0, 40, 12);
    canvas.setDrawColor(0);
    const int advance = canvas.drawUTF8(2, 10, "AB");
    EXPECT_EQ(advance, 12);
    EXPECT_FALSE(canvas.pixel(4, 3)); // apex of the A
    EXPECT_TRUE(canvas.pixel(4, 2));
    EXPECT_TRUE(canvas.pixel(0, 0));
    EXPECT_TRUE(canvas.pixel(20, 5));
    test::saveCanvasIfAsked(canvas, "inverted-text");

    // Text that runs off the canvas is clipped, not wrapped.
    OledCanvas edge(32);
    edge.drawUTF8(124, 8, "WWW");
    edge.drawUTF8(-3, 50, "A");
    const Pixels lit = litPixels(edge);
    EXPECT_FALSE(lit.empty());
    for (const auto& p : lit)
        EXPECT_GE(p.first, 124);
}

TEST(OledCanvas, EachTextTellsTheBoxOfItsGlyphsUntilTheCanvasIsCleared)
{
    OledCanvas canvas(32);
    // 6x10: A from its apex 7 lines above the baseline to the line above it;
    // g from 5 lines above it to the line below it; a space adds no box.
    canvas.drawUTF8(0, 10, "A");
    canvas.drawUTF8(20, 20, "g");
    canvas.drawUTF8(40, 20, " ");
    // Clipped to the canvas: here only its first column shows.
    canvas.drawUTF8(127, 31, "H");
    ASSERT_EQ(canvas.getTextCount(), 3);
    const auto box = [&](int i) {
        const OledCanvas::TextBox& b = canvas.getTextBox(i);
        return std::vector<int> { b.left, b.top, b.right, b.bottom };
    };
    EXPECT_EQ(box(0), (std::vector<int> { 0, 3, 4, 9 }));
    EXPECT_EQ(box(1), (std::vector<int> { 20, 15, 24, 21 }));
    EXPECT_EQ(box(2)[0], 127);
    EXPECT_EQ(box(2)[2], 127);
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < OledCanvas::width; ++x)
            if (canvas.pixel(x, y))
            {
                bool inside = false;
                for (int i = 0; i < canvas.getTextCount(); ++i)
                    inside = inside || (x >= box(i)[0] && x <= box(i)[2] && y >= box(i)[1] && y <= box(i)[3]);
                EXPECT_TRUE(inside) << x << ", " << y;
            }

    canvas.clearBuffer();
    EXPECT_EQ(canvas.getTextCount(), 0);
    // Past the boxes it keeps, texts still draw.
    for (int i = 0; i < OledCanvas::kMaxTexts + 5; ++i)
        canvas.drawUTF8(0, 10, "A");
    EXPECT_EQ(canvas.getTextCount(), OledCanvas::kMaxTexts);
    EXPECT_TRUE(canvas.pixel(2, 3));
}

TEST(OledCanvas, FitCutsWholeCharactersOnly)
{
    OledCanvas canvas(32);
    canvas.setFont(oled::u8g2_font_6x10_tf);
    const juce::String text = juce::String::fromUTF8("ABC\xC3\x84"); // ABCÄ
    const int full = canvas.getUTF8Width(text);

    EXPECT_EQ(canvas.fit(text, full), text);
    EXPECT_EQ(canvas.fit(text, 500), text);
    EXPECT_EQ(canvas.fit(text, full - 1), "ABC");
    EXPECT_EQ(canvas.fit(text, canvas.getUTF8Width("ABC")), "ABC");
    EXPECT_EQ(canvas.fit(text, 4), ""); // narrower than the A
    EXPECT_EQ(canvas.fit(text, -1), "");
    EXPECT_EQ(canvas.fit({}, 10), "");

    // A text of two-byte characters only ever loses whole characters.
    const juce::String umlauts = juce::String::fromUTF8("\xC3\x84\xC3\x96\xC3\x9c\xC3\x84\xC3\x96");
    for (int w = 0; w < 40; ++w)
    {
        const juce::String cut = canvas.fit(umlauts, w);
        EXPECT_TRUE(umlauts.startsWith(cut));
        EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(cut.toRawUTF8(), 64));
        EXPECT_LE(canvas.getUTF8Width(cut), w);
        if (cut.length() < umlauts.length())
        {
            EXPECT_GT(canvas.getUTF8Width(umlauts.substring(0, cut.length() + 1)), w);
        }
    }
}

TEST(OledCanvas, PictureIsAPlainBitmap)
{
    OledCanvas canvas(32);
    canvas.drawPixel(1, 0);
    const juce::StringArray lines = juce::StringArray::fromLines(test::toPbm(canvas));
    EXPECT_EQ(lines[0], "P1");
    EXPECT_EQ(lines[1], "128 32");
    EXPECT_EQ(lines[2], "01" + juce::String::repeatedString("0", 126));
    EXPECT_EQ(lines.size(), 2 + 32 + 1);
}
} // namespace
} // namespace kv
