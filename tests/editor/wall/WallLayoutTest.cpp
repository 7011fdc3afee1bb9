/*
 * Pins down the integer key a layout hashes to and how a style number picks its table entry. Exact
 * keys are fixed for a bare and for a full layout; the other cases change one thing at a time and
 * compare keys. Positions count only in steps of a sixteenth, so tiny moves keep the key.
 */
#include "bench/WallLayouts.h"
#include "editor/wall/WallLayout.h"

#include <gtest/gtest.h>

namespace kv::wall
{
namespace
{
TEST(WallLayout, EmptyListsHashTheSizesAndStyle)
{
    Layout l;
    l.width = 1480;
    l.height = 920;
    l.style = 5;
    // With empty lists the key is 1480 x 1000003 + 920 x 7 + 5 = 1480010885.
    EXPECT_EQ(l.hash(), 1480010885);
    l.width = -3;
    l.height = 0;
    l.style = 9;
    EXPECT_EQ(l.hash(), -3 * 1000003 + 9);
}

TEST(WallLayout, EditorLayoutHashesToItsKnownKey)
{
    const Layout e = sample::editor();
    ASSERT_EQ(e.covered.size(), 77u);
    // 349 floats: far past the point where the key wraps around.
    EXPECT_EQ(e.hash(), 3453422890580059751);
    // A copy must give the same key, so only the values may count, not where the lists are stored.
    EXPECT_EQ(e.hash(), Layout(e).hash());
}

TEST(WallLayout, OrderAndEveryListCount)
{
    const Layout base = sample::small();
    Layout swapped = base;
    std::swap(swapped.grooves[0], swapped.grooves[1]);
    EXPECT_NE(swapped.hash(), base.hash());

    Layout lamp = base;
    lamp.lamps[0].intensity = 0.5f;
    Layout covered = base;
    covered.covered.push_back({ 1, 2, 3, 4 });
    Layout recess = base;
    recess.recesses[0].setHeight(111);
    Layout style = base;
    style.style = 4;
    for (const Layout* changed : { &lamp, &covered, &recess, &style })
        EXPECT_NE(changed->hash(), base.hash());
}

TEST(WallLayout, PositionsCountInSixteenthsOfAUnit)
{
    // 16 x 150.03 = 2400.48 rounds to 2400 as 16 x 150 does; 150.04 gives 2401.
    struct Case
    {
        float x;
        bool same;
    };
    // Below 150 the same rounding applies: 16 x 149.97 = 2399.52 gives 2400, while 16 x 149.96 =
    // 2399.36 gives 2399.
    for (const Case c : { Case { 150.0f, true }, Case { 150.03f, true }, Case { 150.04f, false },
                          Case { 149.97f, true }, Case { 149.96f, false } })
    {
        Layout a = sample::editor(), b = a;
        a.lamps[0].x = 150.0f;
        b.lamps[0].x = c.x;
        EXPECT_EQ(a.hash() == b.hash(), c.same) << c.x;
    }
    // Halves go away from zero: -0.03125 x 16 = -0.5 counts as -1, not 0.
    Layout zero = sample::small(), half = zero;
    zero.lamps[0].y = 0.0f;
    half.lamps[0].y = -0.03125f;
    EXPECT_NE(zero.hash(), half.hash());
}

TEST(WallLayout, StylesOutsideTheTableTakeTheNearestEnd)
{
    EXPECT_EQ(&styleAt(-1), &kStyles[0]);
    EXPECT_EQ(&styleAt(9), &kStyles[6]);
    EXPECT_EQ(&styleAt(5), &kStyles[5]);
    EXPECT_STREQ(kStyles[5].name, "ASH");
    // The key takes the style number as given, so -1 and 0 differ here although both use the first
    // table entry.
    Layout a = sample::small(-1), b = sample::small(0);
    EXPECT_NE(a.hash(), b.hash());
}
} // namespace
} // namespace kv::wall
