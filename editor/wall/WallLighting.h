#pragma once

// The lighting pass: turns the relief, the brightness and the rust tint into
// the opaque, dithered pixels of the image. The per-render, per-column and
// per-row terms are pieces of their own so each can be checked alone.

#include "editor/wall/WallScene.h"

namespace kv::wall
{
// The span of the lamps' light: the first recess less 10 units at each side,
// or the whole width without a recess.
struct LampBand
{
    float x0 = 0, x1 = 0;

    // 1 inside the band, fading over 160 units at its ends.
    float window(float x) const noexcept
    {
        return smoothstep(x0, x0 + 160.0f, x) * smoothstep(x1, x1 - 160.0f, x);
    }
};
LampBand lampBand(const Layout& layout, float width) noexcept;

// The terms of one pixel row.
struct LightRow
{
    float g = 0;    // distance below the lip line (4 units under the lip)
    float lip = 0;  // the bright line just under the lip with its soft tail
    float m = 0;    // distance to a source 70 units in front of the lip line
    float vt = 0;   // darkening from 42 % of the height down
    float rake = 1; // the raking light's fall-off down the wall
};
LightRow lightRow(float y, float lipY, float wallHeight) noexcept;

// How far down from the lip a raking light has reached, 0 at the lip and 1 at
// the floor. A lip at or below the floor has nothing to fall across: 0 at and
// above it, 1 below.
float rakeDepth(float y, float lipY, float wallHeight) noexcept;

// The darkening towards the sides (xn: -1 at the left edge, 1 at the right)
// and the row's darkening vt, never below 0.18.
float sideShade(float xn, float vt) noexcept;

// The height where the floor's darkening starts at x: a wavering line about
// 80 units above the bottom.
float floorLine(float x, float wallHeight) noexcept;

// A channel value as the dithered byte of the image; NaN gives 0.
inline uint8_t channelByte(float dither, float value) noexcept
{
    return clampedByte(dither + 255.0f * value + 0.5f);
}

struct Normal
{
    float x = 0, y = 0, z = 1;
};

// The light one lamp throws on a point of the wall below it; nothing above it.
struct LampLight
{
    float diffuse = 0; // times the lamp colour
    float glow = 0;
};
LampLight lampLight(const Layout::Lamp& lamp, float lampGain, float x, float y, Normal n) noexcept;

// The lit colour of a surface before the lip glow: light times base colour,
// brightness and rust tint, plus the glow in the lamp colour.
inline Rgb surfaceColour(const Rgb& light, const Rgb& colour, float a, float rf, float glow, const Rgb& lamp,
                         float shade) noexcept
{
    return { light[0] * colour[0] * a * (1.0f + 0.2f * rf) + glow * lamp[0] * shade,
             light[1] * colour[1] * a * (1.0f - 0.16f * rf) + glow * lamp[1] * shade,
             light[2] * colour[2] * a * (1.0f - 0.38f * rf) + glow * lamp[2] * shade };
}

class Lighting
{
public:
    Lighting(const Frame& frame, const Layout& layout);

    // Writes row i of the image (4-byte pixels, blue first). Reads rows
    // i - 1 .. i + 1 of the relief and row i of albedo and rust. Any thread.
    void row(const Scene& scene, uint8_t* line, int pixelStride, int i) const noexcept;

private:
    const Frame& frame;
    const Layout& layout;
    const WallStyle& style;
    Rgb lampColour;
    // Per column: the lamp band's window, 1 - 0.5 xn^4 and the floor line.
    std::vector<float> window, sides, floors;
};
} // namespace kv::wall
