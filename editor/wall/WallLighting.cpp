/*
 * Turns a finished scene into lit pixels, one row at a time. The constructor works out what
 * depends only on the column, lightRow() what depends only on the row, and row() joins them for
 * each pixel: a normal from the neighbouring heights, light by the style's lighting kind, shading
 * towards the sides and the floor, then colour and dither. Since row() only reads the scene and
 * writes the line it is given, rows can be made in any order once the relief is complete.
 */
#include "editor/wall/WallLighting.h"

namespace kv::wall
{
namespace
{
constexpr float kLampDepth = 46.0f; // the lamps stand this far in front of the wall

// 1 at the middle of the wall, falling to 0.5 at its sides.
float edgeFalloff(float xn) noexcept
{
    const float xn2 = xn * xn;
    return 1.0f - 0.5f * (xn2 * xn2);
}
} // namespace

LampBand lampBand(const Layout& layout, float width) noexcept
{
    if (layout.recesses.empty())
        return { 0.0f, width };
    const auto& r = layout.recesses.front();
    return { r.getX() + 10.0f, r.getX() + r.getWidth() - 10.0f };
}

float rakeDepth(float y, float lipY, float wallHeight) noexcept
{
    // Written as a negation so that a NaN lands here too, and the division below never meets a
    // zero height.
    if (!(wallHeight > lipY))
        return y <= lipY ? 0.0f : 1.0f;
    return std::clamp((y - lipY) / (wallHeight - lipY), 0.0f, 1.0f);
}

LightRow lightRow(float y, float lipY, float wallHeight) noexcept
{
    LightRow row;
    const float g = y - (lipY + 4.0f);
    row.g = g;
    const float d = g - 1.0f;
    // The bright line peaks one unit below g = 0, at about 0.55 + 0.09; the tail is down to about
    // a third at g = 14.
    row.lip = 0.55f * std::exp(-(d * d) / 2.2f) + (g > 0.0f ? 0.1f * std::exp(-g / 14.0f) : 0.1f);
    row.m = std::sqrt(g * g + 4900.0f);
    const float t = (y - 0.42f * wallHeight) / (0.62f * wallHeight);
    // t times its positive part is t squared below 42 % of the height and zero above. At the floor
    // t is 0.94, so vt is about -0.37.
    row.vt = -0.42f * t * std::max(t, 0.0f);
    row.rake = 1.0f - 0.35f * smooth(rakeDepth(y, lipY, wallHeight));
    return row;
}

float sideShade(float xn, float vt) noexcept
{
    // In a bottom corner 0.5 - 0.37 = 0.13 is raised to 0.18. Lighting::row() repeats this sum
    // with its stored column values, so change both together.
    return std::clamp(edgeFalloff(xn) + vt, 0.18f, 1.0f);
}

float floorLine(float x, float wallHeight) noexcept
{
    // One-dimensional value noise on the lattice hash's row 3, seed 909.
    const float z = 0.018f * x;
    const float fk = std::floor(z);
    const int k = static_cast<int>(fk);
    const uint32_t row = rowTerm(3, 909);
    const float h0 = hashWithRow(k, row), h1 = hashWithRow(k + 1, row);
    const float f = h0 + (h1 - h0) * smooth(z - fk);
    return 50.0f * (f - 0.5f) + wallHeight - 80.0f;
}

LampLight lampLight(const Layout::Lamp& lamp, float lampGain, float x, float y, Normal n) noexcept
{
    const float dy = lamp.y - y;
    // y grows downwards, so dy is negative just for points below the lamp; a NaN also gets no
    // light.
    if (!(dy < 0.0f))
        return {};
    const float dx = lamp.x - x;
    const float J = std::sqrt(dx * dx + dy * dy + kLampDepth * kLampDepth);
    // For a point 100 units straight below a lamp, J is 110 and the cosine 0.91 is past 0.62, so
    // the cone is 1; the distance term then leaves 0.81.
    const float cone = smoothstep(-0.12f, 0.62f, -dy / J);
    const float fall = J / 230.0f;
    const float K = lamp.intensity * lampGain * cone / (1.0f + fall * fall);
    const float facing = std::max((n.x * dx + n.y * dy + kLampDepth * n.z) / J, 0.0f);
    return { 3.4f * K * facing, 0.016f * K };
}

// Keeps references to the frame, its style and the layout, so all three must outlive this object.
Lighting::Lighting(const Frame& f, const Layout& l)
    : frame(f), layout(l), style(*f.style), lampColour(f.style->lighting == 2 ? kWhite : kRed)
{
    const auto W = static_cast<size_t>(frame.W);
    const LampBand band = lampBand(layout, frame.width);
    const float half = frame.width / 2.0f;
    window.resize(W);
    sides.resize(W);
    floors.resize(W);
    for (size_t j = 0; j < W; ++j)
    {
        const float x = frame.columnX[j];
        window[j] = band.window(x);
        sides[j] = edgeFalloff((x - half) / half);
        floors[j] = floorLine(x, frame.height);
    }
}

void Lighting::row(const Scene& scene, uint8_t* line, int pixelStride, int i) const noexcept
{
    const float s = frame.scale;
    const float y = frame.rowY(i);
    const float Hl = frame.height;
    const LightRow terms = lightRow(y, frame.lipY, Hl);
    const float g = terms.g;
    const bool glowing = style.lipGlow > 0.0f && g > -3.0f && g < 60.0f;

    const auto W = static_cast<size_t>(frame.W);
    const float* here = scene.heights.data() + static_cast<size_t>(i) * W;
    // The first and last rows stand in for their own missing neighbour, so nothing outside the
    // relief is read.
    const float* up = scene.heights.data() + static_cast<size_t>(std::max(i - 1, 0)) * W;
    const float* down = scene.heights.data() + static_cast<size_t>(std::min(i + 1, frame.H - 1)) * W;
    const float* albedo = scene.albedo.data() + static_cast<size_t>(i) * W;
    const uint8_t* rust = scene.rust.data() + static_cast<size_t>(i) * W;
    const uint32_t ditherRow = rowTerm(i, 707);
    const float slope = -0.5f * s; // slopes per logical unit, so relief looks alike at every scale

    for (size_t j = 0; j < W; ++j)
    {
        const float x = frame.columnX[j];
        const float win = window[j];

        // A surface rising to the right tilts the normal left. At scale 2, a rise of 1 per unit is
        // a difference of 1 across two pixels, and the factor -1 gives sx = -1.
        const float sx = slope * (here[std::min(j + 1, W - 1)] - here[j == 0 ? 0 : j - 1]);
        const float sy = slope * (down[j] - up[j]);
        const float D = 1.0f / std::sqrt(sx * sx + sy * sy + 1.0f);
        const Normal n { sx * D, sy * D, D };

        // n.z - 0.35 n.y stays just under 1.06 for a unit normal, so E cannot exceed the ambient
        // strength.
        const float E = style.ambient * (0.7f + 0.3f * (n.z - 0.35f * n.y) / 1.06f);
        Rgb light { 0.93f * E, 0.96f * E, 1.05f * E };
        float glow = 0;
        switch (style.lighting)
        {
            case 0:
            case 2:
                for (const auto& lamp : layout.lamps)
                {
                    const LampLight l = lampLight(lamp, style.lampGain, x, y, n);
                    for (size_t c = 0; c < 3; ++c)
                        light[c] += l.diffuse * lampColour[c];
                    glow += l.glow;
                }
                break;
            case 1:
                if (g > 0.0f)
                {
                    const float wash = win * style.lampGain;
                    const float c = std::max((70.0f * n.z - g * n.y) / terms.m, 0.0f) * wash * 2.3f
                                    / (terms.m / 160.0f + 1.0f);
                    light[0] += c;
                    light[1] += 0.13f * c;
                    light[2] += 0.1f * c;
                    glow = 0.02f * wash / (g / 120.0f + 1.0f);
                }
                break;
            case 3:
            {
                // Dividing by 0.866 gives a flat wall exactly lampGain times the rake; faces
                // tilted upwards get more.
                const float c = style.lampGain * std::max(0.866f * n.z - 0.5f * n.y, 0.0f) / 0.866f * terms.rake;
                light[0] += 0.98f * c;
                light[1] += c;
                light[2] += 1.02f * c;
                break;
            }
            default: break;
        }

        const float side = std::clamp(sides[j] + terms.vt, 0.18f, 1.0f);
        const float floorY = floors[j];
        const float shade = side * (1.0f - style.floorShade * smoothstep(0.0f, 1.0f, (y - floorY) / (Hl - floorY)));

        const float a = albedo[j] * shade;
        const float rf = static_cast<float>(rust[j]) / 255.0f;
        Rgb colour = surfaceColour(light, style.colour, a, rf, glow, lampColour, shade);
        if (glowing)
        {
            // Added after the shading, so neither a dark surface nor the side darkening dims the
            // lip.
            const float e = terms.lip * win * style.lipGlow;
            colour[0] += e;
            colour[1] += 0.13f * e;
            colour[2] += 0.1f * e;
        }

        // One value serves all three channels, so the grain adds no tint; it depends on row and
        // column alone and thus not on drawing order.
        const float dither = hashWithRow(static_cast<int>(j), ditherRow) - 0.5f;
        uint8_t* pixel = line + j * static_cast<size_t>(pixelStride);
        pixel[0] = channelByte(dither, colour[2]);
        pixel[1] = channelByte(dither, colour[1]);
        pixel[2] = channelByte(dither, colour[0]);
        pixel[3] = 255;
    }
}
} // namespace kv::wall
