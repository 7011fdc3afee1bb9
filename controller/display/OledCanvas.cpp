/*
 * Turns drawing calls into bits of a page-ordered buffer. Lines, boxes, rounded shapes and glyphs
 * all come down to one plotting method, which clips to the canvas and applies the current draw
 * colour. Rounded shapes pass a corner method into a shared circle walk, then fill in the straight
 * parts between the corners. Drawing and measuring text share one decoder and the current font, so
 * a font must be set before measuring for it. Colour and font persist from call to call and
 * survive a clear.
 */
#include "controller/display/OledCanvas.h"

#include <algorithm>
#include <cstdlib>

namespace kv
{
namespace
{
constexpr int kBytesPerPageRow = OledCanvas::width;

// Corners of a rounded shape, one bit each.
constexpr int kUpperRight = 1;
constexpr int kUpperLeft = 2;
constexpr int kLowerLeft = 4;
constexpr int kLowerRight = 8;

// Decodes the next code point and advances `p`; an invalid byte reads as itself.
uint32_t nextCodePoint(const unsigned char*& p) noexcept
{
    // The caller must check for the terminating zero first. At least one byte is consumed here, so
    // loops over a text always move on.
    const uint32_t lead = *p++;
    if (lead < 0x80)
        return lead;
    int extra = 0;
    uint32_t code = 0;
    if ((lead & 0xE0) == 0xC0)
    {
        // For the bytes C3 A9 the lead leaves 3, and the loop below makes 3 * 64 + 41 = 233.
        extra = 1;
        code = lead & 0x1F;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        extra = 2;
        code = lead & 0x0F;
    }
    else if ((lead & 0xF8) == 0xF0)
    {
        extra = 3;
        code = lead & 0x07;
    }
    else
        return lead;
    for (int i = 0; i < extra; ++i)
    {
        // The terminating zero fails this test too, so a text that ends inside a sequence is not
        // read past its end. The code returned lies above 255, for which a font has no glyph.
        if ((*p & 0xC0) != 0x80)
            return 0xFFFD; // truncated sequence: stop before the next lead byte
        code = (code << 6) | (*p++ & 0x3F);
    }
    return code;
}

// Running width of a text, glyph by glyph.
struct WidthCounter
{
    int advances = 0;
    const oled::OledGlyph* last = nullptr;

    void add(const oled::OledGlyph* glyph) noexcept
    {
        // A missing glyph leaves `last` alone, so the width ends at the last character the font
        // does have.
        if (glyph == nullptr)
            return;
        advances += glyph->advance;
        last = glyph;
    }

    int width() const noexcept
    {
        if (last == nullptr || last->width == 0)
            return advances;
        // Two glyphs of advance 6, the last one 5 wide at offset 0, give 12 - 6 + 5 + 0 = 11.
        return advances - last->advance + last->width + last->xOffset;
    }
};
} // namespace

// `height` is declared before `buffer`, so it is already set when the buffer's size is worked out
// from it: 512 bytes for 32 lines, 1024 for 64.
OledCanvas::OledCanvas(int h)
    : height(h == 64 ? 64 : 32),
      buffer((size_t) (height * width / 8), 0),
      font(&oled::u8g2_font_6x10_tf)
{
}

void OledCanvas::clearBuffer() noexcept
{
    std::fill(buffer.begin(), buffer.end(), uint8_t { 0 });
    // The text boxes themselves stay in the array; only the count says which are current.
    textCount = 0;
}

bool OledCanvas::pixel(int x, int y) const noexcept
{
    if (x < 0 || x >= width || y < 0 || y >= height)
        return false;
    return (buffer[(size_t) (x + kBytesPerPageRow * (y >> 3))] >> (y & 7)) & 1;
}

void OledCanvas::plot(int x, int y) noexcept
{
    // The check must precede the index: a column of 128 would otherwise land in the next page's
    // first byte.
    if (x < 0 || x >= width || y < 0 || y >= height)
        return;
    // Pixel (5, 10) is in page 1, so byte 5 + 128 = 133, bit 2.
    uint8_t& byte = buffer[(size_t) (x + kBytesPerPageRow * (y >> 3))];
    const auto bit = (uint8_t) (1u << (y & 7));
    if (drawColour == 0)
        byte = (uint8_t) (byte & ~bit);
    else if (drawColour == 2)
        byte = (uint8_t) (byte ^ bit);
    else
        byte = (uint8_t) (byte | bit);
}

void OledCanvas::drawPixel(int x, int y) noexcept
{
    plot(x, y);
}

void OledCanvas::drawHLine(int x, int y, int length) noexcept
{
    if (y < 0 || y >= height)
        return;
    // Clipping the ends first keeps the loop within the canvas: x = -3 with length 10 plots
    // columns 0 to 6. A length of zero or less plots nothing.
    const int from = std::max(x, 0);
    const int to = std::min(x + length, width);
    for (int i = from; i < to; ++i)
        plot(i, y);
}

void OledCanvas::drawVLine(int x, int y, int length) noexcept
{
    if (x < 0 || x >= width)
        return;
    const int from = std::max(y, 0);
    const int to = std::min(y + length, height);
    for (int i = from; i < to; ++i)
        plot(x, i);
}

void OledCanvas::drawLine(int x1, int y1, int x2, int y2) noexcept
{
    int dx = std::abs(x2 - x1);
    int dy = std::abs(y2 - y1);
    const bool steep = dy > dx;
    // A steep line swaps its axes so that the loop steps along the longer one and leaves no gaps;
    // the plot below swaps them back.
    if (steep)
    {
        std::swap(dx, dy);
        std::swap(x1, y1);
        std::swap(x2, y2);
    }
    if (x1 > x2)
    {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    // The error starts at half the long distance, so the short axis steps at
    // the middle of each run, the way the display library draws lines.
    int err = dx >> 1;
    // From (0, 0) to (4, 2) the error starts at 2 and the line takes (0, 0), (1, 0), (2, 1), (3,
    // 1), (4, 2). A level line has dy = 0, so the error never goes negative and this step is not
    // used.
    const int ystep = y2 > y1 ? 1 : -1;
    int y = y1;
    for (int x = x1; x <= x2; ++x)
    {
        if (steep)
            plot(y, x);
        else
            plot(x, y);
        err -= dy;
        if (err < 0)
        {
            y += ystep;
            err += dx;
        }
    }
}

void OledCanvas::drawBox(int x, int y, int w, int h) noexcept
{
    for (int row = 0; row < h; ++row)
        drawHLine(x, y + row, w);
}

void OledCanvas::drawFrame(int x, int y, int w, int h) noexcept
{
    if (w <= 0 || h <= 0)
        return;
    drawHLine(x, y, w);
    // With one row the bottom edge would fall on the top edge, and in colour 2 the second pass
    // would undo the first.
    if (h < 2)
        return;
    if (h > 2)
    {
        // The sides leave out the first and last rows, which the horizontal edges have already
        // plotted.
        drawVLine(x, y + 1, h - 2);
        drawVLine(x + w - 1, y + 1, h - 2);
    }
    drawHLine(x, y + h - 1, w);
}

void OledCanvas::circleSection(int x, int y, int x0, int y0, int corners) noexcept
{
    // (x, y) is an offset from the centre (x0, y0). The walk covers an eighth of the circle, so
    // each corner also needs the point with x and y exchanged.
    if (corners & kUpperRight)
    {
        plot(x0 + x, y0 - y);
        plot(x0 + y, y0 - x);
    }
    if (corners & kUpperLeft)
    {
        plot(x0 - x, y0 - y);
        plot(x0 - y, y0 - x);
    }
    if (corners & kLowerRight)
    {
        plot(x0 + x, y0 + y);
        plot(x0 + y, y0 + x);
    }
    if (corners & kLowerLeft)
    {
        plot(x0 - x, y0 + y);
        plot(x0 - y, y0 + x);
    }
}

void OledCanvas::discSection(int x, int y, int x0, int y0, int corners) noexcept
{
    if (corners & kUpperRight)
    {
        // The column runs from the arc down to the centre row inclusive, hence y + 1 pixels.
        drawVLine(x0 + x, y0 - y, y + 1);
        drawVLine(x0 + y, y0 - x, x + 1);
    }
    if (corners & kUpperLeft)
    {
        drawVLine(x0 - x, y0 - y, y + 1);
        drawVLine(x0 - y, y0 - x, x + 1);
    }
    if (corners & kLowerRight)
    {
        drawVLine(x0 + x, y0, y + 1);
        drawVLine(x0 + y, y0, x + 1);
    }
    if (corners & kLowerLeft)
    {
        drawVLine(x0 - x, y0, y + 1);
        drawVLine(x0 - y, y0, x + 1);
    }
}

// The midpoint circle walk over one octant; `section` mirrors each step into
// the wanted corners.
template <typename Section>
void OledCanvas::circleSteps(int x0, int y0, int r, int corners, Section section) noexcept
{
    // The sign of `f` tells whether the next midpoint lies outside the circle, in which case y
    // moves in by one. The two differences are kept up by additions alone. Radius 2 visits (0, 2),
    // (1, 2) and (2, 1).
    int f = 1 - r;
    int ddFx = 1;
    int ddFy = -2 * r;
    int x = 0;
    int y = r;
    (this->*section)(x, y, x0, y0, corners);
    while (x < y)
    {
        if (f >= 0)
        {
            --y;
            ddFy += 2;
            f += ddFy;
        }
        ++x;
        ddFx += 2;
        f += ddFx;
        (this->*section)(x, y, x0, y0, corners);
    }
}

void OledCanvas::drawRFrame(int x, int y, int w, int h, int r) noexcept
{
    if (w <= 0 || h <= 0 || r < 0)
        return;
    // The corner centres lie r pixels inside the edges, so the arcs touch the outer rows and
    // columns.
    const int left = x + r;
    const int top = y + r;
    const int right = x + w - r - 1;
    const int bottom = y + h - r - 1;
    circleSteps(left, top, r, kUpperLeft, &OledCanvas::circleSection);
    circleSteps(right, top, r, kUpperRight, &OledCanvas::circleSection);
    circleSteps(left, bottom, r, kLowerLeft, &OledCanvas::circleSection);
    circleSteps(right, bottom, r, kLowerRight, &OledCanvas::circleSection);

    // Straight edges between the corner arcs.
    const int ww = w - 2 * r;
    const int hh = h - 2 * r;
    // The arcs already cover the centres' columns. With x = 0, w = 10 and r = 2 these are 2 and 7,
    // and the edge fills 3 to 6; below 3 nothing is left between them.
    if (ww >= 3)
    {
        drawHLine(left + 1, y, ww - 2);
        drawHLine(left + 1, y + h - 1, ww - 2);
    }
    if (hh >= 3)
    {
        drawVLine(x, top + 1, hh - 2);
        drawVLine(x + w - 1, top + 1, hh - 2);
    }
}

void OledCanvas::drawRBox(int x, int y, int w, int h, int r) noexcept
{
    if (w <= 0 || h <= 0 || r < 0)
        return;
    const int left = x + r;
    const int top = y + r;
    const int right = x + w - r - 1;
    const int bottom = y + h - r - 1;
    circleSteps(left, top, r, kUpperLeft, &OledCanvas::discSection);
    circleSteps(right, top, r, kUpperRight, &OledCanvas::discSection);
    circleSteps(left, bottom, r, kLowerLeft, &OledCanvas::discSection);
    circleSteps(right, bottom, r, kLowerRight, &OledCanvas::discSection);

    // The bands between the corner discs: top and bottom, then the middle.
    const int ww = w - 2 * r;
    const int hh = h - 2 * r;
    if (ww >= 3)
    {
        // Each band is r + 1 high to include the centre row. With y = 3, h = 12 and r = 2 the
        // bands take rows 3 to 5 and 12 to 14, and the middle box rows 6 to 11.
        drawBox(left + 1, y, ww - 2, r + 1);
        drawBox(left + 1, bottom, ww - 2, r + 1);
    }
    if (hh >= 3)
        drawBox(x, top + 1, w, hh - 2);
}

int OledCanvas::drawUTF8(int x, int y, const char* text) noexcept
{
    if (text == nullptr)
        return 0;
    int pen = x;
    // The box starts inside out, so the first visible glyph sets all four sides.
    TextBox box { width, height, -1, -1 };
    for (auto p = reinterpret_cast<const unsigned char*>(text); *p != 0;)
    {
        const oled::OledGlyph* glyph = font->glyph(nextCodePoint(p));
        if (glyph == nullptr)
            continue;
        const int left = pen + glyph->xOffset;
        // The glyph's lowest row is y - yOffset - 1: with offset 0 the glyph stands just above
        // line y.
        const int top = y - (glyph->yOffset + glyph->height);
        if (glyph->width > 0 && glyph->height > 0)
        {
            box.left = std::min(box.left, std::max(left, 0));
            box.top = std::min(box.top, std::max(top, 0));
            box.right = std::max(box.right, std::min(left + glyph->width - 1, width - 1));
            box.bottom = std::max(box.bottom, std::min(top + glyph->height - 1, height - 1));
        }
        // Rows are padded to whole bytes: a glyph 9 wide takes 2 bytes a row.
        const int rowBytes = (glyph->width + 7) / 8;
        const uint8_t* rows = font->bits + glyph->bits;
        for (int row = 0; row < glyph->height; ++row)
            for (int col = 0; col < glyph->width; ++col)
                if ((rows[row * rowBytes + col / 8] >> (7 - col % 8)) & 1)
                    plot(left + col, top + row);
        pen += glyph->advance;
    }
    // A text that is blank or wholly off the canvas leaves the box inside out and is not recorded.
    if (box.left <= box.right && box.top <= box.bottom && textCount < kMaxTexts)
        texts[(size_t) textCount++] = box;
    return pen - x;
}

int OledCanvas::getUTF8Width(const char* text) const noexcept
{
    WidthCounter counter;
    if (text != nullptr)
        for (auto p = reinterpret_cast<const unsigned char*>(text); *p != 0;)
            counter.add(font->glyph(nextCodePoint(p)));
    return counter.width();
}

juce::String OledCanvas::fit(const juce::String& text, int maxWidth) const
{
    // Dropping characters from the end until the rest fits keeps the longest
    // front part that fits, so one pass over the prefixes finds it.
    const auto* start = reinterpret_cast<const unsigned char*>(text.toRawUTF8());
    const unsigned char* fitEnd = start;
    bool whole = false;
    WidthCounter counter;
    for (const unsigned char* p = start; *p != 0;)
    {
        // Prefixes after one that is too wide are still tested, since the last glyph counts by its
        // lit box and a longer prefix need not be wider.
        counter.add(font->glyph(nextCodePoint(p)));
        // Compared as the display library's unsigned 16-bit width.
        if ((int) (uint16_t) counter.width() <= maxWidth)
        {
            // `p` already stands behind the decoded character, so the cut never splits a sequence.
            fitEnd = p;
            // Stays true only if the prefix that reaches the end of the text fits.
            whole = *p == 0;
        }
    }
    if (whole)
        return text;
    return juce::String::fromUTF8(reinterpret_cast<const char*>(start), (int) (fitEnd - start));
}
} // namespace kv
