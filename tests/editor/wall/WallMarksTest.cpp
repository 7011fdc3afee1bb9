#include "bench/WallLayouts.h"
#include "editor/wall/WallMarks.h"
#include "editor/wall/WallRender.h"

#include <gtest/gtest.h>

namespace kv::wall
{
namespace
{
// What a render built; the marks do not depend on the scale, so a coarse
// render shows those of the full-size wall.
RenderStats statsOf(const Layout& layout, float scale = 0.1f)
{
    RenderStats stats;
    RenderOptions options;
    options.stats = &stats;
    render(layout, scale, options);
    return stats;
}

int count(const std::vector<Streak>& streaks, float fromY)
{
    return static_cast<int>(std::count_if(streaks.begin(), streaks.end(),
                                          [&](const Streak& s) { return s.y == fromY; }));
}

TEST(WallMarks, EditorWallInAsh)
{
    const RenderStats s = statsOf(sample::editor(5));
    EXPECT_EQ(s.planks, 0);
    EXPECT_EQ(s.pores, 9472);
    EXPECT_EQ(s.holeCandidates, 42);
    ASSERT_EQ(s.holes.size(), 2u);
    int bleeding = 0;
    for (const auto& h : s.holes)
    {
        EXPECT_TRUE(h.plugged);
        bleeding += h.bleeds;
    }
    EXPECT_EQ(bleeding, 1);
    EXPECT_EQ(count(s.streaks, 327.0f), 5); // one below the recess's bottom edge
    EXPECT_EQ(s.streaks.size(), 6u);
    EXPECT_EQ(s.draws, 47604);
    EXPECT_EQ(s.finalState, 249351961271717u);
    // The same at another scale.
    const RenderStats fine = statsOf(sample::editor(5), 0.25f);
    EXPECT_EQ(fine.draws, s.draws);
    EXPECT_EQ(fine.finalState, s.finalState);
}

TEST(WallMarks, SmallWallInAsh)
{
    const RenderStats s = statsOf(sample::small(5), 0.5f);
    EXPECT_EQ(s.pores, 1586);
    EXPECT_EQ(s.holeCandidates, 6);
    ASSERT_EQ(s.holes.size(), 1u);
    EXPECT_NEAR(s.holes[0].x, 68.1f, 0.05f);
    EXPECT_NEAR(s.holes[0].y, 269.3f, 0.05f);
    EXPECT_EQ(s.draws, 7994);
}

TEST(WallMarks, CandidatesAndWhatRejectsThem)
{
    // The small wall's six candidates: the recess takes the top row of three,
    // the groove's band and the covered box one each of the lower row.
    const Layout f = sample::small(5);
    const auto points = tieHoleCandidates(3, 600, 380, {});
    ASSERT_EQ(points.size(), 6u);
    const float r = kStyles[5].tieHole;
    const bool fits[] { false, false, false, true, false, false };
    for (size_t k = 0; k < points.size(); ++k)
        EXPECT_EQ(tieHoleFits(f, 380, r, points[k].x, points[k].y), fits[k]) << k;
    Layout noGroove = f;
    noGroove.grooves.clear();
    EXPECT_TRUE(tieHoleFits(noGroove, 380, r, points[4].x, points[4].y));
    Layout noCover = f;
    noCover.covered.clear();
    EXPECT_TRUE(tieHoleFits(noCover, 380, r, points[5].x, points[5].y));

    // The editor's grid: x = 70 ... 1402 in seven columns, y = 120 ... 860 in six rows.
    const auto grid = tieHoleCandidates(3, 1480, 920, {});
    ASSERT_EQ(grid.size(), 42u);
    EXPECT_EQ(grid.front(), (juce::Point<float> { 70, 120 }));
    EXPECT_EQ(grid.back(), (juce::Point<float> { 1402, 860 }));

    // Formwork panels: three ties across each panel in two rows, from -74, -22.
    const auto panels = tieHoleCandidates(1, 300, 100, {});
    ASSERT_EQ(panels.size(), 12u);
    EXPECT_EQ(panels[0], (juce::Point<float> { -25, 15 }));
    EXPECT_EQ(panels[3], (juce::Point<float> { -25, 89 }));
    EXPECT_EQ(panels[6], (juce::Point<float> { 271, 15 }));

    // Boards: across every second plank.
    std::vector<Plank> planks(4);
    for (size_t p = 0; p < planks.size(); ++p)
    {
        planks[p].y0 = 60.0f * float(p);
        planks[p].y1 = 60.0f * float(p + 1);
    }
    const auto ties = tieHoleCandidates(0, 430, 240, planks);
    ASSERT_EQ(ties.size(), 6u);
    EXPECT_EQ(ties[0], (juce::Point<float> { 78, 90 }));
    EXPECT_EQ(ties[2], (juce::Point<float> { 374, 90 }));
    EXPECT_EQ(ties[3], (juce::Point<float> { 78, 210 }));
}

TEST(WallMarks, HolesStayInsideTheHeightButMayCrossTheSides)
{
    Layout open;
    open.width = 200;
    open.height = 100;
    const float r = 5; // the square reaches 9.5 units from the centre
    EXPECT_FALSE(tieHoleFits(open, 100, r, 100, 9.5f));
    EXPECT_TRUE(tieHoleFits(open, 100, r, 100, 9.6f));
    EXPECT_FALSE(tieHoleFits(open, 100, r, 100, 90.5f));
    EXPECT_TRUE(tieHoleFits(open, 100, r, 100, 90.4f));
    EXPECT_TRUE(tieHoleFits(open, 100, r, 1, 50));
    EXPECT_TRUE(tieHoleFits(open, 100, r, 199, 50));
    // A recess keeps 2 more units away.
    open.recesses = { { 0, 0, 200, 20 } };
    EXPECT_FALSE(tieHoleFits(open, 100, r, 100, 31.4f));
    EXPECT_TRUE(tieHoleFits(open, 100, r, 100, 31.6f));
}

TEST(WallMarks, DrawsPerStyle)
{
    // Planks take 1 + 4 per plank + 3 per board, pores five each, tie holes
    // five per candidate (three without jitter on formwork panels) and four
    // per bleeding hole, the recess streaks six each.
    const Layout f = sample::small();
    for (int style = 0; style < kStyleCount; ++style)
    {
        Layout l = f;
        l.style = style;
        const RenderStats s = statsOf(l, 0.1f);
        const WallStyle& st = kStyles[size_t(style)];
        int bleeding = 0;
        for (const auto& h : s.holes)
            bleeding += h.bleeds;
        const int perCandidate = st.tieHole > 0 ? (st.surface == 1 ? 3 : 5) : 0;
        const int recessStreaks = static_cast<int>(std::nearbyint(14.0f * st.streaking));
        const int64_t planks = st.surface == 0 ? 1 + 4 * s.planks + 3 * s.boards : 0;
        EXPECT_EQ(s.draws, planks + 5 * s.pores + perCandidate * s.holeCandidates + 4 * bleeding + 6 * recessStreaks)
            << st.name;
        EXPECT_EQ(s.streaks.size(), size_t(bleeding + recessStreaks)) << st.name;
        if (st.tieHole == 0)
        {
            EXPECT_EQ(s.holeCandidates, 0) << st.name;
            EXPECT_TRUE(s.holes.empty()) << st.name;
        }
    }
}

TEST(WallMarks, FormworkTiesSitWithoutJitter)
{
    const RenderStats s = statsOf(sample::small(1));
    const auto points = tieHoleCandidates(1, 600, 380, {});
    EXPECT_EQ(s.holeCandidates, static_cast<int>(points.size()));
    for (const auto& h : s.holes)
        EXPECT_NE(std::find(points.begin(), points.end(), juce::Point<float> { h.x, h.y }), points.end());
    EXPECT_FALSE(s.holes.empty());
}

TEST(WallMarks, StreakFadesInAndOutAlongItsLength)
{
    Streak s;
    s.x = 50;
    s.y = 10;
    s.width = 5;
    s.length = 100;
    s.strength = 1;
    s.seed = 77;
    // Nothing at its start and end rows, or outside them.
    for (float py : { 10.0f, 110.0f, 5.0f, 120.0f })
    {
        StreakRow row(s, py);
        EXPECT_FALSE(row.inside()) << py;
        EXPECT_EQ(row.amount(50), 0.0f) << py;
    }
    StreakRow early(s, 11.0f), full(s, 20.0f), late(s, 100.0f);
    EXPECT_TRUE(early.inside());
    EXPECT_GT(early.amount(50), 0.0f);
    EXPECT_LT(early.amount(50), full.amount(50));
    EXPECT_LT(late.amount(50), full.amount(50));
    // It falls off across its width.
    EXPECT_LT(full.amount(50 + 15), 0.01f * full.amount(50) + 1e-6f);
}

TEST(WallMarks, RustOnlyRises)
{
    float albedo = 1;
    uint8_t rust = 0;
    applyStreak(Streak::rust, 0.5f, albedo, rust);
    EXPECT_EQ(rust, 115);
    EXPECT_FLOAT_EQ(albedo, 0.94f);
    applyStreak(Streak::rust, 0.2f, albedo, rust); // a weaker one crossing it
    EXPECT_EQ(rust, 115);
    applyStreak(Streak::rust, 2.0f, albedo, rust); // the stronger one wins, capped
    EXPECT_EQ(rust, 255);
    applyStreak(Streak::water, 1.0f, albedo, rust);
    EXPECT_EQ(rust, 255);

    float pale = 1, dark = 1;
    uint8_t none = 0;
    applyStreak(Streak::lime, 0.5f, pale, none);
    applyStreak(Streak::water, 0.5f, dark, none);
    EXPECT_FLOAT_EQ(pale, 1.12f);
    EXPECT_FLOAT_EQ(dark, 0.84f);
    EXPECT_EQ(none, 0);
}

TEST(WallMarks, PixelBoxesAreCutToTheImage)
{
    Layout l;
    l.width = 100;
    l.height = 50;
    const Frame f = makeFrame(l, 2.0f);
    const PixelBox inside = pixelBox(f, 10.2f, 5.0f, 12.0f, 7.1f);
    EXPECT_EQ(inside.firstColumn, 20);
    EXPECT_EQ(inside.lastColumn, 24);
    EXPECT_EQ(inside.firstRow, 10);
    EXPECT_EQ(inside.lastRow, 15);
    const PixelBox edges = pixelBox(f, -1e30f, -5, 1e30f, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(edges.firstColumn, 0);
    EXPECT_EQ(edges.lastColumn, 199);
    EXPECT_EQ(edges.firstRow, 0);
    EXPECT_LT(edges.lastRow, edges.firstRow);
    const PixelBox outside = pixelBox(f, 300, 0, 400, 10);
    EXPECT_LT(outside.lastColumn, outside.firstColumn);
}
} // namespace
} // namespace kv::wall
