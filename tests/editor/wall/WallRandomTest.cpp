#include "editor/wall/WallRandom.h"

#include <gtest/gtest.h>

namespace kv::wall
{
namespace
{
TEST(WallRandom, GeneratorStepsFromItsFixedSeed)
{
    Generator random;
    EXPECT_EQ(random.seed(), 3941141159u);
    EXPECT_EQ(random.state, 258286626996568u);
    EXPECT_EQ(random.draws, 1);

    Generator again;
    EXPECT_FLOAT_EQ(again.uniform(), 0.91761845f);
    // The first plank of a boards wall starts there.
    Generator planks;
    EXPECT_FLOAT_EQ(-30.0f * planks.uniform(), -27.528553f);
}

TEST(WallRandom, UniformStaysBelowOne)
{
    // A state whose top 32 bits are all set would read as 1 without the cap.
    Generator random;
    random.state = (((uint64_t { 1 } << 48) - 1) - 11) * 0xDFE05BCB1365ull % (uint64_t { 1 } << 48);
    // (0xDFE05BCB1365 is the inverse of the multiplier modulo 2^48.)
    const float u = random.uniform();
    EXPECT_EQ(random.state, (uint64_t { 1 } << 48) - 1);
    EXPECT_EQ(u, 0.9999999f);
}

TEST(WallRandom, HashVectors)
{
    EXPECT_EQ(mix(1), 0x688990C0u);
    EXPECT_FLOAT_EQ(hash(1, 2, 3), 0.356160104f);
    EXPECT_FLOAT_EQ(hash(-1, -1, 404), 0.752313972f);
    // The lift tone and the floor line are the lattice hash on fixed rows.
    EXPECT_EQ(rowTerm(0, 932), 0x44AF9D4Au);
    EXPECT_EQ(mix(932), 0x44AF9D4Au);
    EXPECT_EQ(rowTerm(3, 909), 0xFE325AC0u);
    for (int ix : { -5, 0, 7, 123456 })
        EXPECT_EQ(hashWithRow(ix, 0x44AF9D4Au), hash(ix, 0, 932)) << ix;
}

TEST(WallRandom, HashCoversTheUnitInterval)
{
    // About 0.6 % of the pixels get the bright speck (above 0.994); precast
    // panels are brighter above 0.984 (1.6 %) and darker below 0.012 (1.2 %).
    int above994 = 0, above984 = 0, below012 = 0, n = 0;
    float lowest = 1, highest = 0;
    for (int i = 0; i < 400; ++i)
        for (int j = 0; j < 400; ++j, ++n)
        {
            const float h = hash(j, i, 606);
            lowest = std::min(lowest, h);
            highest = std::max(highest, h);
            above994 += h > 0.994f;
            above984 += hash(j, i, 823) > 0.984f;
            below012 += hash(j, i, 823) < 0.012f;
        }
    EXPECT_GE(lowest, 0.0f);
    EXPECT_LT(highest, 1.0f);
    EXPECT_NEAR(above994 / double(n), 0.006, 0.001);
    EXPECT_NEAR(above984 / double(n), 0.016, 0.0015);
    EXPECT_NEAR(below012 / double(n), 0.012, 0.0015);
}

TEST(WallRandom, NoiseMeetsTheLatticeAtWholeCoordinates)
{
    for (int y : { -3, 0, 5 })
        for (int x : { -2, 0, 9 })
            EXPECT_EQ(noise(float(x), float(y), 11), hash(x, y, 11));
    // Between nodes it stays within them.
    const float v = noise(2.5f, 7.25f, 11);
    const float lo = std::min({ hash(2, 7, 11), hash(3, 7, 11), hash(2, 8, 11), hash(3, 8, 11) });
    const float hi = std::max({ hash(2, 7, 11), hash(3, 7, 11), hash(2, 8, 11), hash(3, 8, 11) });
    EXPECT_GE(v, lo);
    EXPECT_LE(v, hi);
}

TEST(WallRandom, FbmIsTheWeightedMeanOfItsOctaves)
{
    const float x = 13.7f, y = -4.2f;
    const float n0 = noise(x, y, 50), n1 = noise(2.03f * x + 17.3f, 2.03f * y + 9.1f, 50 + 7919);
    EXPECT_FLOAT_EQ(fbm<2>(x, y, 50), (n0 + 0.5f * n1) / 1.5f);
    EXPECT_EQ(fbm<1>(x, y, 50), n0);
    for (float v : { fbm<3>(x, y, 7), fbm<4>(x, y, 7) })
    {
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 1.0f);
    }
}

TEST(WallRandom, SmoothstepRisesOrFalls)
{
    EXPECT_EQ(smoothstep(0, 1, -1), 0.0f);
    EXPECT_EQ(smoothstep(0, 1, 0.5f), 0.5f);
    EXPECT_EQ(smoothstep(0, 1, 2), 1.0f);
    // e1 below e0: the step falls.
    EXPECT_EQ(smoothstep(2.8f, 0.6f, 0.0f), 1.0f);
    EXPECT_EQ(smoothstep(2.8f, 0.6f, 1.7f), 0.5f);
    EXPECT_EQ(smoothstep(2.8f, 0.6f, 5.0f), 0.0f);
}

TEST(WallRandom, ShortcutExpIsTheLibrarysExp)
{
    // The narrow ridges skip the library's slow underflow path; the values
    // must stay the library's to the bit, or the pictures would change.
    for (int k = 0; k <= 40000; ++k)
    {
        const float v = -120.0f + 0.003f * float(k);
        ASSERT_EQ(expNegative(v), std::exp(v)) << v;
    }
    EXPECT_EQ(std::exp(-104.0f), 0.0f);
}

TEST(WallRandom, GridInterpolatesAndClampsAtItsEdges)
{
    // 3 x 3 nodes: the value is the node's column + 10 x its row.
    Grid grid;
    grid.columns = 3;
    grid.rows = 3;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            grid.nodes.push_back(float(c + 10 * r));
    EXPECT_EQ(gridAt(grid, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ(gridAt(grid, 2, 0), 0.5f);
    EXPECT_FLOAT_EQ(gridAt(grid, 2, 2), 5.5f);
    // Outside the nodes it takes the edge: the last cell is never left.
    EXPECT_EQ(gridAt(grid, -50, -50), 0.0f);
    EXPECT_NEAR(gridAt(grid, 500, 500), 10.989f, 1e-4);
    EXPECT_NEAR(gridAt(grid, 500, 0), 0.999f, 1e-4);
}
} // namespace
} // namespace kv::wall
