#include "editor/ManualSurface.h"
#include "editor/WidgetFixture.h"
#include "editor/widgets/OledFrames.h"
#include "editor/widgets/OledView.h"
#include "support/GoldenImage.h"

#include <array>
#include <cmath>
#include <cstring>

namespace kv::test
{
namespace
{
// Each display pixel's cell, lit or dark, read at the cell's centre. The glow
// spills a third of the light onto the neighbours and the sheen lightens the
// upper half, so a lit cell is told by a threshold, not by an exact colour.
// The renderer samples a stretched image at each pixel's top-left corner: the
// pixels that show a cell are those whose corners lie inside it, and the one
// read is the middle of them. Returns the number of cells that do not show
// their bit.
int cellsThatDisagree(const juce::Image& picture, const Frame& frame, int rows)
{
    const auto middle = [](int cell, float pitch) {
        const int first = (int) std::ceil((float) cell * pitch);
        const int last = (int) std::ceil((float) (cell + 1) * pitch) - 1;
        return 6 + (first + last) / 2;
    };
    const float cellW = (float) (picture.getWidth() - 12) / 128.0f;
    const float cellH = (float) (picture.getHeight() - 12) / (float) rows;
    int wrong = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < 128; ++x)
        {
            const int px = middle(x, cellW);
            const int py = middle(y, cellH);
            const bool lit = picture.getPixelAt(px, py).getGreen() > 150;
            if (lit != bitSet(frame, x, y))
                ++wrong;
        }
    return wrong;
}

// A frame with every kind of neighbourhood: lone pixels, runs, a checkerboard.
Frame randomFrame(int display, int seed)
{
    juce::Random random(seed);
    Frame frame {};
    const int bytes = display == 15 ? 1024 : 512;
    for (int i = 0; i < bytes; ++i)
        frame[(size_t) i] = (uint8_t) random.nextInt(256);
    for (int x = 0; x < 16; ++x)
        frame[(size_t) x] = (x % 2) == 0 ? 0x55 : 0xaa;
    return frame;
}

class OledViewTest : public WidgetTest
{
};

TEST_F(OledViewTest, ACellIsLitExactlyWhereItsBitIsSet)
{
    ManualSurface frames(*processor);
    for (const int display : { 0, 7, 13, 14, 15 })
    {
        const Frame frame = randomFrame(display, 100 + display);
        frames.publish(display, frame.data());
        OledView view(*processor, display);
        view.setBounds(boundsFor(display));
        EXPECT_EQ(view.getRows(), display == 15 ? 64 : 32);
        EXPECT_EQ(cellsThatDisagree(snapshot(view), frame, view.getRows()), 0) << "display " << display;
    }
}

TEST_F(OledViewTest, ItShowsWhatTheFrameThreadPublishes)
{
    // A still state: the frame thread publishes the same frames in every
    // cycle, at least every 90 ms.
    pump(200);
    for (const int display : { 1, 15 })
    {
        const Frame before = copyMirror(surface(), display);
        OledView view(*processor, display);
        view.setBounds(boundsFor(display));
        const juce::Image picture = snapshot(view);
        ASSERT_EQ(copyMirror(surface(), display), before) << "the state was not still";
        EXPECT_EQ(cellsThatDisagree(picture, before, view.getRows()), 0) << "display " << display;
    }
}

TEST_F(OledViewTest, ItRepaintsOnlyWhenItsFrameChanged)
{
    ManualSurface frames(*processor);
    Frame frame = randomFrame(3, 7);
    frames.publish(3, frame.data());
    OledView view(*processor, 3);
    EXPECT_FALSE(view.refresh());

    frame[511] ^= 0x80; // the last pixel of a pot display
    frames.publish(3, frame.data());
    EXPECT_TRUE(view.refresh());
    EXPECT_FALSE(view.refresh());

    // Past a pot display's 512 bytes nothing belongs to it.
    Frame longer = frame;
    longer[600] ^= 0xff;
    {
        const juce::SpinLock::ScopedLockType sl(frames.surface().mirrorLock);
        std::memcpy(frames.surface().mirror[3], longer.data(), 1024);
    }
    EXPECT_FALSE(view.refresh());
}

TEST_F(OledViewTest, CellImagesFollowTheDisplaysScale)
{
    struct Case
    {
        int display, width, height;
    };
    for (const Case c : { Case { 0, 160, 40 }, Case { 12, 160, 40 }, Case { 13, 128, 32 }, Case { 14, 128, 32 },
                          Case { 15, 160, 80 }, Case { 99, 160, 80 }, Case { -3, 160, 40 } })
    {
        OledView view(*processor, c.display);
        EXPECT_EQ(view.getCellImage().getBounds(), juce::Rectangle<int>(0, 0, c.width, c.height)) << c.display;
        EXPECT_EQ(view.getPixelImage().getHeight(), c.height == 80 ? 64 : 32) << c.display;
    }
}

TEST_F(OledViewTest, AClickIsAReleaseWithoutADragAndTheWheelPassesItsDelta)
{
    OledView view(*processor, 14);
    view.setBounds(boundsFor(14));
    int clicks = 0;
    float delta = 0.0f;
    view.onClick = [&clicks] { ++clicks; };
    view.onWheel = [&delta](float d) { delta = d; };

    view.mouseUp(mouseEvent(view, { 20, 20 }, { 20, 20 }));
    EXPECT_EQ(clicks, 1);
    view.mouseUp(mouseEvent(view, { 60, 20 }, { 20, 20 }, juce::ModifierKeys::leftButtonModifier, true));
    EXPECT_EQ(clicks, 1);
    view.mouseWheelMove(mouseEvent(view, { 20, 20 }, { 20, 20 }), wheel(-50.0f / 256.0f));
    EXPECT_EQ(delta, -50.0f / 256.0f);

    OledView quiet(*processor, 2);
    quiet.mouseUp(mouseEvent(quiet, { 20, 20 }, { 20, 20 }));
    quiet.mouseWheelMove(mouseEvent(quiet, { 20, 20 }, { 20, 20 }), wheel(1.0f));
}

TEST_F(OledViewTest, Pictures)
{
    ManualSurface frames(*processor);
    juce::Image picture(juce::Image::ARGB, 344, 154, true);
    juce::Graphics g(picture);
    g.fillAll(theme::bg);
    const struct
    {
        int display, x, y;
    } placed[] = { { 1, 0, 0 }, { 13, 0, 58 }, { 15, 172, 0 }, { 4, 0, 102 } };
    for (const auto& p : placed)
    {
        const Frame frame = samplePage(p.display == 15 ? 64 : 32);
        if (p.display != 4) // display 4 stays dark
            frames.publish(p.display, frame.data());
        OledView view(*processor, p.display);
        view.setBounds(boundsFor(p.display));
        g.drawImageAt(snapshot(view), p.x, p.y);
    }
    EXPECT_TRUE(matchesGolden(picture, "editor/oled-views"));
}
} // namespace
} // namespace kv::test
