#include "bench/WallLayouts.h"
#include "editor/wall/WallMaterial.h"
#include "editor/wall/WallRender.h"

#include <gtest/gtest.h>

namespace kv::wall
{
namespace
{
TEST(WallMaterial, FormworkSeams)
{
    // Seams on x = -74 + 296 k and y = -22 + 148 k: the first full panel
    // column starts at x = 222 and the first full row at y = 126.
    EXPECT_NEAR(formworkCell(222, 60).seamDistance, 0.0f, 1e-4);
    EXPECT_NEAR(formworkCell(518, 60).seamDistance, 0.0f, 1e-4);
    EXPECT_NEAR(formworkCell(300, 126).seamDistance, 0.0f, 1e-4);
    EXPECT_NEAR(formworkCell(370, 200).seamDistance, 74.0f, 1e-3); // the middle of a panel
    EXPECT_EQ(formworkCell(221.5f, 60).column, 0);
    EXPECT_EQ(formworkCell(222.5f, 60).column, 1);
    EXPECT_EQ(formworkCell(-80, 60).column, -1);
    EXPECT_EQ(formworkCell(300, 125.5f).row, 0);
    EXPECT_EQ(formworkCell(300, 126.5f).row, 1);
}

TEST(WallMaterial, PourLiftsChangeToneAtTheirLines)
{
    // Lines near y = 172, 404, 636, 868 on a 920-unit wall.
    for (int k = 1; k <= 4; ++k)
    {
        const float line = 232.0f * float(k) - 60.0f;
        EXPECT_EQ(pourLift(line).line, line);
        EXPECT_EQ(pourLift(line - 0.01f).lift, k - 1) << line;
        EXPECT_EQ(pourLift(line + 0.01f).lift, k) << line;
        EXPECT_NE(liftTone(k - 1), liftTone(k));
    }
    // Halfway between two lines the nearest one is the lower (halves away from zero).
    EXPECT_EQ(pourLift(288).nearest, 2);
    EXPECT_EQ(pourLift(287.9f).nearest, 1);
    EXPECT_EQ(pourLift(-60).nearest, 0);
    EXPECT_EQ(pourLift(-176.1f).lift, -1);
}

TEST(WallMaterial, PrecastPanelsAreNumberedByTheirJoints)
{
    const Layout e = sample::editor(3);
    const auto joints = buildJoints(e, makeFrame(e, 1.0f));
    struct Case
    {
        float x, y;
        int column, row;
        float distance;
    };
    for (const Case c : { Case { 500, 500, 1, 0, 183 }, Case { 100, 500, 0, 0, 107 }, Case { 1000, 400, 2, 0, 38 },
                          Case { 500, 700, 1, 1, 17 }, Case { 1200, 750, 3, 1, 54 }, Case { 700, 900, 0, 2, 40 },
                          Case { 800, 900, 1, 2, 60 }, Case { 500, 100, 0, 0, 583 } })
    {
        const PrecastCell cell = precastCell(joints, c.x, c.y);
        EXPECT_EQ(cell.column, c.column) << c.x << ", " << c.y;
        EXPECT_EQ(cell.row, c.row) << c.x << ", " << c.y;
        EXPECT_EQ(cell.jointDistance, c.distance) << c.x << ", " << c.y;
    }
    EXPECT_EQ(precastCell({}, 10, 10).jointDistance, 1e9f);
}
} // namespace
} // namespace kv::wall
