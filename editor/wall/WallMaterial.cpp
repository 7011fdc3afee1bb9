/*
 * Fills one pixel row of the wall with relief heights and albedo for the style's surface kind, and
 * clears its rust. materialRow picks a row object, whose constructor works out what depends on y
 * alone; materialLoop then asks it for brightness E and relief F at each column and applies a
 * finish common to all surfaces. The row objects cache noise cells and some point into the scene,
 * so each serves one call on one thread. Planks, edge profiles, joints and both grids must be
 * ready before the first row.
 */
#include "editor/wall/WallMaterial.h"

namespace kv::wall
{
// Floor gives the right panel for negative coordinates too, where a cast alone would round towards
// zero. At (0, 0), cx is 0.25 and ey is 22, so the panel is (0, 0) and the nearest seam is 22
// units away.
FormworkCell formworkCell(float x, float y) noexcept
{
    const float cx = (x + 74.0f) / 296.0f;
    const float cy = (y + 22.0f) / 148.0f;
    const float fx = std::floor(cx), fy = std::floor(cy);
    const float ex = (cx - fx) * 296.0f;
    const float ey = (cy - fy) * 148.0f;
    return { static_cast<int>(fx), static_cast<int>(fy),
             std::min(std::min(ex, 296.0f - ex), std::min(ey, 148.0f - ey)) };
}

// Line and lift round differently: at y = 100, c is about 0.69, so the nearest line is k = 1 at
// 172 while the lift is still 0. That lets a ridge fade out on both sides of its line.
PourLift pourLift(float y) noexcept
{
    const float c = (y + 60.0f) / 232.0f;
    const int k = static_cast<int>(std::round(c));
    return { k, 232.0f * static_cast<float>(k) - 60.0f, static_cast<int>(std::floor(c)) };
}

float liftTone(int lift) noexcept
{
    // The lattice hash of (lift, 0) with seed 932.
    return hash(lift, 0, 932);
}

// Counts the spanning joints passed on the way to the point, so the list needs no order. A point
// exactly on a joint belongs to the panel before it. With spanning vertical joints at 200 and 500,
// x = 300 gives column 1 and distance 100.
PrecastCell precastCell(const std::vector<Joint>& joints, float x, float y) noexcept
{
    PrecastCell cell;
    for (const auto& joint : joints)
    {
        const float along = joint.vertical ? y : x;
        const float across = joint.vertical ? x : y;
        if (along < joint.from || along > joint.to)
            continue;
        cell.jointDistance = std::min(cell.jointDistance, std::abs(across - joint.pos));
        if (across > joint.pos)
            ++(joint.vertical ? cell.column : cell.row);
    }
    return cell;
}

namespace
{
// Each material is a small row object: built once per row with the terms that
// depend on the row alone, then asked column by column for the brightness E
// and the relief F before the common finish.
struct Shared
{
    float grain; // per-pixel grain, -0.5 .. 0.5
    float fine;  // texture about three units across, about -0.5 .. 0.5
};

struct Boards
{
    // Needs at least one plank. Takes the first whose lower edge lies below the row, or the last
    // if there is none, and points at the profiles of its upper edge, which must have been built
    // for this frame's width.
    Boards(const Frame& frame, const Scene& scene, float rowY)
        : y(rowY), W(static_cast<size_t>(frame.W))
    {
        const auto& planks = scene.planks;
        size_t p = planks.size() - 1;
        for (size_t k = 0; k < planks.size(); ++k)
            if (planks[k].y1 > y)
            {
                p = k;
                break;
            }
        plank = &planks[p];
        waveTop = scene.edgeWave.data() + p * W;
        finTop = scene.edgeFin.data() + p * W;
        across = (y - plank->y0) / (plank->y1 - plank->y0) - 0.5f;
        enterBoard(0);
    }

    // The seed picks the board's noise, and its low ten bits also shift the grain along x by 0 to
    // 1023.
    void enterBoard(size_t b) noexcept
    {
        board = b;
        const uint32_t seed = plank->boards[b].seed;
        wood = RowFbm<3>(0.45f * y, seed);
        woodShift = static_cast<float>(seed & 1023u);
    }

    void at(size_t j, float x, const Shared& s, float& E, float& F) noexcept
    {
        // Boards are visited left to right, so the search only moves on.
        while (board + 1 < plank->boards.size() && x >= plank->boards[board].x1)
            enterBoard(board + 1);
        const Board& B = plank->boards[board];
        const float top = plank->y0 + waveTop[j];
        // Entry W + j lies one profile row further on: the edge shared with the plank below, so
        // both planks follow the same curve there.
        const float bottom = plank->y1 + waveTop[W + j];
        const float dt = y - top, db = bottom - y;
        const float topFin = expNegative(-1.3f * (dt * dt));
        const float bottomFin = expNegative(-1.3f * (db * db));
        const float e = std::min(B.x1 - x, x - B.x0);
        const float butt = expNegative(-1.5f * (e * e));
        // x is scaled about a hundred times less than y (0.0042 against 0.45), which draws the
        // noise out into fibres along the board.
        const float woodGrain = wood.at(0.0042f * x + woodShift) - 0.5f;
        E = 1.0f + plank->tone + B.tone + 0.12f * woodGrain;
        F = finTop[j] * topFin + finTop[W + j] * bottomFin + 0.6f * butt + 1.6f * plank->tilt * across
            + 0.9f * woodGrain + 0.55f * s.fine + 0.22f * s.grain;
    }

    float y;
    size_t W;
    const Plank* plank = nullptr;
    const float* waveTop = nullptr;
    const float* finTop = nullptr;
    float across = 0;
    size_t board = 0;
    RowFbm<3> wood;
    float woodShift = 0;
};

struct Formwork
{
    explicit Formwork(float y) : texture(0.05f * y, 813)
    {
        // The row index does not depend on x, so any x will do; its hash terms are computed once
        // for the whole row.
        const FormworkCell left = formworkCell(0.0f, y);
        row = left.row;
        toneRow = rowTerm(row, 812);
        liftRow = rowTerm(row, 811);
        rowY = y;
    }

    void at(size_t, float x, const Shared& s, float& E, float& F) noexcept
    {
        const FormworkCell cell = formworkCell(x, rowY);
        const float d = cell.seamDistance;
        const float seam = expNegative(-1.1f * (d * d));
        const float seamShade = expNegative(-0.4f * (d * d));
        const float panelTone = hashWithRow(cell.column, toneRow);
        const float panelLift = hashWithRow(cell.column, liftRow);
        const float n = texture.at(0.05f * x);
        E = 1.0f + 0.09f * (panelTone - 0.5f) - 0.1f * seamShade;
        F = 0.12f * s.grain + 0.26f * s.fine + 0.3f * (n - 0.5f) + 0.7f * (panelLift - 0.5f) + 0.6f * seam;
    }

    RowFbm<2> texture;
    int row = 0;
    uint32_t toneRow = 0, liftRow = 0;
    float rowY = 0;
};

struct Precast
{
    Precast(const Scene& scene, float y, int i)
        : joints(scene.joints), rowY(y), speckRow(rowTerm(i, 823)), texture(0.08f * y, 821)
    {
    }

    void at(size_t j, float x, const Shared& s, float& E, float& F) noexcept
    {
        const PrecastCell cell = precastCell(joints, x, rowY);
        const float panel = hash(cell.row, cell.column, 822);
        const float speck = hashWithRow(static_cast<int>(j), speckRow);
        // The limits fall, so this is 1 within 0.6 units of a joint and 0 from 2.8 on. At 1.7
        // units it is 0.5, which leaves 69 % of the brightness.
        const float edge = smoothstep(2.8f, 0.6f, cell.jointDistance);
        E = (1.0f - 0.62f * edge) * (1.0f + 0.16f * (panel - 0.5f));
        if (speck > 0.984f)
            E *= 1.35f;
        else if (speck < 0.012f)
            E *= 0.7f;
        const float chamfer = smoothstep(4.2f, 1.2f, cell.jointDistance);
        const float n = texture.at(0.08f * x);
        F = 0.24f * s.grain + 0.42f * s.fine - 3.6f * chamfer + 0.45f * (n - 0.5f);
    }

    const std::vector<Joint>& joints;
    float rowY;
    uint32_t speckRow;
    RowFbm<2> texture;
};

struct PourLifts
{
    // Members are initialised in the order they are declared, so lift must stay ahead of wave and
    // tone, which read it. The wave's noise row comes from the line's index, not from y, so all
    // rows near a line see the same curve.
    explicit PourLifts(float y)
        : rowY(y), lift(pourLift(y)), wave(5.3f * static_cast<float>(lift.nearest), 931),
          tone(liftTone(lift.lift)), body(0.045f * y, 901)
    {
    }

    void at(size_t, float x, const Shared& s, float& E, float& F) noexcept
    {
        const float a = rowY - (lift.line + 10.0f * (wave.at(0.01f * x) - 0.5f));
        const float lineRidge = expNegative(-0.6f * (a * a));
        const float lineShade = expNegative(-0.12f * (a * a));
        E = 1.0f + 0.1f * (tone - 0.5f) - 0.1f * lineShade;
        F = 0.6f * s.fine + 1.5f * (body.at(0.045f * x) - 0.5f) + 0.26f * s.grain + 0.45f * lineRidge;
    }

    float rowY;
    PourLift lift;
    RowNoise wave;
    float tone;
    RowFbm<3> body;
};

struct Coarse
{
    explicit Coarse(float y) : big(0.02f * y, 951), middle(0.075f * y, 952) {}

    void at(size_t, float x, const Shared& s, float& E, float& F) noexcept
    {
        const float b = big.at(0.02f * x);
        const float mid = middle.at(0.075f * x) - 0.5f;
        E = 1.0f + 0.32f * (b - 0.5f) + 0.1f * mid;
        F = 0.3f * s.grain + 0.7f * s.fine + 9.0f * (b - 0.5f) + 2.6f * mid;
    }

    RowFbm<4> big;
    RowFbm<3> middle;
};

struct Plain
{
    void at(size_t, float, const Shared&, float& E, float& F) noexcept
    {
        E = 1.0f;
        F = 0.0f;
    }
};

// Writes only row i of the three buffers, so different rows can run at the same time. Columns must
// go from left to right, because Boards never steps back to an earlier board.
template <typename Material>
void materialLoop(const Frame& frame, Scene& scene, int i, Material&& material) noexcept
{
    const WallStyle& style = *frame.style;
    const float y = frame.rowY(i);
    const auto W = static_cast<size_t>(frame.W);
    float* heights = scene.heights.data() + static_cast<size_t>(i) * W;
    float* albedo = scene.albedo.data() + static_cast<size_t>(i) * W;
    std::fill_n(scene.rust.data() + static_cast<size_t>(i) * W, W, uint8_t { 0 });

    const uint32_t grainRow = rowTerm(i, 404), tintRow = rowTerm(i, 505), speckRow = rowTerm(i, 606);
    RowFbm<2> fine(0.31f * y, 303);
    const GridRow mottle(scene.mottle, y), stain(scene.stain, y);

    for (size_t j = 0; j < W; ++j)
    {
        const float x = frame.columnX[j];
        const int column = static_cast<int>(j);
        const Shared shared { hashWithRow(column, grainRow) - 0.5f, fine.at(0.31f * x) - 0.5f };
        float E = 1, F = 0;
        material.at(j, x, shared, E, F);

        heights[j] = F * style.relief;
        const float m = mottle.at(x);
        const float s = stain.at(x);
        // Stains only darken: nothing up to 0.56, 9 % at 0.65 and 18 % from 0.74 on. The tint then
        // varies each pixel by up to 5 % either way.
        float a = (E + style.mottle * (m - 0.5f)) * (1.0f - 0.18f * smoothstep(0.56f, 0.74f, s))
                  * (1.0f + 0.1f * (hashWithRow(column, tintRow) - 0.5f));
        // A sparse scatter of bright specks.
        if (hashWithRow(column, speckRow) > 0.994f)
            a *= 1.28f;
        albedo[j] = a;
    }
}
} // namespace

// An unknown surface kind, or kind 0 without planks, ends up with the plain material; Boards could
// not be built from an empty list.
void materialRow(const Frame& frame, Scene& scene, int i) noexcept
{
    const float y = frame.rowY(i);
    switch (frame.style->surface)
    {
        case 0:
            if (!scene.planks.empty())
                return materialLoop(frame, scene, i, Boards(frame, scene, y));
            break;
        case 1: return materialLoop(frame, scene, i, Formwork(y));
        case 2: return materialLoop(frame, scene, i, Precast(scene, y, i));
        case 3: return materialLoop(frame, scene, i, PourLifts(y));
        case 4: return materialLoop(frame, scene, i, Coarse(y));
        default: break;
    }
    materialLoop(frame, scene, i, Plain {});
}
} // namespace kv::wall
