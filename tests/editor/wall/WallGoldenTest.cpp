/*
 * Renders sample walls and compares them with stored reference pictures. The parameterized suite
 * draws the small layout in seven styles at half scale, and style 5 also at 1 and 1.5, and looks
 * each picture up under "wall/" by the case's name. The larger editor layout is compared through a
 * digest instead.
 */
#include "support/GoldenImage.h"
#include "bench/WallLayouts.h"
#include "editor/wall/WallRender.h"

#include <gtest/gtest.h>

// The wall's pictures, exact on Linux with glibc (another libm may round its
// exp, pow or sin differently). See support/GoldenImage.h for how to regenerate them.

namespace kv::wall
{
namespace
{
struct GoldenCase
{
    int style;
    float scale;
    const char* name;
};

// GoogleTest finds this overload through the argument's namespace, so a failure shows the case's
// name instead of the raw bytes of the struct.
void PrintTo(const GoldenCase& c, std::ostream* out)
{
    *out << c.name;
}

class WallGolden : public testing::TestWithParam<GoldenCase>
{
};

TEST_P(WallGolden, SmallWall)
{
    const GoldenCase c = GetParam();
    const juce::Image image = render(sample::small(c.style), c.scale);
    EXPECT_TRUE(test::matchesGolden(image, juce::String("wall/") + c.name));
}

INSTANTIATE_TEST_SUITE_P(WallStyles, WallGolden,
                         testing::Values(GoldenCase { 0, 0.5f, "small-boards-x0.5" },
                                         GoldenCase { 1, 0.5f, "small-bunker-x0.5" },
                                         GoldenCase { 2, 0.5f, "small-tunnel-x0.5" },
                                         GoldenCase { 3, 0.5f, "small-precast-x0.5" },
                                         GoldenCase { 4, 0.5f, "small-raw-hall-x0.5" },
                                         GoldenCase { 5, 0.5f, "small-ash-x0.5" },
                                         GoldenCase { 6, 0.5f, "small-blackout-x0.5" },
                                         GoldenCase { 5, 1.0f, "small-ash-x1" },
                                         GoldenCase { 5, 1.5f, "small-ash-x1.5" }),
                         [](const testing::TestParamInfo<GoldenCase>& info) {
                             // GoogleTest takes only letters, digits and underscores here, so
                             // "small-ash-x1.5" becomes "small_ash_x1_5". Names must still differ
                             // after the replacement.
                             return juce::String(info.param.name).replaceCharacters("-.", "__").toStdString();
                         });

TEST(WallGoldenEditor, AshAtScaleOne)
{
    const juce::Image image = render(sample::editor(5), 1.0f);
    ASSERT_EQ(image.getWidth(), 1480);
    ASSERT_EQ(image.getHeight(), 920);
    EXPECT_TRUE(test::matchesGoldenDigest(image, "wall/editor-ash-x1"));
}
} // namespace
} // namespace kv::wall
