/*
 * Checks the wall's lighting arithmetic term by term, mostly without drawing. The editor layout
 * goes through makeFrame to get its lip height, which then feeds the row terms in lightRow;
 * lampBand and lampLight cover the lamps, sideShade and floorLine the darkening. The last steps,
 * surfaceColour and channelByte, turn light into tinted colour and then into bytes. One test
 * renders every style to check the alpha of the finished pixels.
 */
#include "bench/WallLayouts.h"
#include "editor/wall/WallLighting.h"
#include "editor/wall/WallRender.h"

#include <gtest/gtest.h>

#include <limits>

namespace kv::wall
{
namespace
{
TEST(WallLighting, EditorLipAndLampBand)
{
    const Layout e = sample::editor();
    const Frame f = makeFrame(e, 1.0f);
    EXPECT_EQ(f.lipY, 326.0f);
    // The lip line lies 4 units below the lip; the glow band covers 327 < y < 390.
    EXPECT_EQ(lightRow(330, f.lipY, 920).g, 0.0f);
    // g is the distance below the lip line: 327 - 326 - 4 = -3, and 390 - 326 - 4 = 60.
    EXPECT_EQ(lightRow(327, f.lipY, 920).g, -3.0f);
    EXPECT_EQ(lightRow(390, f.lipY, 920).g, 60.0f);
    EXPECT_GT(lightRow(331, f.lipY, 920).lip, lightRow(360, f.lipY, 920).lip);

    const LampBand band = lampBand(e, 1480);
    EXPECT_EQ(band.x0, 16.0f);
    EXPECT_EQ(band.x1, 1464.0f);
    // The window rises from 0 at x0 to 1 over 160 units (16 + 160 = 176) and falls the same way
    // before x1 (1464 - 160 = 1304). Past the band it stays 0.
    EXPECT_EQ(band.window(16), 0.0f);
    EXPECT_GT(band.window(96), 0.0f);
    EXPECT_LT(band.window(96), 1.0f);
    EXPECT_EQ(band.window(176), 1.0f);
    EXPECT_EQ(band.window(740), 1.0f);
    EXPECT_EQ(band.window(1304), 1.0f);
    EXPECT_EQ(band.window(1464), 0.0f);
    EXPECT_EQ(band.window(1470), 0.0f);
}

TEST(WallLighting, WithoutRecessTheLipIsTheTopEdge)
{
    Layout bare;
    bare.width = 300;
    bare.height = 200;
    EXPECT_EQ(makeFrame(bare, 1.0f).lipY, 0.0f);
    EXPECT_EQ(lightRow(4, 0, 200).g, 0.0f);
    // With neither recess nor lamps the band spans the full width, without the 16-unit margins of
    // the editor wall.
    const LampBand band = lampBand(bare, 300);
    EXPECT_EQ(band.x0, 0.0f);
    EXPECT_EQ(band.x1, 300.0f);
}

TEST(WallLighting, LampsLightOnlyWhatIsBelowThem)
{
    const Layout e = sample::editor();
    const Normal facing;
    for (const auto& lamp : e.lamps)
    {
        EXPECT_EQ(lampLight(lamp, 1, lamp.x, 300, facing).diffuse, 0.0f);
        EXPECT_EQ(lampLight(lamp, 1, lamp.x, 330, facing).diffuse, 0.0f);
        EXPECT_EQ(lampLight(lamp, 1, lamp.x, 330, facing).glow, 0.0f);
        const LampLight below = lampLight(lamp, 1, lamp.x, 360, facing);
        EXPECT_GT(below.diffuse, 0.0f);
        EXPECT_GT(below.glow, 0.0f);
        // Farther down it fades.
        EXPECT_LT(lampLight(lamp, 1, lamp.x, 700, facing).diffuse, below.diffuse);
    }
    // A face turned away from the lamp gets no diffuse light.
    const Layout::Lamp lamp { 100, 100, 1 };
    // The point lies straight below the lamp and the normal points down the wall, so the light
    // comes from behind the face.
    EXPECT_EQ(lampLight(lamp, 1, 100, 150, Normal { 0, 1, 0 }).diffuse, 0.0f);
    // The second argument scales the light linearly. Halving a float is exact here, so plain
    // equality holds.
    EXPECT_EQ(lampLight(lamp, 0.5f, 100, 150, facing).diffuse, 0.5f * lampLight(lamp, 1, 100, 150, facing).diffuse);
}

TEST(WallLighting, DarkeningTowardsTheFloorAndSides)
{
    // Above 42 % of the height no vertical darkening; at the bottom edge
    // -0.42 x 0.935^2.
    EXPECT_EQ(lightRow(0.42f * 920, 326, 920).vt, 0.0f);
    EXPECT_EQ(lightRow(100, 326, 920).vt, 0.0f);
    EXPECT_NEAR(lightRow(920, 326, 920).vt, -0.367f, 1e-3);

    // Never below 0.18 from the sides and the height together.
    for (float xn : { -1.0f, -0.9f, 0.0f, 0.9f, 1.0f, 4.0f })
        for (float vt : { 0.0f, -0.2f, -0.367f, -5.0f })
        {
            // The inputs deliberately leave the wall (xn = 4) and the range lightRow gives for vt
            // (-5), since the floor of 0.18 must hold for them too.
            EXPECT_GE(sideShade(xn, vt), 0.18f) << xn << ", " << vt;
            EXPECT_LE(sideShade(xn, vt), 1.0f) << xn << ", " << vt;
        }
    EXPECT_EQ(sideShade(0, 0), 1.0f);
    EXPECT_EQ(sideShade(1, 0), 0.5f);
    EXPECT_EQ(sideShade(-1, 0), 0.5f);

    // The floor line wavers 55 to 105 units above the bottom.
    for (float x = 0; x < 1480; x += 7)
    {
        // On a 920-unit wall the line must stay between y = 815 and y = 865.
        EXPECT_GE(floorLine(x, 920), 920.0f - 105.0f) << x;
        EXPECT_LE(floorLine(x, 920), 920.0f - 55.0f) << x;
    }
}

TEST(WallLighting, RakingLightFallsFromTheLip)
{
    EXPECT_EQ(rakeDepth(326, 326, 920), 0.0f);
    EXPECT_EQ(rakeDepth(100, 326, 920), 0.0f);
    EXPECT_EQ(rakeDepth(920, 326, 920), 1.0f);
    // Halfway from the lip to the floor: (623 - 326) / (920 - 326) = 297 / 594 = 0.5.
    EXPECT_FLOAT_EQ(rakeDepth(623, 326, 920), 0.5f);
    // A lip on or below the floor: nothing to fall across, and no 0 / 0.
    EXPECT_EQ(rakeDepth(7, 7, 7), 0.0f);
    EXPECT_EQ(rakeDepth(6.5f, 7, 7), 0.0f);
    // With no height to divide by, the depth becomes a step: 0 down to and including the lip, 1
    // below it.
    EXPECT_EQ(rakeDepth(7.5f, 7, 7), 1.0f);
    EXPECT_EQ(rakeDepth(3, 10, 5), 0.0f);
    EXPECT_EQ(rakeDepth(11, 10, 5), 1.0f);
    // rake runs opposite to the depth: rakeDepth(7, 7, 7) is 0, so the light is still full here.
    EXPECT_EQ(lightRow(7, 7, 7).rake, 1.0f);
}

TEST(WallLighting, RustTintsTheLitColour)
{
    // A full rust byte: red x 1.2, green x 0.84, blue x 0.62.
    const Rgb light { 1, 1, 1 }, colour { 0.5f, 0.5f, 0.5f };
    const Rgb clean = surfaceColour(light, colour, 0.8f, 0, 0, kRed, 1);
    const Rgb rusty = surfaceColour(light, colour, 0.8f, 1, 0, kRed, 1);
    // Taking ratios cancels light, base colour and the 0.8 factor, leaving the tint alone.
    EXPECT_FLOAT_EQ(rusty[0] / clean[0], 1.2f);
    EXPECT_FLOAT_EQ(rusty[1] / clean[1], 0.84f);
    EXPECT_FLOAT_EQ(rusty[2] / clean[2], 0.62f);
    // The glow comes in the lamp colour, shaded.
    const Rgb glowing = surfaceColour(light, colour, 0.8f, 0, 0.5f, kRed, 0.5f);
    // Glow 0.5 times shade 0.5 gives 0.25. The difference to clean, which was made with shade 1,
    // holds only because that last argument shades the glow and not the lit colour.
    EXPECT_FLOAT_EQ(glowing[0] - clean[0], 0.25f * kRed[0]);
    EXPECT_FLOAT_EQ(glowing[1] - clean[1], 0.25f * kRed[1]);
}

TEST(WallLighting, ChannelBytesAreClampedAndDithered)
{
    for (float dither : { -0.5f, -0.2f, 0.0f, 0.3f, 0.4999f })
    {
        EXPECT_EQ(channelByte(dither, 0.0f), 0) << dither;
        EXPECT_EQ(channelByte(dither, 1.0f), 255) << dither;
        EXPECT_EQ(channelByte(dither, 7.0f), 255) << dither;
        EXPECT_EQ(channelByte(dither, -3.0f), 0) << dither;
        // Converting NaN or an infinity to an integer is undefined in C++, so these have to be
        // settled before the cast.
        EXPECT_EQ(channelByte(dither, std::numeric_limits<float>::quiet_NaN()), 0) << dither;
        EXPECT_EQ(channelByte(dither, std::numeric_limits<float>::infinity()), 255) << dither;
        EXPECT_EQ(channelByte(dither, -std::numeric_limits<float>::infinity()), 0) << dither;
    }
    // Half a byte's worth of dither either way around the exact value.
    EXPECT_EQ(channelByte(-0.5f, 100.0f / 255.0f), 100);
    EXPECT_EQ(channelByte(0.49f, 100.0f / 255.0f), 100);
    // The dither is added on the byte scale before rounding: 100.6 + 0.49 = 101.09 gives 101,
    // while 100 + 0.49 still gives 100.
    EXPECT_EQ(channelByte(0.49f, 100.6f / 255.0f), 101);
}

TEST(WallLighting, EveryPixelIsOpaque)
{
    for (int style = 0; style < kStyleCount; ++style)
    {
        const juce::Image image = render(sample::small(style), 0.25f);
        const juce::Image::BitmapData d(image, juce::Image::BitmapData::readOnly);
        // Byte 3 is the alpha only in a four-byte pixel, so the stride is asserted before the loop
        // reads it.
        ASSERT_EQ(d.pixelStride, 4);
        for (int y = 0; y < d.height; ++y)
            for (int x = 0; x < d.width; ++x)
                ASSERT_EQ(d.getPixelPointer(x, y)[3], 255) << style << ": " << x << ", " << y;
    }
}
} // namespace
} // namespace kv::wall
