/*
 * Puts the marks on the wall by changing the scene's heights, brightness and rust in place. Each
 * mark turns its extent in logical units into a clipped pixel box, and its own distance terms then
 * decide how strongly each pixel changes. Grooves, recesses, pores and tie holes are applied at
 * once, while streaks are first collected by makeTieHoles() and addRecessStreaks() and drawn by
 * paintStreaks(), which has to come after both. The mottling must exist before the pores, and the
 * planks before the holes of a board wall. Random marks depend on the order of the generator's
 * draws, so moving a draw or a call changes the marks after it.
 */
#include "editor/wall/WallMarks.h"

namespace kv::wall
{
namespace
{
// A pixel index from a scaled coordinate, cut to -1 .. limit first so that
// no coordinate (however far off, or NaN) converts out of range.
int toIndex(float v, int limit) noexcept
{
    // The negated test also catches NaN, which would pass a plain v <= -1 and reach the cast.
    if (!(v > -1.0f))
        return -1;
    if (v > static_cast<float>(limit))
        return limit;
    return static_cast<int>(v);
}

// Calls pixel(k, x, y) for each pixel of the box, both ends included: k indexes the scene's
// row-major arrays, x and y are in logical units. A box whose last index is below its first visits
// nothing.
template <typename Pixel>
void forBox(const Frame& frame, const PixelBox& box, Pixel pixel) noexcept
{
    for (int i = box.firstRow; i <= box.lastRow; ++i)
    {
        const float py = frame.rowY(i);
        const size_t row = static_cast<size_t>(i) * static_cast<size_t>(frame.W);
        for (int j = box.firstColumn; j <= box.lastColumn; ++j)
            pixel(row + static_cast<size_t>(j), frame.columnX[static_cast<size_t>(j)], py);
    }
}

template <typename Pixel>
void forBox(const Frame& frame, float left, float top, float right, float bottom, Pixel pixel) noexcept
{
    forBox(frame, pixelBox(frame, left, top, right, bottom), pixel);
}
} // namespace

// Rounds outwards, so callers must still test each pixel against the mark's true shape. Boxes off
// the image come out empty: with W = 100 at scale 1, a left edge of 150 gives columns 100 to 99,
// and a right edge of -5 gives 0 to -1.
PixelBox pixelBox(const Frame& frame, float left, float top, float right, float bottom) noexcept
{
    const float s = frame.scale;
    return { std::max(0, toIndex(std::floor(s * left), frame.W)),
             std::min(frame.W - 1, toIndex(std::ceil(s * right), frame.W)),
             std::max(0, toIndex(std::floor(s * top), frame.H)),
             std::min(frame.H - 1, toIndex(std::ceil(s * bottom), frame.H)) };
}

void carveGrooves(const Frame& frame, const Layout& layout, Scene& scene) noexcept
{
    // Flat-bottomed, 0.4 units to either side of the line, sloping out to
    // 2.6 units and fading in over 4 units at each end.
    for (const auto& g : layout.grooves)
    {
        const bool horizontal = std::abs(g.x2 - g.x1) >= std::abs(g.y2 - g.y1);
        const float a0 = horizontal ? std::min(g.x1, g.x2) : std::min(g.y1, g.y2);
        const float a1 = horizontal ? std::max(g.x1, g.x2) : std::max(g.y1, g.y2);
        // A slanted groove is flattened onto the coordinate of its first point.
        const float centre = horizontal ? g.y1 : g.x1;
        const auto carve = [&](size_t k, float along, float across) {
            // The two end fades multiply, so a groove shorter than 8 units never gets its full
            // depth: in the middle of a 4-unit one w is 0.5 x 0.5, which carves 0.7 instead of
            // 2.8.
            const float w = smoothstep(0.0f, 1.0f, (along - a0) / 4.0f) * smoothstep(0.0f, 1.0f, (a1 - along) / 4.0f)
                            * smoothstep(2.6f, 0.4f, std::abs(across - centre));
            scene.heights[k] -= 2.8f * w;
            scene.albedo[k] *= 1.0f - 0.22f * w;
        };
        if (horizontal)
            forBox(frame, a0, centre - 4.0f, a1, centre + 4.0f, [&](size_t k, float px, float py) { carve(k, px, py); });
        else
            forBox(frame, centre - 4.0f, a0, centre + 4.0f, a1, [&](size_t k, float px, float py) { carve(k, py, px); });
    }
}

void carveRecesses(const Frame& frame, const Layout& layout, Scene& scene) noexcept
{
    // 8 units deep behind a 3.2-unit slope at the rim; the floor darkens to a
    // fifth of the wall's brightness.
    for (const auto& r : layout.recesses)
    {
        const float left = r.getX(), top = r.getY(), right = r.getRight(), bottom = r.getBottom();
        forBox(frame, left, top, right, bottom, [&](size_t k, float px, float py) {
            // The distance to the nearest rim, negative for the pixels that the box's rounding
            // adds outside.
            const float e = std::min(std::min(px - left, right - px), std::min(py - top, bottom - py));
            if (e >= 0.0f)
            {
                scene.heights[k] -= 8.0f * smoothstep(0.0f, 3.2f, e);
                // The darkening is complete 8 units in, so a recess less than 16 units across
                // stays brighter than a fifth.
                scene.albedo[k] *= 1.0f - 0.8f * smoothstep(2.5f, 8.0f, e);
            }
        });
    }
}

void makePores(const Frame& frame, Generator& random, Scene& scene) noexcept
{
    const WallStyle& style = *frame.style;
    const float width = frame.width, height = frame.height;
    // One candidate per 115 square units at density 1, so a 1000 x 115 wall at 0.8 has 800. The
    // count includes those skipped below.
    scene.poreCount = static_cast<int>(style.pores * (width * height / 115.0f));
    for (int n = 0; n < scene.poreCount; ++n)
    {
        // Five draws per pore whether or not it is made, so the marks after
        // it never depend on the mottling.
        const float x = width * random.uniform();
        const float y = height * random.uniform();
        const float u = random.uniform();
        // Cubing favours small pores: u = 0.5 gives a radius of 0.69, although the largest is
        // 2.35.
        const float radius = 0.45f + 1.9f * (u * u * u);
        const float depth = 0.7f + 1.2f * random.uniform();
        // A draw up to 0.22 makes the pore whatever the mottling is; higher draws need a higher
        // grid value, and from 0.70 on every draw passes.
        const float chance = random.uniform();
        // Pores gather where the mottling is dark.
        if (chance > 0.22f + 0.78f * smoothstep(0.42f, 0.70f, gridAt(scene.mottle, 1.7f * x + 300.0f, 1.3f * y)))
            continue;
        forBox(frame, x - radius, y - radius, x + radius, y + radius, [&](size_t k, float px, float py) {
            const float d = std::hypot(px - x, py - y);
            if (d < radius)
            {
                // q is 1 at the centre and 0 at the rim, so the pore ends without a step. At half
                // the radius q is 0.75 and the depth 0.65 of the full one.
                const float q = 1.0f - d * d / (radius * radius);
                scene.heights[k] -= depth * q * std::sqrt(q);
                scene.albedo[k] *= 1.0f - 0.32f * q;
            }
        });
    }
}

// The order of the points matters, because makeTieHoles() takes its random draws point by point.
// Points may lie off the image; the fit test and the pixel boxes deal with those.
std::vector<juce::Point<float>> tieHoleCandidates(int surface, float width, float height,
                                                  const std::vector<Plank>& planks)
{
    std::vector<juce::Point<float>> points;
    if (surface == 0)
    {
        // Every second plank, from the second on, gets a row of holes along its middle; with fewer
        // than two planks there are none.
        for (size_t p = 1; p < planks.size(); p += 2)
            for (float x = 78.0f; x < width - 30.0f; x += 148.0f)
                points.push_back({ x, (planks[p].y0 + planks[p].y1) / 2.0f });
    }
    else if (surface == 1)
    {
        // Three ties across each formwork panel, in two rows.
        static constexpr float kAcross[] { 49.0f, 148.0f, 247.0f };
        // Starting at -22 and -74 cuts the first panels at the edges: the first rows are at 15 and
        // 89, and the first columns at -25, 74 and 173.
        for (float y0 = -22.0f; y0 < height; y0 += 148.0f)
            for (float x0 = -74.0f; x0 < width; x0 += 296.0f)
                for (float dy : { 37.0f, 111.0f })
                    for (float dx : kAcross)
                        points.push_back({ x0 + dx, y0 + dy });
    }
    else
    {
        for (float y = 120.0f; y < height - 20.0f; y += 148.0f)
            for (float x = 70.0f; x < width - 30.0f; x += 222.0f)
                points.push_back({ x, y });
    }
    return points;
}

bool tieHoleFits(const Layout& layout, float height, float r, float x, float y) noexcept
{
    // Keeps 1.9 radii clear above and below, more than the 1.27 radii of the raised ring. The
    // sides are not tested, so a hole may be cut by the left or right edge.
    if (!(y - 1.9f * r > 0.0f && y + 1.9f * r < height))
        return false;
    const juce::Rectangle<float> square { x - 1.9f * r, y - 1.9f * r, 3.8f * r, 3.8f * r };
    for (const auto& c : layout.covered)
        if (square.intersects(c))
            return false;
    const auto margin = square.expanded(2.0f);
    for (const auto& recess : layout.recesses)
        if (margin.intersects(recess))
            return false;
    // A straight groove has no thickness and would intersect nothing; expanding it makes one from
    // (0, 100) to (500, 100) a strip 8 units high.
    for (const auto& g : layout.grooves)
        if (square.intersects(juce::Rectangle<float>({ g.x1, g.y1 }, { g.x2, g.y2 }).expanded(4.0f)))
            return false;
    return true;
}

void makeTieHoles(const Frame& frame, const Layout& layout, Generator& random, Scene& scene)
{
    const WallStyle& style = *frame.style;
    const float r = style.tieHole;
    const auto candidates = tieHoleCandidates(style.surface, frame.width, frame.height, scene.planks);
    scene.holeCandidates = static_cast<int>(candidates.size());
    for (auto point : candidates)
    {
        Hole hole { point.x, point.y };
        // Formwork panel ties sit exactly where the panels put them.
        if (style.surface != 1)
        {
            hole.x += (random.uniform() - 0.5f) * 5.0f;
            hole.y += (random.uniform() - 0.5f) * 3.0f;
        }
        // These draws come before the fit test, so a rejected hole uses as many as a kept one and
        // its neighbours keep their looks when a control covers it.
        hole.plugged = random.uniform() < 0.3f;
        hole.rusty = random.uniform() < 0.45f;
        // The chance grows with the style's streaking and stops at 0.65; a streaking of 0.35 gives
        // about 0.23.
        hole.bleeds = random.uniform() < 0.65f * std::min(style.streaking, 1.0f);
        if (tieHoleFits(layout, frame.height, r, hole.x, hole.y))
            scene.holes.push_back(hole);
    }

    // A cone: the hole (or its shallow, pale plug) and a raised ring around it.
    const float R = 1.27f * r;
    for (const auto& hole : scene.holes)
        forBox(frame, hole.x - R, hole.y - R, hole.x + R, hole.y + R, [&](size_t k, float px, float py) {
            const float d = std::hypot(px - hole.x, py - hole.y);
            if (d < r)
            {
                // Full depth out to 0.73 of the radius, then up to the wall's level at r; with r =
                // 5 the slope starts at 3.65.
                const float w = 1.0f - smoothstep(0.73f * r, r, d);
                if (hole.plugged)
                {
                    scene.heights[k] -= 0.9f * w;
                    scene.albedo[k] *= 1.0f + 0.12f * w;
                }
                else
                {
                    scene.heights[k] -= 3.0f * w;
                    scene.albedo[k] *= 1.0f - 0.62f * w;
                }
            }
            else if (d < R)
            {
                // Half a sine wave: zero at both r and R, 0.4 midway, so the ring meets the hole
                // and the wall without a step.
                scene.heights[k] += 0.4f * std::sin(juce::MathConstants<float>::pi * (d - r) / (R - r));
            }
        });

    for (const auto& hole : scene.holes)
    {
        if (!hole.bleeds)
            continue;
        // Starts one unit inside the hole's lower edge, so that no gap shows between hole and
        // stain.
        Streak streak { hole.x, hole.y + r - 1.0f };
        streak.width = 3.0f + 4.0f * random.uniform();
        streak.length = 50.0f + 170.0f * random.uniform();
        streak.strength = (0.6f + 0.4f * random.uniform()) * style.streaking;
        streak.kind = hole.rusty ? Streak::rust : Streak::water;
        streak.seed = random.seed();
        scene.streaks.push_back(streak);
    }
}

void addRecessStreaks(const Frame& frame, const Layout& layout, Generator& random, Scene& scene)
{
    const WallStyle& style = *frame.style;
    // The number for each recess, not in total: a streaking of 0.35 gives 4.9, so 5 streaks.
    const int count = static_cast<int>(std::nearbyint(14.0f * style.streaking));
    for (const auto& recess : layout.recesses)
        for (int n = 0; n < count; ++n)
        {
            Streak streak;
            streak.x = recess.getX() + recess.getWidth() * random.uniform();
            streak.y = recess.getBottom() + 1.0f;
            streak.width = 4.0f + 16.0f * random.uniform();
            streak.length = 40.0f + 260.0f * random.uniform();
            streak.strength = std::min(style.streaking, 1.0f) * (0.3f + 0.55f * random.uniform());
            streak.kind = random.uniform() < 0.18f ? Streak::lime : Streak::water;
            streak.seed = random.seed();
            scene.streaks.push_back(streak);
        }
}

// Holds what is constant along one pixel row of a streak, so that amount() has only the sideways
// part left; t runs from 0 at the top to 1 at the end.
StreakRow::StreakRow(const Streak& s, float py) noexcept
    : streak(s), t((py - s.y) / s.length), texture(0.06f * py, s.seed)
{
    // Must come before pow(), which gives NaN for the negative 1 - t past the streak's end.
    if (!inside())
        return;
    const float wobble = noise(0.03f * py, 0.5f, s.seed);
    // Bends the streak sideways: a wobble of 0.5 leaves it on its axis, 1 moves it 0.45 widths to
    // the right.
    shift = 0.9f * s.width * (wobble - 0.5f);
    spread = (1.0f + 0.6f * t) * s.width;
    fadeOut = std::pow(1.0f - t, 1.3f);
    fadeIn = smooth(std::min(t / 0.04f, 1.0f));
}

float StreakRow::amount(float px) noexcept
{
    if (!inside())
        return 0.0f;
    const float d = (px - streak.x - shift) / spread;
    // A bell curve across the streak, down to 0.2 one spread from the axis. The added 0.45 keeps
    // the streak visible where the texture is 0.
    return streak.strength * (texture.at(0.25f * px) + 0.45f) * expNegative(-1.6f * (d * d)) * fadeOut * fadeIn;
}

void applyStreak(int kind, float amount, float& albedo, uint8_t& rust) noexcept
{
    switch (kind)
    {
        case Streak::water: albedo *= 1.0f - 0.32f * amount; break;
        case Streak::rust:
        {
            albedo *= 1.0f - 0.12f * amount;
            // Overlapping rust keeps the stronger tint instead of adding up, whereas the
            // brightness factors of overlapping streaks multiply. An amount of 0.5 gives 115.
            rust = std::max(rust, clampedByte(230.0f * amount));
            break;
        }
        case Streak::lime: albedo *= 1.0f + 0.24f * amount; break;
        default: break;
    }
}

void paintStreaks(const Frame& frame, Scene& scene) noexcept
{
    for (const auto& streak : scene.streaks)
    {
        // Three widths leave room for wobble and widening: with a shift of 0.45 and a spread of
        // 1.6 widths, the curve is down to 0.02 at the box's edge.
        const float reach = 3.0f * streak.width;
        const PixelBox box = pixelBox(frame, streak.x - reach, streak.y, streak.x + reach, streak.y + streak.length);
        for (int i = box.firstRow; i <= box.lastRow; ++i)
        {
            StreakRow row(streak, frame.rowY(i));
            // The box is rounded outwards, so its first or last row can lie beyond the streak.
            if (!row.inside())
                continue;
            const size_t base = static_cast<size_t>(i) * static_cast<size_t>(frame.W);
            for (int j = box.firstColumn; j <= box.lastColumn; ++j)
            {
                const size_t k = base + static_cast<size_t>(j);
                applyStreak(streak.kind, row.amount(frame.columnX[static_cast<size_t>(j)]), scene.albedo[k],
                            scene.rust[k]);
            }
        }
    }
}
} // namespace kv::wall
