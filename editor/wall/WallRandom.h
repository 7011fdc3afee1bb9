#pragma once

// The random sources every stage of the wall renderer uses: one seeded
// generator, an integer hash, value noise and fractal noise on that hash, and
// coarse precomputed grids. All of it is exact single-precision arithmetic in
// a fixed order of evaluation, so a wall renders to the same bytes on every
// machine with the same libm (the build contracts no multiply-adds).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kv::wall
{
// A 48-bit linear congruential generator. Every render starts it afresh at
// kSeed and draws from it in one fixed order, so the marks of a wall never
// change between renders or thread counts.
class Generator
{
public:
    static constexpr uint64_t kSeed = 735841;

    // Steps once; returns bits 16..47 of the new state.
    uint32_t seed() noexcept
    {
        state = (state * 0x5DEECE66Dull + 11u) & ((uint64_t { 1 } << 48) - 1);
        ++draws;
        return static_cast<uint32_t>(state >> 16);
    }

    // Steps once; a uniform number in [0, 0.9999999].
    float uniform() noexcept
    {
        return std::min(static_cast<float>(seed()) * 0x1p-32f, 0.9999999f);
    }

    uint64_t state = kSeed;
    int64_t draws = 0;
};

// The lowbias32 integer mixer.
constexpr uint32_t mix(uint32_t x) noexcept
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// The part of the lattice hash that depends on the row and the seed alone;
// computing it once per row is most of what keeps a render fast.
constexpr uint32_t rowTerm(int iy, uint32_t seed) noexcept
{
    return mix(static_cast<uint32_t>(iy) * 0x85EBCA77u + seed);
}

// The lattice hash from its row term: a value in [0, 1).
inline float hashWithRow(int ix, uint32_t row) noexcept
{
    return static_cast<float>(mix((static_cast<uint32_t>(ix) * 0x9E3779B1u) ^ row) >> 8) * 0x1p-24f;
}

// The lattice hash of an integer point, in [0, 1). With pixel indices it is
// one-pixel grain at every scale.
inline float hash(int ix, int iy, uint32_t seed) noexcept
{
    return hashWithRow(ix, rowTerm(iy, seed));
}

constexpr float smooth(float t) noexcept
{
    return t * t * (3.0f - 2.0f * t);
}

// Rises from e0 to e1; falls when e1 is below e0.
inline float smoothstep(float e0, float e1, float v) noexcept
{
    return smooth(std::clamp((v - e0) / (e1 - e0), 0.0f, 1.0f));
}

// exp(v) for v <= 0. Below -104 the result is exactly 0 in single precision;
// answering that directly spares the library's slow underflow path, which
// the narrow ridges and lines of the wall would take for most pixels.
inline float expNegative(float v) noexcept
{
    return v < -104.0f ? 0.0f : std::exp(v);
}

// Bilinear blend of four corners, written once for the noise and the grids.
constexpr float blend(float c00, float c10, float c01, float c11, float fx, float fy) noexcept
{
    return c00 + (c10 - c00) * fx + (c01 - c00) * fy + (c00 - c10 - c01 + c11) * fx * fy;
}

// Value noise at (x, y) whose row (y) and seed are fixed: the row's terms are
// computed once and the noise is then sampled along x. The corners of the
// last cell are kept, since neighbouring pixels mostly share a cell; so one
// object serves one thread.
class RowNoise
{
public:
    RowNoise() = default;
    RowNoise(float y, uint32_t seed) noexcept
    {
        const float fl = std::floor(y);
        const int iy = static_cast<int>(fl);
        fy = smooth(y - fl);
        row0 = rowTerm(iy, seed);
        row1 = rowTerm(iy + 1, seed);
    }

    float at(float x) noexcept
    {
        const float fl = std::floor(x);
        const int ix = static_cast<int>(fl);
        if (ix != cellX || !haveCell)
        {
            haveCell = true;
            cellX = ix;
            c00 = hashWithRow(ix, row0);
            c10 = hashWithRow(ix + 1, row0);
            c01 = hashWithRow(ix, row1);
            c11 = hashWithRow(ix + 1, row1);
        }
        return blend(c00, c10, c01, c11, smooth(x - fl), fy);
    }

private:
    float fy = 0;
    uint32_t row0 = 0, row1 = 0;
    bool haveCell = false;
    int cellX = 0;
    float c00 = 0, c10 = 0, c01 = 0, c11 = 0;
};

inline float noise(float x, float y, uint32_t seed) noexcept
{
    return RowNoise(y, seed).at(x);
}

// Fractal noise of n octaves along a fixed row: octave k samples the noise
// with seed + 7919 k at coordinates stretched by 2.03 and shifted each time,
// weighted by 0.5^k, and the sum is divided by the sum of the weights.
template <int Octaves>
class RowFbm
{
public:
    static_assert(Octaves >= 1 && Octaves <= 4);

    RowFbm() = default;
    RowFbm(float y, uint32_t seed) noexcept
    {
        for (int k = 0; k < Octaves; ++k)
        {
            octaves[static_cast<size_t>(k)] = RowNoise(y, seed + 7919u * static_cast<uint32_t>(k));
            y = 2.03f * y + 9.1f;
        }
    }

    float at(float x) noexcept
    {
        float sum = 0, weight = 1, weights = 0;
        for (int k = 0; k < Octaves; ++k)
        {
            sum += weight * octaves[static_cast<size_t>(k)].at(x);
            weights += weight;
            weight *= 0.5f;
            x = 2.03f * x + 17.3f;
        }
        return sum / weights;
    }

private:
    std::array<RowNoise, Octaves> octaves {};
};

template <int Octaves>
float fbm(float x, float y, uint32_t seed) noexcept
{
    return RowFbm<Octaves>(y, seed).at(x);
}

// Noise sampled on nodes 4 units apart and read back bilinearly: the slow
// mottling and staining, far too coarse to need per-pixel noise.
struct Grid
{
    static constexpr float cell = 4.0f;
    int columns = 0;
    int rows = 0;
    std::vector<float> nodes; // row by row; node (c, r) lies at (4c, 4r)
};

// A grid read along one row of pixels; points beyond its nodes take the edge.
class GridRow
{
public:
    GridRow(const Grid& g, float py) noexcept : grid(g)
    {
        const float gy = std::clamp(py / Grid::cell, 0.0f, static_cast<float>(grid.rows - 2) - 0.001f);
        const int r = static_cast<int>(gy);
        fy = gy - static_cast<float>(r);
        top = grid.nodes.data() + static_cast<size_t>(r) * static_cast<size_t>(grid.columns);
        maxX = static_cast<float>(grid.columns - 2) - 0.001f;
    }

    float at(float px) const noexcept
    {
        const float gx = std::clamp(px / Grid::cell, 0.0f, maxX);
        const int c = static_cast<int>(gx);
        const float* node = top + c;
        const float* below = node + grid.columns;
        return blend(node[0], node[1], below[0], below[1], gx - static_cast<float>(c), fy);
    }

private:
    const Grid& grid;
    const float* top = nullptr;
    float fy = 0;
    float maxX = 0;
};

// Reads a grid at a logical point, bilinearly between its four nearest nodes.
inline float gridAt(const Grid& grid, float px, float py) noexcept
{
    return GridRow(grid, py).at(px);
}
} // namespace kv::wall
