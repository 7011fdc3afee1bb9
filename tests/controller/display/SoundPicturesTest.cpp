#include "DisplayStates.h"

#include "controller/display/DisplayDrawing.h"

#include <gtest/gtest.h>

// The sound pictures beside a parameter's value: the curves as functions, and
// what the pictures draw into their rectangle (80, 10, 48, 16).

namespace kv::test
{
namespace
{
constexpr int kX = 80, kY = 10, kW = 48, kH = 16;

struct PictureTest : testing::Test
{
    // The picture's pixels, drawn alone on a pot display.
    std::vector<uint8_t> picture(int parameter) const
    {
        OledCanvas canvas(32);
        rig.surface->drawPicture(canvas, parameter, kX, kY, kW, kH);
        return canvas.buffer;
    }

    static bool lit(const std::vector<uint8_t>& buffer, int x, int y)
    {
        return x >= 0 && x < OledCanvas::width && y >= 0 && y < 32 && ((buffer[(size_t) (x + 128 * (y / 8))] >> (y % 8)) & 1);
    }

    // The lit rows of column x.
    static std::vector<int> litRows(const std::vector<uint8_t>& buffer, int x)
    {
        std::vector<int> rows;
        for (int y = 0; y < 32; ++y)
            if (lit(buffer, x, y))
                rows.push_back(y);
        return rows;
    }

    static bool blank(const std::vector<uint8_t>& buffer)
    {
        return std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0; });
    }

    DisplayRig rig;
};

TEST(FilterCurve, CutoffsBelowTwentyHertzDrawAsTwentyAndTheRangeIsClamped)
{
    for (int shape = 0; shape < 4; ++shape)
        for (double t = 0.0; t <= 1.0; t += 1.0 / 47.0)
            EXPECT_EQ(display::filterCurve(t, 10.0, 0.5, shape), display::filterCurve(t, 20.0, 0.5, shape)) << shape;

    // Far above a low cutoff a low pass is below -30 dB: the bottom row.
    EXPECT_EQ(display::filterCurve(1.0, 40.0, 0.0, display::steepLowPass), 0.0);
    EXPECT_EQ(display::plotRow(display::filterCurve(1.0, 40.0, 0.0, display::lowPass), kY, kH), kY + kH - 1);
    // Full resonance peaks near +10 dB at the cutoff: the top row.
    const double atCutoff = std::log(1000.0 / 20.0) / std::log(1000.0); // t of 1 kHz
    EXPECT_EQ(display::filterCurve(atCutoff, 1000.0, 1.0, display::lowPass), 1.0);
    EXPECT_EQ(display::plotRow(1.0, kY, kH), kY);
    // A high pass lets the top through at about 0 dB: 30/36 of the way up.
    EXPECT_NEAR(display::filterCurve(1.0, 200.0, 0.0, display::highPass), 30.0 / 36.0, 1e-3);
}

TEST(EnvelopeCurve, RisesDecaysToTheSustainHoldsItAndReleases)
{
    const double a = 0.01, d = 0.2, s = 0.4, r = 0.5;
    auto span = [](double seconds) { return std::log10(1.0 + 40.0 * seconds) + 0.15; };
    const double total = span(a) + span(d) + 0.5 + span(r);
    EXPECT_EQ(display::envelopeCurve(0.0, a, d, s, r), 0.0);
    EXPECT_NEAR(display::envelopeCurve(span(a) / total, a, d, s, r), 1.0, 1e-9);
    EXPECT_EQ(display::envelopeCurve((span(a) + span(d) + 0.25) / total, a, d, s, r), s);
    EXPECT_NEAR(display::envelopeCurve(1.0, a, d, s, r), s * std::exp(-4.0), 1e-9);
}

TEST(FmWave, AFoldOfAThousandthOrLessLeavesTheWaveUnfolded)
{
    auto wave = [](double fold)
    {
        display::FmWave fm(5, 0.45, fold, 0.3, 48);
        std::vector<double> out;
        for (int i = 0; i < 48; ++i)
            out.push_back(fm.next());
        return out;
    };
    EXPECT_EQ(wave(0.001), wave(0.0));
    EXPECT_NE(wave(0.002), wave(0.0));
    EXPECT_EQ(wave(0.0).front(), 0.0); // the cycle starts at phase 0, on the centre row
    // The ratio is a choice: any index beyond the table takes its last ratio.
    display::FmWave last(15, 0.45, 0.0, 0.3, 48), beyond(99, 0.45, 0.0, 0.3, 48);
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(last.next(), beyond.next());
}

TEST_F(PictureTest, EchoBarsFollowTheFeedbackAndTheTime)
{
    rig.setValue(param::echFb, 0.0f);
    const auto single = picture(param::echDiv);
    for (int x = 0; x < OledCanvas::width; ++x)
    {
        const std::vector<int> rows = litRows(single, x);
        if (x == 80 || x == 81)
            EXPECT_EQ(rows, (std::vector<int> { 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25 })) << x;
        else
            EXPECT_TRUE(rows.empty()) << x;
    }

    rig.setValue(param::echFb, 1.0f);
    rig.setValue(param::echDiv, 6.0f); // 1/8D: 9 pixels apart
    const auto repeats = picture(param::echWow);
    std::vector<int> starts;
    for (int x = 0; x < OledCanvas::width; ++x)
        if (lit(repeats, x, 25) && ! lit(repeats, x - 1, 25))
            starts.push_back(x);
    EXPECT_EQ(starts, (std::vector<int> { 80, 89, 98, 107, 116, 125 }));
}

TEST_F(PictureTest, AShortDuckReleaseIsBackOnTheTopRowBeforeTheSecondKick)
{
    rig.setValue(param::duckDepth, 0.8f);
    rig.setValue(param::duckRelease, 0.3f);
    const auto shortRelease = picture(param::duckDepth);
    // Column 22 is 0.47 of the first half's time: 0.44 s after the kick.
    EXPECT_EQ(litRows(shortRelease, kX + 22), std::vector<int> { kY });
    EXPECT_TRUE(lit(shortRelease, kX, kY + kH - 1 - 3)); // the kick pulls the gain down to 0.2

    rig.setValue(param::duckRelease, 1.0f);
    EXPECT_FALSE(lit(picture(param::duckDepth), kX + 22, kY));
}

TEST_F(PictureTest, EveryParameterOfAGroupDrawsTheGroupsPicture)
{
    // The groups, first to last parameter.
    const std::vector<std::pair<int, int>> groups = {
        { 120, 127 }, { 128, 132 }, { 174, 180 }, { 189, 192 }, { 193, 196 }, { 197, 201 },
        { 205, 207 }, { 208, 210 }, { 214, 215 }, { 225, 229 }, { 235, 238 },
    };
    std::vector<bool> pictured((size_t) kNumParams, false);
    for (const auto& [first, last] : groups)
    {
        const auto own = picture(first);
        EXPECT_FALSE(blank(own)) << first;
        for (int p = first; p <= last; ++p)
        {
            pictured[(size_t) p] = true;
            EXPECT_EQ(picture(p), own) << p;
        }
    }
    for (int p = 0; p < kNumParams; ++p)
    {
        EXPECT_EQ(display::hasPicture(p), pictured[(size_t) p]) << p;
        if (! pictured[(size_t) p])
        {
            EXPECT_TRUE(blank(picture(p))) << p;
        }
    }
    EXPECT_FALSE(display::hasPicture(-1));
    EXPECT_FALSE(display::hasPicture(kNumParams));
}

TEST_F(PictureTest, APageParameterWithoutAPictureKeepsTheWholeWidthForItsValue)
{
    // The widest text any value can have (out of range, 118 pixels) stays whole
    // in the large font on a clap page, while beside the kick's picture a
    // shorter one is cut at 76 pixels.
    auto rightmostValuePixel = [](const OledCanvas& canvas)
    {
        int right = -1;
        for (int x = 0; x < OledCanvas::width; ++x)
            for (int y = 11; y <= 24; ++y)
                if (canvas.pixel(x, y))
                    right = std::max(right, x);
        return right;
    };
    rig.showSection(kTrackClap, 0);
    rig.setValue(param::clapTone, -1.0e20f);
    EXPECT_EQ(rig.surface->potValueText(4, true), "-100000000376832%");
    EXPECT_EQ(rightmostValuePixel(*rig.draw(4)), 117);

    rig.setValue(param::clapTone, 0.5f);
    const auto plain = rig.draw(4);
    for (int x = kX; x < OledCanvas::width; ++x)
        for (int y = kY; y < kY + kH; ++y)
            EXPECT_FALSE(plain->pixel(x, y)) << x << " " << y;
}

TEST(PlotCurve, NeedsTwoColumns)
{
    OledCanvas canvas(32);
    display::plotCurve(canvas, 10, 10, 1, 10, [](double) { return 0.5; });
    display::plotCurve(canvas, 10, 10, 0, 10, [](double) { return 0.5; });
    EXPECT_TRUE(std::all_of(canvas.buffer.begin(), canvas.buffer.end(), [](uint8_t b) { return b == 0; }));
    display::plotCurve(canvas, 10, 10, 2, 10, [](double t) { return t; });
    EXPECT_TRUE(canvas.pixel(10, 19));
    EXPECT_TRUE(canvas.pixel(11, 10));
}
} // namespace
} // namespace kv::test
