#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace kv::wall
{
// What the editor hands to the wall renderer and its cache: the wall's size in
// logical units of the editor's canvas (y grows downwards), its style, and the
// features the editor's arrangement cuts into it. A plain value type; empty
// lists simply leave their features out.
struct Layout
{
    // A straight groove from (x1, y1) to (x2, y2). The renderer treats every
    // groove as horizontal or vertical, whichever its longer extent is.
    struct Groove
    {
        float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    };

    // A lamp in front of the wall; intensity 1 is a full lamp.
    struct Lamp
    {
        float x = 0, y = 0, intensity = 1;
    };

    int width = 0;
    int height = 0;
    int style = 0; // index into kStyles; the renderer clamps it to 0..6
    std::vector<Groove> grooves;
    // Sunken areas; the first one also places the lit lip below it and the lamp band.
    std::vector<juce::Rectangle<float>> recesses;
    std::vector<Lamp> lamps;
    // Areas hidden behind the editor's controls; formwork tie holes stay out of them.
    std::vector<juce::Rectangle<float>> covered;

    // The cache key: the sizes and style, then every float of the lists in
    // 1/16 of a unit, so layouts closer than that share their image. Equal
    // layouts hash equally; the order of the entries counts.
    int64_t hash() const noexcept;
};

using Rgb = std::array<float, 3>;

// One look of the wall.
struct WallStyle
{
    const char* name;
    int surface;    // 0 boards, 1 formwork panels, 2 precast panels, 3 pour lifts, 4 coarse concrete
    int lighting;   // 0 lamps in red, 1 wash from the lip, 2 lamps in white, 3 raking light from above
    Rgb colour;     // base colour
    float ambient;  // strength of the ambient light
    float lampGain; // strength of the lamps, the lip wash or the raking light
    float relief;   // factor on the material's height field
    float mottle;   // large-scale albedo mottling
    float streaking; // strength and number of water streaks
    float pores;    // density of surface pores
    float tieHole;  // radius of formwork tie holes; 0 means none
    float lipGlow;  // glow along the lip below the first recess
    float floorShade; // darkening towards the floor
};

inline constexpr int kStyleCount = 7;

// The editor uses "ASH" (index 5).
inline constexpr std::array<WallStyle, kStyleCount> kStyles { {
    { "BOARDS", 0, 0, { 0.25f, 0.243f, 0.231f }, 0.66f, 1.0f, 1.0f, 0.46f, 1.0f, 1.0f, 6.0f, 0.0f, 0.34f },
    { "BUNKER", 1, 3, { 0.218f, 0.218f, 0.216f }, 0.6f, 0.52f, 0.9f, 0.26f, 0.3f, 0.7f, 4.2f, 0.5f, 0.24f },
    { "TUNNEL", 4, 1, { 0.235f, 0.226f, 0.214f }, 0.46f, 1.0f, 1.0f, 0.24f, 0.8f, 0.5f, 0.0f, 1.0f, 0.45f },
    { "PRECAST", 2, 2, { 0.226f, 0.229f, 0.234f }, 0.56f, 0.8f, 0.9f, 0.22f, 0.3f, 0.7f, 0.0f, 0.0f, 0.22f },
    { "RAW HALL", 3, 0, { 0.244f, 0.236f, 0.224f }, 0.6f, 0.85f, 1.0f, 0.48f, 0.9f, 1.2f, 6.0f, 0.0f, 0.34f },
    { "ASH", 3, 3, { 0.262f, 0.258f, 0.251f }, 0.7f, 0.5f, 0.6f, 0.24f, 0.35f, 0.8f, 5.0f, 0.4f, 0.2f },
    { "BLACKOUT", 3, 1, { 0.12f, 0.117f, 0.114f }, 0.6f, 0.55f, 0.7f, 0.26f, 0.2f, 0.6f, 0.0f, 0.8f, 0.18f },
} };

// Lamp colours: white for lighting kind 2, red for every other kind (red also
// tints the lip wash).
inline constexpr Rgb kWhite { 0.94f, 0.96f, 1.0f };
inline constexpr Rgb kRed { 1.0f, 0.13f, 0.10f };

// The style a layout's index stands for: out-of-range indices take the nearest end.
const WallStyle& styleAt(int index) noexcept;
} // namespace kv::wall
