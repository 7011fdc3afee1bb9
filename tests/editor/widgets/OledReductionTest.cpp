// The displays below one screen pixel per display pixel: every character of
// every display font must still come out as a shape of its own, and the words
// the displays show must not turn into others (STOP into STOF, MAIN into
// HAIN), at the sizes a window gives the displays on laptop screens and
// wherever the display falls on the screen's pixel grid. Every lit pixel
// keeps its ink, near where it belongs.
#include "controller/display/DisplayDrawing.h"
#include "controller/display/OledCanvas.h"
#include "controller/display/OledFont.h"
#include "editor/ManualSurface.h"
#include "editor/widgets/OledReduction.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace kv::test
{
namespace
{
struct DisplayFont
{
    const char* name;
    const oled::OledFont& font;
};
const DisplayFont kFonts[] = {
    { "4x6", oled::u8g2_font_4x6_tf },         { "5x7", oled::u8g2_font_5x7_tf },
    { "6x10", oled::u8g2_font_6x10_tf },       { "7x14B", oled::u8g2_font_7x14B_tf },
    { "helvB08", oled::u8g2_font_helvB08_tf }, { "helvB12", oled::u8g2_font_helvB12_tf },
    { "fub14", oled::u8g2_font_fub14_tf },     { "logisoso24", oled::u8g2_font_logisoso24_tf },
    { "squeezed_b7", oled::u8g2_font_squeezed_b7_tr },
};

// Screen pixels per display pixel: the pattern and set displays (a cell a
// display pixel) in windows fitted to 1440 x 900 and 1280 x 800 screens and to
// a smaller laptop's.
constexpr float kPitches[] = { 0.72f, 0.77f, 0.88f };
// Where the display starts inside its first screen pixel, across and down.
constexpr float kOffsets[][2] = { { 0.0f, 0.0f }, { 0.5f, 0.25f }, { 0.25f, 0.75f }, { 0.75f, 0.5f } };

constexpr int kRows = 32;
constexpr int kPenX = 40;

OledReduction::Geometry geometryAt(float pitch, const float* offset, int rows)
{
    OledReduction::Geometry g;
    g.pitch = pitch;
    g.offsetX = offset[0];
    g.offsetY = offset[1];
    g.width = (int) std::ceil(offset[0] + (float) OledCanvas::width * pitch);
    g.height = (int) std::ceil(offset[1] + (float) rows * pitch);
    return g;
}

// What a character looks like: its lit pixels, one bit a pixel, moved to the
// top left corner of a 64 x 64 field. Characters are told apart by their
// shapes wherever the reduction put them within its reach; alone, where one
// sits on the line is not to be judged (a comma and an apostrophe may share a
// shape), so the pairs that differ only so are not asked to differ.
using Shape = std::array<uint64_t, 64>;

struct ShapeBuilder
{
    std::vector<std::pair<int, int>> points;

    Shape build() const
    {
        Shape shape {};
        if (points.empty())
            return shape;
        int left = std::numeric_limits<int>::max(), top = std::numeric_limits<int>::max();
        for (const auto& [x, y] : points)
        {
            left = std::min(left, x);
            top = std::min(top, y);
        }
        for (const auto& [x, y] : points)
            if (x - left < 64 && y - top < 64)
                shape[(size_t) (y - top)] |= uint64_t { 1 } << (x - left);
        return shape;
    }
};

int differingPixels(const Shape& a, const Shape& b)
{
    int n = 0;
    for (size_t y = 0; y < a.size(); ++y)
        n += std::popcount(a[y] ^ b[y]);
    return n;
}

juce::String characterOf(int code) { return juce::String::charToString((juce::juce_wchar) code); }

struct FontLayout
{
    std::vector<int> codes;
    int baseline = 0; // low enough for the tallest glyph, high enough for the deepest
};

FontLayout layoutOf(const oled::OledFont& font)
{
    FontLayout l;
    int ascent = 0, descent = 0;
    for (int code = 0; code < 256; ++code)
        if (const oled::OledGlyph* g = font.glyph((uint32_t) code))
        {
            l.codes.push_back(code);
            if (g->height > 0)
            {
                ascent = std::max(ascent, g->yOffset + g->height);
                descent = std::max(descent, -g->yOffset);
            }
        }
    l.baseline = std::clamp((kRows - ascent - descent) / 2 + ascent, 0, kRows - 1 - descent);
    return l;
}

OledCanvas& drawAlone(OledCanvas& canvas, const oled::OledFont& font, const FontLayout& layout, int code)
{
    canvas.clearBuffer();
    canvas.setFont(font);
    canvas.drawUTF8(kPenX, layout.baseline, characterOf(code));
    return canvas;
}

Shape drawnShape(const OledCanvas& canvas)
{
    ShapeBuilder b;
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < OledCanvas::width; ++x)
            if (canvas.pixel(x, y))
                b.points.emplace_back(x, y);
    return b.build();
}

Shape reducedShape(const OledReduction& reduction)
{
    ShapeBuilder b;
    const OledReduction::Geometry& g = reduction.geometry();
    for (int v = 0; v < g.height; ++v)
        for (int u = 0; u < g.width; ++u)
            if (reduction.isLit(u, v))
                b.points.emplace_back(u, v);
    return b.build();
}

// The reduction lights each screen pixel fully or not at all, so two
// characters come out alike exactly when every screen pixel of theirs is the
// same; one differing pixel is what tells some of them apart even when drawn
// whole (an accent to one side or the other, P and F in the smallest font),
// and the least that any difference can be.
constexpr int kFewestDifferingPixels = 1;

TEST(OledReduction, NoTwoCharactersOfADisplayFontComeOutAlike)
{
    OledReduction reduction;
    OledCanvas canvas(kRows);
    for (const DisplayFont& f : kFonts)
    {
        const FontLayout layout = layoutOf(f.font);
        std::vector<Shape> drawn;
        for (const int code : layout.codes)
            drawn.push_back(drawnShape(drawAlone(canvas, f.font, layout, code)));
        for (const float pitch : kPitches)
            for (const auto& offset : kOffsets)
            {
                std::vector<Shape> reduced;
                for (const int code : layout.codes)
                {
                    reduction.reduce(drawAlone(canvas, f.font, layout, code).buffer.data(), kRows,
                                     geometryAt(pitch, offset, kRows));
                    reduced.push_back(reducedShape(reduction));
                }
                int alike = 0;
                int fewest = std::numeric_limits<int>::max();
                juce::String examples;
                for (size_t i = 0; i < reduced.size(); ++i)
                    for (size_t j = i + 1; j < reduced.size(); ++j)
                    {
                        if (drawn[i] == drawn[j])
                            continue; // the font draws the two alike (O and 0 in 7x14B)
                        const int differing = differingPixels(reduced[i], reduced[j]);
                        fewest = std::min(fewest, differing);
                        if (differing < kFewestDifferingPixels && ++alike <= 8)
                            examples << " " << characterOf(layout.codes[i]) << characterOf(layout.codes[j]);
                    }
                EXPECT_GE(fewest, kFewestDifferingPixels)
                    << f.name << " at " << pitch << ", offset " << offset[0] << "/" << offset[1] << ": " << alike
                    << " pairs alike, among them" << examples;
            }
    }
}

// A line as one of the displays draws it: text at its baseline from x, or
// right-aligned when x is negative, or in a badge at the top right.
struct Line
{
    const oled::OledFont& font;
    int x, baseline;
    bool badge;
};

void drawLine(OledCanvas& canvas, const Line& line, const juce::String& text)
{
    canvas.clearBuffer();
    canvas.setFont(line.font);
    if (line.badge)
    {
        int right = OledCanvas::width;
        display::badge(canvas, right, line.baseline, text, false);
        return;
    }
    canvas.drawUTF8(line.x >= 0 ? line.x : OledCanvas::width - canvas.getUTF8Width(text), line.baseline, text);
}

TEST(OledReduction, TheDisplaysWordsDoNotTurnIntoOthers)
{
    // The words misread on screens the window was fitted to, and the letters
    // an average of the light over each screen pixel merged first (M, H and
    // R; P and F; B and 8; O and 0; S and 5), each word beside the one it
    // could be taken for, where the displays draw them.
    const Line badge { oled::u8g2_font_4x6_tf, 0, 0, true };
    const Line left57 { oled::u8g2_font_5x7_tf, 0, 15, false };
    const Line right57 { oled::u8g2_font_5x7_tf, -1, 15, false };
    const Line name14 { oled::u8g2_font_7x14B_tf, 0, 24, false };
    const Line name12 { oled::u8g2_font_helvB12_tf, 14, 24, false };
    const struct
    {
        const Line& line;
        const char* word;
        const char* misread;
    } words[] = {
        { badge, "STOP", "STOF" },       { badge, "STOP", "ST0P" },          { badge, "STOP", "5TOP" },
        { badge, "EDIT", "HOIT" },       { left57, "PEAK TIME", "PEAK TIRE" }, { left57, "PEAK TIME", "PEAK TIHE" },
        { left57, "PEAK TIME", "FEAK TIME" }, { left57, "SET 1/16", "5ET 1/16" },
        { right57, "133.0 BPM", "133.0 BPA" }, { right57, "133.0 BPM", "133.0 BPH" },
        { right57, "133.0 BPM", "133.0 8PM" }, { name14, "MAIN", "HAIN" },       { name14, "MAIN", "RAIN" },
        { name14, "Main Stage", "Hain Stage" }, { name12, "Main Stage", "Hain Stage" },
    };
    // The main display and the pot displays draw a cell of 1.25 display pixels.
    const float pitches[] = { 0.72f, 0.77f, 0.88f, 0.72f * 1.25f, 0.77f * 1.25f };
    OledReduction reduction;
    OledCanvas canvas(kRows);
    for (const auto& w : words)
        for (const float pitch : pitches)
            for (const auto& offset : kOffsets)
            {
                drawLine(canvas, w.line, w.word);
                reduction.reduce(canvas.buffer.data(), kRows, geometryAt(pitch, offset, kRows));
                const Shape word = reducedShape(reduction);
                drawLine(canvas, w.line, w.misread);
                reduction.reduce(canvas.buffer.data(), kRows, geometryAt(pitch, offset, kRows));
                EXPECT_GE(differingPixels(word, reducedShape(reduction)), kFewestDifferingPixels)
                    << w.word << " reads " << w.misread << " in " << w.line.font.name << " at " << pitch << ", offset "
                    << offset[0] << "/" << offset[1];
            }
}

// Frames to reduce: the sample pages, and noise of every density.
std::vector<std::array<uint8_t, 1024>> busyFrames()
{
    std::vector<std::array<uint8_t, 1024>> frames { samplePage(32), samplePage(64) };
    std::mt19937 random(7);
    for (const int density : { 5, 30, 50, 95 })
    {
        std::array<uint8_t, 1024> frame {};
        for (uint8_t& byte : frame)
            for (int bit = 0; bit < 8; ++bit)
                if ((int) (random() % 100) < density)
                    byte = (uint8_t) (byte | (1u << bit));
        frames.push_back(frame);
    }
    return frames;
}

TEST(OledReduction, EveryLitPixelLightsAScreenPixelNearItsPlaceAndNothingElseLights)
{
    OledReduction reduction;
    for (const auto& frame : busyFrames())
        for (const int rows : { 32, 64 })
            for (const float pitch : { 0.5f, 0.72f, 0.9625f, 0.9999f })
                for (const auto& offset : kOffsets)
                {
                    const OledReduction::Geometry g = geometryAt(pitch, offset, rows);
                    reduction.reduce(frame.data(), rows, g);
                    std::vector<uint8_t> reached((size_t) (g.width * g.height));
                    int strays = 0, dark = 0, backwards = 0;
                    for (int y = 0; y < rows; ++y)
                        for (int x = 0; x < OledCanvas::width; ++x)
                        {
                            const OledReduction::Place p = reduction.screenPixelOf(x, y);
                            const int evenU = (int) std::floor(offset[0] + ((float) x + 0.5f) * pitch);
                            const int evenV = (int) std::floor(offset[1] + ((float) y + 0.5f) * pitch);
                            if (std::abs(p.u - evenU) > OledReduction::kReach
                                || std::abs(p.v - evenV) > OledReduction::kReach)
                                ++strays;
                            if (x > 0 && p.u < reduction.screenPixelOf(x - 1, y).u)
                                ++backwards;
                            if (((frame[(size_t) (x + (y / 8) * 128)] >> (y % 8)) & 1) == 0)
                                continue;
                            if (! reduction.isLit(p.u, p.v))
                                ++dark;
                            else
                                reached[(size_t) (p.v * g.width + p.u)] = 1;
                        }
                    int invented = 0;
                    for (int v = 0; v < g.height; ++v)
                        for (int u = 0; u < g.width; ++u)
                            if (reduction.isLit(u, v) && reached[(size_t) (v * g.width + u)] == 0)
                                ++invented;
                    EXPECT_EQ(dark, 0) << rows << " rows at " << pitch;
                    EXPECT_EQ(invented, 0) << rows << " rows at " << pitch;
                    EXPECT_EQ(strays, 0) << rows << " rows at " << pitch;
                    EXPECT_EQ(backwards, 0) << rows << " rows at " << pitch;
                }
}

TEST(OledReduction, AGeometryOutOfRangeIsClampedAndReducingAllocatesNothing)
{
    const std::array<uint8_t, 1024> frame = busyFrames()[3];
    OledReduction reduction;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const OledReduction::Geometry bad[] = {
        { 0, 0, 0.0f, 0.0f, 0.0f },   { -5, 1000, 0.8f, -1.0f, 7.0f }, { 200, 200, 3.0f, 0.5f, 0.5f },
        { 100, 30, nan, nan, nan },   { 1, 1, 0.99f, 0.0f, 0.0f },
    };
    AllocationCounter allocations;
    for (const auto& g : bad)
        for (const int rows : { 32, 64, 0, -3 })
        {
            reduction.reduce(frame.data(), rows, g);
            const OledReduction::Geometry& used = reduction.geometry();
            EXPECT_GE(used.width, 1);
            EXPECT_LE(used.width, OledReduction::kMaxWidth);
            EXPECT_GE(used.height, 1);
            EXPECT_LE(used.height, OledReduction::kMaxHeight);
            EXPECT_GT(used.pitch, 0.0f);
            EXPECT_LT(used.pitch, 1.0f);
            EXPECT_FALSE(reduction.isLit(-1, 0));
            EXPECT_FALSE(reduction.isLit(used.width, 0));
            const OledReduction::Place p = reduction.screenPixelOf(500, -20);
            EXPECT_TRUE(p.u >= 0 && p.u < used.width && p.v >= 0 && p.v < used.height);
        }
    EXPECT_EQ(allocations.count(), 0);
}
} // namespace
} // namespace kv::test
