/*
 * Checks the geometry set up before any pixel is coloured. makeFrame turns a layout and a scale
 * into an image size and pixel centres, and buildJoints needs such a frame beside the layout.
 * buildPlanks draws from a Generator whose fixed seed makes its results repeatable, so exact
 * positions and draw counts can be expected. The mottle and stain grids hold fbm noise sampled
 * every 4 units.
 */
#include "bench/WallLayouts.h"
#include "editor/wall/WallRender.h"

#include <gtest/gtest.h>

namespace kv::wall
{
namespace
{
TEST(WallFrame, ImageSizeIsTheNearestPixelCountTiesToEven)
{
    struct Case
    {
        int width, height;
        float scale;
        int W, H;
    };
    // Ties go to the even count: 5 x 0.5 = 2.5 gives 2, but 7 x 0.5 = 3.5 gives 4. Neither side
    // drops below one pixel, so 1 x 0.5 and the zero and negative sizes give 1.
    for (const Case c : { Case { 1480, 920, 1.0f, 1480, 920 }, Case { 1480, 920, 1.5f, 2220, 1380 },
                          Case { 1480, 920, 2.0f, 2960, 1840 }, Case { 5, 7, 0.5f, 2, 4 },
                          Case { 3, 1, 0.5f, 2, 1 }, Case { 0, 0, 2.0f, 1, 1 }, Case { -8, 50, 1.0f, 1, 50 } })
    {
        Layout l;
        l.width = c.width;
        l.height = c.height;
        const Frame f = makeFrame(l, c.scale);
        EXPECT_EQ(f.W, c.W) << c.width << " x " << c.height << " at " << c.scale;
        EXPECT_EQ(f.H, c.H) << c.width << " x " << c.height << " at " << c.scale;
    }
}

TEST(WallFrame, PixelCentresAndLip)
{
    const Frame e = makeFrame(sample::editor(), 2.0f);
    // Centres are in wall units: (0 + 0.5) / 2 = 0.25 for the first column, (3 + 0.5) / 2 = 1.75
    // for row 3.
    EXPECT_EQ(e.columnX[0], 0.25f);
    EXPECT_EQ(e.rowY(3), 1.75f);
    EXPECT_EQ(e.lipY, 326.0f);
    EXPECT_EQ(e.style, &kStyles[5]);

    Layout bare;
    bare.width = 10;
    bare.height = 10;
    EXPECT_EQ(makeFrame(bare, 1.0f).lipY, 0.0f);
}

TEST(WallFrame, UnusableScaleGivesOnePixelAtScaleOne)
{
    for (float scale : { 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity() })
    {
        const Frame f = makeFrame(sample::editor(), scale);
        EXPECT_EQ(f.W, 1) << scale;
        EXPECT_EQ(f.H, 1) << scale;
        // The scale itself is replaced too, so the one pixel centre comes out at 0.5 and not as a
        // division by zero or NaN.
        EXPECT_EQ(f.scale, 1.0f) << scale;
        EXPECT_EQ(f.columnX[0], 0.5f) << scale;
    }
}

TEST(WallScene, BoardsOfTheEditorWall)
{
    Generator random;
    const auto planks = buildPlanks(random, 1480, 920);
    ASSERT_EQ(planks.size(), 14u);
    size_t boards = 0;
    for (const auto& p : planks)
        boards += p.boards.size();
    EXPECT_EQ(boards, 45u);
    // One draw for the start, four per plank and three per board: 1 + 4 x 14 + 3 x 45 = 192. An
    // extra or missing draw would shift all random marks made after the planks.
    EXPECT_EQ(random.draws, 192);

    const Plank& first = planks.front();
    EXPECT_FLOAT_EQ(first.y0, -27.528553f);
    EXPECT_FLOAT_EQ(first.y1, 28.551102f);
    EXPECT_NEAR(first.tone, -0.024706f, 1e-6);
    EXPECT_NEAR(first.tilt, 0.877708f, 1e-6);
    EXPECT_FLOAT_EQ(first.boards[0].x0, -83.80986f);
    EXPECT_NEAR(first.boards[0].x1, 772.9292f, 1e-3);
    EXPECT_EQ(first.boards[0].seed, 938143316u);
}

TEST(WallScene, PlanksCoverTheWholeWall)
{
    // From above the top edge to at least 4 units below the bottom, without
    // gaps, so every pixel lies in a plank and its tilt term stays in -0.8 .. 0.8.
    for (float height : { 1.0f, 40.0f, 380.0f, 920.0f, 3000.0f })
    {
        Generator random;
        const auto planks = buildPlanks(random, 600, height);
        ASSERT_FALSE(planks.empty()) << height;
        EXPECT_LE(planks.front().y0, 0.0f);
        EXPECT_GE(planks.back().y1, height + 4.0f);
        for (size_t k = 0; k < planks.size(); ++k)
        {
            const auto& p = planks[k];
            if (k > 0)
            {
                // Exact equality is meant: even a rounding gap between two planks could leave a
                // pixel centre in neither.
                EXPECT_EQ(p.y0, planks[k - 1].y1);
            }
            EXPECT_GE(p.y1 - p.y0, 54.0f);
            EXPECT_LE(p.y1 - p.y0, 86.0f);
            EXPECT_LE(std::abs(1.6f * p.tilt * 0.5f), 0.8f);
            EXPECT_LE(p.boards.front().x0, 0.0f);
            EXPECT_GE(p.boards.front().x0, -600.0f);
            // The boards too must reach 4 units past the far edge: 600 + 4.
            EXPECT_GE(p.boards.back().x1, 604.0f);
        }
    }
}

TEST(WallScene, PrecastJointsFollowTheGrooves)
{
    const Layout e = sample::editor(3);
    const auto joints = buildJoints(e, makeFrame(e, 1.0f));
    struct Expected
    {
        bool vertical;
        float pos, from, to;
    };
    // Horizontal joints come first and run 50 units past both sides (1480 + 50 = 1530). The
    // vertical ones follow band by band from the lip at 326 down to 920 + 50 = 970, left to right
    // within a band. The comparison goes by index, so this order is part of the result.
    const std::vector<Expected> expected { { false, 683, -50, 1530 }, { false, 804, -50, 1530 },
                                           { true, 207, 326, 683 },   { true, 962, 326, 683 },
                                           { true, 378, 683, 804 },   { true, 594, 683, 804 },
                                           { true, 992, 683, 804 },   { true, 740, 804, 970 } };
    ASSERT_EQ(joints.size(), expected.size());
    for (size_t k = 0; k < joints.size(); ++k)
    {
        EXPECT_EQ(joints[k].vertical, expected[k].vertical) << k;
        EXPECT_EQ(joints[k].pos, expected[k].pos) << k;
        EXPECT_EQ(joints[k].from, expected[k].from) << k;
        EXPECT_EQ(joints[k].to, expected[k].to) << k;
    }

    // Without grooves or recess: one joint splitting the wall from the top.
    Layout bare;
    bare.width = 100;
    bare.height = 60;
    const auto alone = buildJoints(bare, makeFrame(bare, 1.0f));
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_TRUE(alone[0].vertical);
    // The joint sits at half the width, as the one at 740 does in the editor's bottom band, and
    // ends 50 units below the wall: 60 + 50 = 110.
    EXPECT_EQ(alone[0].pos, 50.0f);
    EXPECT_EQ(alone[0].from, 0.0f);
    EXPECT_EQ(alone[0].to, 110.0f);
}

TEST(WallScene, GridsHaveAQuarterNodePerUnitPlusThree)
{
    const Grid g = mottleGrid(1480, 920);
    // 1480 / 4 + 3 = 373 columns and 920 / 4 + 3 = 233 rows.
    EXPECT_EQ(g.columns, 373);
    EXPECT_EQ(g.rows, 233);
    EXPECT_EQ(g.nodes.size(), 373u * 233u);
    EXPECT_EQ(g.nodes[0], fbm<4>(0, 0, 101));
    // Nodes are stored row by row, so this is row 1, column 2, which lies at x = 8, y = 4.
    EXPECT_EQ(g.nodes[373 + 2], fbm<4>(0.0032f * 8.0f, 0.0032f * 4.0f, 101));
    const Grid s = stainGrid(7, 1);
    // The quarter is cut to a whole number: 7 / 4 gives 1, plus 3 is 4 columns; 1 / 4 gives 0,
    // leaving 3 rows.
    EXPECT_EQ(s.columns, 4);
    EXPECT_EQ(s.rows, 3);
    EXPECT_EQ(s.nodes[1], fbm<3>(0.009f * 4.0f + 40.0f, 0.0f, 202));
}
} // namespace
} // namespace kv::wall
