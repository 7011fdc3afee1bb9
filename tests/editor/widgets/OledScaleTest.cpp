// The displays at the sizes a window gives them: below one screen pixel per
// display pixel every lit pixel must still leave ink (a stretch that picks
// one pixel in N drops whole rows and columns: "3/16" read "3/15"), and from
// one screen pixel per display pixel up the pixels stay crisp, one display
// pixel to a whole block of screen pixels. What keeps the characters apart
// below one screen pixel a pixel is OledReductionTest's.
#include "editor/ManualSurface.h"
#include "editor/WidgetFixture.h"
#include "editor/widgets/OledFrames.h"
#include "editor/widgets/OledView.h"
#include "support/GoldenImage.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kv::test
{
namespace
{
// The window scales to check: the smallest the standalone opens at on a
// laptop, the fitted scales of 1280 x 800 and 1440 x 900 screens, and one
// above 1.
constexpr float kScales[] = { 0.75f, 0.77f, 0.88f, 1.25f };
// The pages of the pattern and set displays (cell scale 1), a pot display and
// the main display (cell scale 1.25).
constexpr int kDisplays[] = { 13, 14, 1, 15 };

float luminance(juce::Colour c)
{
    return 0.2126f * (float) c.getRed() + 0.7152f * (float) c.getGreen() + 0.0722f * (float) c.getBlue();
}

// The brightest screen pixel over display pixel (x, y)'s area, as a share of
// the lit colour's brightness. Below one screen pixel per display pixel, the
// screen pixel the view's reduction sent it to, which may lie a few pixels
// from its area.
float inkOf(const juce::Image& picture, const OledView& view, float scale, int x, int y)
{
    const float pitch = view.getCellScale() * scale;
    if (pitch < 1.0f)
    {
        const int first = (int) std::floor(6.0f * scale);
        const OledReduction::Place p = view.getReduction().screenPixelOf(x, y);
        return luminance(picture.getPixelAt(first + p.u, first + p.v)) / luminance(theme::oled);
    }
    const float left = 6.0f * scale + (float) x * pitch;
    const float top = 6.0f * scale + (float) y * pitch;
    float best = 0.0f;
    for (int py = (int) std::floor(top); py < (int) std::ceil(top + pitch); ++py)
        for (int px = (int) std::floor(left); px < (int) std::ceil(left + pitch); ++px)
            best = std::max(best, luminance(picture.getPixelAt(px, py)));
    return best / luminance(theme::oled);
}

// The view painted as a window at `scale` paints it: one scale for both
// axes. (A component snapshot rounds its picture's size and so stretches
// the two axes apart a little, which no window does.)
juce::Image paintedAt(juce::Component& view, float scale)
{
    juce::Image picture(juce::Image::ARGB, (int) std::ceil((float) view.getWidth() * scale),
                        (int) std::ceil((float) view.getHeight() * scale), true);
    juce::Graphics g(picture);
    g.addTransform(juce::AffineTransform::scale(scale));
    view.paintEntireComponent(g, true);
    return picture;
}

class OledScaleTest : public WidgetTest
{
protected:
    // The pages as the controller draws them: pattern 3 of 16 stopped, the
    // first set at its tempo, the bass section's first page.
    void drawPages()
    {
        Surface& s = manualSurface();
        processor->engine.shared.currentPattern = 2;
        s.selectSection(5);
        s.frameCycle();
    }

    void SetUp() override
    {
        WidgetTest::SetUp();
        manual = std::make_unique<ManualSurface>(*processor);
    }

    void TearDown() override
    {
        manual.reset();
        WidgetTest::TearDown();
    }

    Surface& manualSurface() { return manual->surface(); }

    std::unique_ptr<ManualSurface> manual;
};

TEST_F(OledScaleTest, EveryLitPixelLeavesInkAtEveryWindowScale)
{
    drawPages();
    for (const int display : kDisplays)
    {
        const Frame frame = copyMirror(manualSurface(), display);
        OledView view(*processor, display);
        view.setBounds(boundsFor(display));
        for (const float scale : kScales)
        {
            const juce::Image picture = paintedAt(view, scale);
            int lit = 0;
            int faint = 0;
            float faintest = 1.0f;
            for (int y = 0; y < view.getRows(); ++y)
                for (int x = 0; x < OledView::kColumns; ++x)
                    if (bitSet(frame, x, y))
                    {
                        ++lit;
                        const float ink = inkOf(picture, view, scale, x, y);
                        faintest = std::min(faintest, ink);
                        if (ink < 0.4f)
                            ++faint;
                    }
            ASSERT_GT(lit, 40) << "display " << display << " shows too little to judge";
            EXPECT_EQ(faint, 0) << "display " << display << " at " << scale << ": the faintest pixel has "
                                << faintest << " of the lit brightness";
        }
    }
}

TEST_F(OledScaleTest, FromOneScreenPixelADisplayPixelUpThePixelsAreSolidBlocks)
{
    // Nearest neighbour: every screen pixel wholly inside a display pixel's
    // area is that pixel's own, lit or dark, with nothing mixed in from its
    // neighbours (the glow aside, which lights the dark ones a little).
    drawPages();
    for (const int display : kDisplays)
    {
        const Frame frame = copyMirror(manualSurface(), display);
        OledView view(*processor, display);
        view.setBounds(boundsFor(display));
        for (const float scale : { 1.0f / view.getCellScale(), 1.0f, 1.25f })
        {
            const juce::Image picture = paintedAt(view, scale);
            const float pitch = view.getCellScale() * scale;
            int wrong = 0;
            for (int y = 0; y < view.getRows(); ++y)
                for (int x = 0; x < OledView::kColumns; ++x)
                {
                    const float left = 6.0f * scale + (float) x * pitch;
                    const float top = 6.0f * scale + (float) y * pitch;
                    const bool lit = bitSet(frame, x, y);
                    // Screen pixels are sampled at their corners; one whose corner
                    // falls exactly on the pixel's edge may show either side.
                    for (int py = (int) std::ceil(top + 0.01f); py + 1 <= (int) std::floor(top + pitch); ++py)
                        for (int px = (int) std::ceil(left + 0.01f); px + 1 <= (int) std::floor(left + pitch); ++px)
                            if ((luminance(picture.getPixelAt(px, py)) > 180.0f) != lit)
                                ++wrong;
                }
            EXPECT_EQ(wrong, 0) << "display " << display << " at " << scale;
        }
    }
}

TEST_F(OledScaleTest, Pictures)
{
    // Regenerate with KORVANE_UPDATE_GOLDENS=1 (tests/support/GoldenImage.h)
    // and look at them: every text must read as the controller draws it.
    drawPages();
    for (const int display : kDisplays)
    {
        OledView view(*processor, display);
        view.setBounds(boundsFor(display));
        for (const float scale : kScales)
        {
            const juce::String name = "editor/oled-" + juce::String(display) + "-at-"
                                      + juce::String(juce::roundToInt(scale * 100.0f));
            EXPECT_TRUE(matchesGolden(paintedAt(view, scale), name));
        }
    }
}
} // namespace
} // namespace kv::test
