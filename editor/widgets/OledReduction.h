#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kv
{
// A controller display fitted onto fewer screen pixels than it has pixels:
// which screen pixels light.
//
// Spreading each display pixel's light over the screen pixels under it keeps
// every pixel's ink but blurs the 1-pixel gaps of the display fonts into the
// strokes beside them: M, H and R, P and F come out as one shape. Here every
// display column and row goes to one whole screen column and row instead, and
// neighbours that share one light it together (their OR), so every screen
// pixel is fully lit or dark. Which neighbours share is chosen by dynamic
// programming, to lose as little as possible: first the lines that carry
// nothing of their own (one of two blank lines, one of two equal lines inside
// a wide stroke), then the pairs that differ least, and only as a last resort
// the single gap that keeps two shapes apart. No display pixel lands more
// than kReach screen pixels from where an even spread puts it.
//
// The rows are mapped for the whole display, then within each band of lit
// rows again for each shape in it (a run of columns lit somewhere in the band:
// a glyph, a box), a screen row at most from the display's mapping, so that
// each glyph merges the rows it can spare; the columns are mapped once for
// each band of screen rows between blank ones (a line of text, a row of keys).
// Lines never touch: the blank rows between two lines, across the display or
// only across the columns of the lines (two lines beside a taller shape),
// keep a blank screen row between them, whatever the rows inside the lines
// must give up for it.
//
// Holds its buffers; `reduce` does not allocate. Any thread, one at a time.
class OledReduction
{
public:
    static constexpr int kColumns = 128;
    static constexpr int kMaxRows = 64;
    // A display shorter than a screen pixel per pixel spans at most one more
    // screen pixel than it has pixels: the part pixels at both ends.
    static constexpr int kMaxWidth = kColumns + 1;
    static constexpr int kMaxHeight = kMaxRows + 1;
    // A display pixel lands at most this many screen pixels, across and down,
    // from where an even spread of the display over the screen puts it.
    static constexpr int kReach = 4;

    // Where the display lies on the screen's pixels.
    struct Geometry
    {
        int width = 0, height = 0;  // screen pixels the display touches, at most kMaxWidth x kMaxHeight
        float pitch = 0.0f;         // screen pixels per display pixel, above 0 and below 1
        float offsetX = 0.0f, offsetY = 0.0f; // where the display starts in its first screen pixel, 0 up to 1
        bool operator==(const Geometry&) const = default;
    };

    // Reduces a frame in the display's page layout (byte x + 128 * (y / 8),
    // bit y % 8) of 128 x `rows` pixels, `rows` 32 or 64. A geometry out of
    // range is clamped.
    void reduce(const uint8_t* frame, int rows, const Geometry& geometry) noexcept;

    const Geometry& geometry() const noexcept { return shape; }
    // Whether screen pixel (u, v) of the last reduction is lit; false outside it.
    bool isLit(int u, int v) const noexcept
    {
        return u >= 0 && v >= 0 && u < shape.width && v < shape.height && lit[(std::size_t) (v * kMaxWidth + u)] != 0;
    }

    // The screen pixel that display pixel (x, y) of the last reduction went
    // to (clamped to the display), lit or not; along a display row the places
    // run left to right.
    struct Place
    {
        int u = 0, v = 0;
        bool operator==(const Place&) const = default;
    };
    Place screenPixelOf(int x, int y) const noexcept;

private:
    Geometry shape;
    int rowCount = 32;
    std::array<uint8_t, kMaxWidth * kMaxHeight> lit {};
    // Each display pixel's screen row, each screen row's screen column of
    // every display column, and each display pixel's screen column.
    std::array<std::array<uint8_t, kColumns>, kMaxRows> rowOf {};
    std::array<std::array<uint8_t, kColumns>, kMaxHeight> columnOf {};
    std::array<std::array<uint8_t, kColumns>, kMaxRows> columnAt {};
};
} // namespace kv
