#pragma once

#include <cstdint>

// The bitmap fonts of the controller displays. The tables are generated at
// build time from X11 bitmap fonts (see controller/CMakeLists.txt, where each
// display font name is paired with the file that stands in for it) and compiled
// in; no font file is read at run time.

namespace kv::oled
{
// One glyph, cut to the box of its lit pixels.
struct OledGlyph
{
    int16_t code;    // Latin-1 code point
    int8_t advance;  // pen movement to the next glyph
    int8_t width;    // box of the lit pixels; 0 x 0 for a blank glyph
    int8_t height;
    int8_t xOffset;  // box's left edge right of the pen
    int8_t yOffset;  // box's bottom edge above the baseline, negative below
    int32_t bits;    // first byte of the rows in the font's bit table
};

struct OledFont
{
    const char* name;
    const OledGlyph* glyphs;
    int glyphCount;
    const uint8_t* bits; // rows MSB first, (width + 7) / 8 bytes each, top row first
    const int16_t* index; // 256 entries: glyph of a code point, -1 none

    // The glyph of a code point, or null when the font has none.
    const OledGlyph* glyph(uint32_t code) const noexcept
    {
        if (code > 255 || index[code] < 0)
            return nullptr;
        return glyphs + index[code];
    }
};

// The display fonts by the names the drawing code uses. The `_tf` fonts hold
// Latin-1 (32..126 and 160..255), `_tr` ASCII (32..126).
extern const OledFont u8g2_font_4x6_tf;
extern const OledFont u8g2_font_5x7_tf;
extern const OledFont u8g2_font_6x10_tf;
extern const OledFont u8g2_font_7x14B_tf;
extern const OledFont u8g2_font_helvB08_tf;
extern const OledFont u8g2_font_helvB12_tf;
extern const OledFont u8g2_font_fub14_tf;
extern const OledFont u8g2_font_logisoso24_tf;
extern const OledFont u8g2_font_squeezed_b7_tr;
} // namespace kv::oled
