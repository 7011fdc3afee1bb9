#pragma once

#include "controller/display/OledFont.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

namespace kv
{
// The drawing surface of one controller display: a 1-bit image of 128 x 32 or
// 128 x 64 pixels kept in the byte layout in which the display takes its rows
// (SSD1306 pages): byte x + 128 * (y / 8) holds column x of the page that
// contains line y, bit y % 8 is line y (bit 0 at the top), a set bit is lit.
//
// The drawing operations follow the monochrome display library the display
// pages were designed with, pixel for pixel: text at its baseline in
// transparent mode, Bresenham lines, boxes, frames, and rounded boxes and
// frames built from the same circle steps. Coordinates outside the canvas are
// clipped. Draw colour 1 lights pixels, 0 clears them, 2 inverts them.
//
// A canvas belongs to one thread (the surface's frame thread); it allocates
// only when constructed, except `fit`, which returns a new string.
class OledCanvas
{
public:
    static constexpr int width = 128;

    // 128 x 64 when `height` is 64, otherwise 128 x 32. Starts cleared, in
    // draw colour 1, with the 6x10 font.
    explicit OledCanvas(int height);

    OledCanvas(const OledCanvas&) = delete;
    OledCanvas& operator=(const OledCanvas&) = delete;

    const int height;
    std::vector<uint8_t> buffer; // height * 16 bytes

    void clearBuffer() noexcept;
    void setDrawColor(int colour) noexcept { drawColour = colour; }
    int getDrawColor() const noexcept { return drawColour; }
    void setFont(const oled::OledFont& newFont) noexcept { font = &newFont; }
    const oled::OledFont& getFont() const noexcept { return *font; }

    void drawPixel(int x, int y) noexcept;
    void drawHLine(int x, int y, int length) noexcept;
    void drawVLine(int x, int y, int length) noexcept;
    void drawLine(int x1, int y1, int x2, int y2) noexcept;
    void drawBox(int x, int y, int w, int h) noexcept;
    void drawFrame(int x, int y, int w, int h) noexcept;
    void drawRBox(int x, int y, int w, int h, int r) noexcept;
    void drawRFrame(int x, int y, int w, int h, int r) noexcept;

    // Draws UTF-8 text with its baseline at y; returns the sum of the glyphs' advances.
    int drawUTF8(int x, int y, const char* text) noexcept;
    int drawUTF8(int x, int y, const juce::String& text) noexcept { return drawUTF8(x, y, text.toRawUTF8()); }

    // The text's width in the current font: every glyph's advance except the
    // last one's, which counts with its lit width and offset instead (a blank
    // last glyph keeps its advance). Characters the font lacks count nothing.
    int getUTF8Width(const char* text) const noexcept;
    int getUTF8Width(const juce::String& text) const noexcept { return getUTF8Width(text.toRawUTF8()); }

    // The longest front part of `text`, cut at whole characters, whose width in
    // the current font is at most `maxWidth`; empty when not even the first
    // character fits.
    juce::String fit(const juce::String& text, int maxWidth) const;

    // Whether a pixel is lit; false outside the canvas.
    bool pixel(int x, int y) const noexcept;

    // Where the texts drawn since the canvas was last cleared lie: for each
    // text, the box of its glyphs (inclusive, clipped to the canvas), in the
    // order drawn, the first kMaxTexts of them. They tell which lit pixels
    // belong to which line of text, for checks of how a page shows on screen;
    // drawing never reads them.
    struct TextBox
    {
        int left = 0, top = 0, right = -1, bottom = -1;
    };
    static constexpr int kMaxTexts = 32;
    int getTextCount() const noexcept { return textCount; }
    const TextBox& getTextBox(int index) const noexcept { return texts[(size_t) juce::jlimit(0, kMaxTexts - 1, index)]; }

private:
    void plot(int x, int y) noexcept;
    void circleSection(int x, int y, int x0, int y0, int corners) noexcept;
    void discSection(int x, int y, int x0, int y0, int corners) noexcept;
    template <typename Section>
    void circleSteps(int x0, int y0, int r, int corners, Section section) noexcept;

    const oled::OledFont* font;
    int drawColour = 1;
    std::array<TextBox, kMaxTexts> texts {};
    int textCount = 0;
};
} // namespace kv
