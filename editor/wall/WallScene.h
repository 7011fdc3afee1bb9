#pragma once

// The working data of one wall render: the frame (image size and pixel
// centres), the scene built before any pixel is touched (planks, joints,
// edge profiles, coarse grids), the marks' records and the working buffers.
// All of it belongs to one call of render and is freed before it returns.

#include "editor/wall/WallLayout.h"
#include "editor/wall/WallRandom.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kv::wall
{
struct Frame
{
    const WallStyle* style = nullptr;
    float scale = 1; // pixels per unit at which the pixel centres are taken
    float inv = 1;   // 1 / scale: every pixel centre is a multiplication by it
    int W = 1, H = 1;
    // The layout's sizes as every stage takes them: at least 1 unit, so that
    // a degenerate layout still has one plank, one grid cell and one pixel.
    float width = 1, height = 1;
    float lipY = 0; // bottom edge of the first recess, 0 without one
    std::vector<float> columnX; // logical x of each pixel column's centre

    float rowY(int i) const noexcept { return (static_cast<float>(i) + 0.5f) * inv; }
};

// The frame of a layout at a scale. A scale that is not a positive finite
// number gives a one-pixel image whose pixel is taken as at scale 1.
Frame makeFrame(const Layout& layout, float scale);

struct Board
{
    float x0 = 0, x1 = 0; // horizontal extent
    float tone = 0;       // albedo offset
    uint32_t seed = 0;
};

// A horizontal course of formwork boards laid end to end.
struct Plank
{
    float y0 = 0, y1 = 0; // vertical extent
    float tone = 0;       // albedo offset
    float tilt = 0;       // height slope across the plank
    std::vector<Board> boards; // left to right
};

// A joint between precast panels: at x = pos when vertical, else at y = pos,
// running from `from` to `to` along its own direction.
struct Joint
{
    bool vertical = false;
    float pos = 0, from = 0, to = 0;
};

// A formwork tie hole.
struct Hole
{
    float x = 0, y = 0;
    bool plugged = false; // filled with mortar
    bool rusty = false;   // its streak is a rust streak
    bool bleeds = false;  // a streak runs down from it
};

// A streak running down the wall from (x, y).
struct Streak
{
    enum Kind : int { water = 0, rust = 1, lime = 2 };

    float x = 0, y = 0, width = 0, length = 0, strength = 0;
    int kind = water;
    uint32_t seed = 0;
};

// A W x H working buffer, row by row. It is left unset when allocated: the
// material pass sets every entry of each row it runs (the rust tint to 0)
// before anything reads it, so the pages are first touched on the pool's
// threads instead of being cleared on the calling one.
template <typename T>
class PixelBuffer
{
public:
    void allocate(size_t count) { values.reset(new T[count]); }
    T* data() noexcept { return values.get(); }
    const T* data() const noexcept { return values.get(); }
    T& operator[](size_t k) noexcept { return values[k]; }
    const T& operator[](size_t k) const noexcept { return values[k]; }

private:
    std::unique_ptr<T[]> values;
};

struct Scene
{
    std::vector<Plank> planks;
    // (planks + 1) rows of W columns: row r is the top edge of plank r.
    std::vector<float> edgeWave; // how far the edge wanders up or down
    std::vector<float> edgeFin;  // height of the cement fin along the edge
    std::vector<Joint> joints;
    Grid mottle, stain;

    // W x H, row by row.
    PixelBuffer<float> heights;  // relief
    PixelBuffer<float> albedo;   // brightness factor
    PixelBuffer<uint8_t> rust;   // rust tint 0..255

    std::vector<Hole> holes;
    std::vector<Streak> streaks;
    int poreCount = 0;
    int holeCandidates = 0;
};

// Stages before the first pass, in the order render runs them.
std::vector<Plank> buildPlanks(Generator& random, float width, float height);
void buildEdgeProfiles(const Frame& frame, Scene& scene);
std::vector<Joint> buildJoints(const Layout& layout, const Frame& frame);
Grid mottleGrid(float width, float height);
Grid stainGrid(float width, float height);

// The material pass: row i of heights and albedo, and row i of rust cleared.
// Writes that row only.
void materialRow(const Frame& frame, Scene& scene, int i) noexcept;

// The marks, on the calling thread between the two passes.
void carveGrooves(const Frame& frame, const Layout& layout, Scene& scene) noexcept;
void carveRecesses(const Frame& frame, const Layout& layout, Scene& scene) noexcept;
void makePores(const Frame& frame, Generator& random, Scene& scene) noexcept;
void makeTieHoles(const Frame& frame, const Layout& layout, Generator& random, Scene& scene);
void addRecessStreaks(const Frame& frame, const Layout& layout, Generator& random, Scene& scene);
void paintStreaks(const Frame& frame, Scene& scene) noexcept;

// The pixels of a box in logical units, both ends included, cut to the image.
// Empty (first above last) when the box lies outside it.
struct PixelBox
{
    int firstColumn = 0, lastColumn = -1, firstRow = 0, lastRow = -1;
};
PixelBox pixelBox(const Frame& frame, float left, float top, float right, float bottom) noexcept;

// trunc(v) as a byte, clamped to 0..255 in float first: NaN gives 0.
inline uint8_t clampedByte(float v) noexcept
{
    if (v >= 255.0f)
        return 255;
    if (v > 0.0f)
        return static_cast<uint8_t>(v);
    return 0;
}
} // namespace kv::wall
