#include "editor/widgets/EncoderFixture.h"
#include "support/GoldenImage.h"

#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

// The on-screen encoder: how drags and the wheel become detents. What the
// detents and pushes do is the surface's (see EncoderViewSurfaceTest.cpp).

namespace kv::test
{
namespace
{
class EncoderViewTest : public EncoderTest
{
protected:
    // Presses at (35, 40), drags to each vertical offset in turn and lets go.
    void drag(std::initializer_list<int> offsets)
    {
        const juce::Point<float> down { 35.0f, 40.0f };
        encoder->mouseDown(mouseEvent(*encoder, down, down));
        juce::Point<float> at = down;
        for (const int dy : offsets)
        {
            at = down + juce::Point<float>(0.0f, (float) dy);
            encoder->mouseDrag(mouseEvent(*encoder, at, down, juce::ModifierKeys::leftButtonModifier, true));
        }
        encoder->mouseUp(mouseEvent(*encoder, at, down, {}, offsets.size() > 0));
    }

    // Detents turned so far, read from the drawn angle.
    int detents() const { return (int) std::lround(encoder->angle / EncoderView::kRadiansPerDetent); }

    // The marker's angle, clockwise from straight up, from the red pixels' centroid.
    static float markerAngle(const juce::Image& picture)
    {
        double sx = 0.0, sy = 0.0, weight = 0.0;
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
            {
                const juce::Colour c = picture.getPixelAt(x, y);
                const double red = (double) c.getRed() - (double) c.getGreen();
                if (red > 40.0)
                {
                    sx += red * (x + 0.5);
                    sy += red * (y + 0.5);
                    weight += red;
                }
            }
        return (float) std::atan2(sx / weight - 35.0, 35.0 - sy / weight);
    }
};

TEST_F(EncoderViewTest, FourteenPixelsOfDragAreOneDetent)
{
    struct Case
    {
        std::initializer_list<int> offsets;
        int detents;
        bool moved;
    };
    const Case cases[] = {
        { { -13 }, 0, false },          // short of a detent: the release is a push
        { { -14 }, 1, true },           // one clockwise detent, no push
        { { 28 }, -2, true },           // two anticlockwise
        { { -7, -13, -14, -27 }, 1, true }, // in steps, the remainder carried
        { { -20, -10 }, 1, true },      // up one detent, back less than one
        { {}, 0, false },               // a press and release
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        encoder->angle = 0.0f;
        drag(cases[i].offsets);
        EXPECT_EQ(detents(), cases[i].detents) << "case " << i;
        EXPECT_EQ(encoder->moved, cases[i].moved) << "case " << i;
    }
}

TEST_F(EncoderViewTest, ASmoothScrollTurnsEightDetentsAUnitAndKeepsTheRest)
{
    encoder->mouseWheelMove(mouseEvent(*encoder, {}, {}), wheel(0.3f, true));
    EXPECT_EQ(detents(), 2);
    EXPECT_NEAR(encoder->wheelAccum, 0.4f, 1e-5f);

    // 0.4 kept, then -4.8: four anticlockwise, -0.4 kept.
    encoder->mouseWheelMove(mouseEvent(*encoder, {}, {}), wheel(-0.6f, true));
    EXPECT_EQ(detents(), -2);
    EXPECT_NEAR(encoder->wheelAccum, -0.4f, 1e-5f);
}

TEST_F(EncoderViewTest, EveryNotchOfAMouseWheelIsOneDetent)
{
#if JUCE_LINUX
    EXPECT_EQ(EncoderView::kNotchDelta, 50.0f / 256.0f); // what X11 delivers
#endif
    std::vector<int> turns;
    for (const float notch : { 1.0f, 1.0f, 1.0f, -1.0f, 1.0f })
    {
        const int before = detents();
        encoder->mouseWheelMove(mouseEvent(*encoder, {}, {}), wheel(notch * EncoderView::kNotchDelta));
        turns.push_back(detents() - before);
    }
    EXPECT_EQ(turns, (std::vector<int> { 1, 1, 1, -1, 1 }));
    EXPECT_NEAR(encoder->wheelAccum, 0.0f, 1e-4f);

    // A fast spin the system reports as three notches in one event.
    encoder->angle = 0.0f;
    encoder->mouseWheelMove(mouseEvent(*encoder, {}, {}), wheel(-3.0f * EncoderView::kNotchDelta));
    EXPECT_EQ(detents(), -3);
}

TEST_F(EncoderViewTest, TheMarkerTurnsAQuarterRadianADetent)
{
    EXPECT_NEAR(markerAngle(snapshot(*encoder)), 0.0f, 0.03f);
    drag({ -14 });
    EXPECT_NEAR(markerAngle(snapshot(*encoder)), 0.25f, 0.03f);
    drag({ 56 });
    EXPECT_NEAR(markerAngle(snapshot(*encoder)), -0.75f, 0.03f);
}

TEST_F(EncoderViewTest, APressClaimsTheController)
{
    auto other = std::make_unique<KorvaneProcessor>();
    other->surface->link->claim(*other->surface);
    drag({});
    const juce::ScopedLock sl(surface().link->clientsLock);
    EXPECT_EQ(surface().link->preferred, &surface());
    EXPECT_EQ(surface().link->active, &surface());
}

TEST_F(EncoderViewTest, Pictures)
{
    juce::Image picture(juce::Image::ARGB, 250, 80, true);
    juce::Graphics g(picture);
    g.fillAll(theme::bg);
    int x = 5;
    for (const float angle : { 0.0f, 1.0f, -2.5f })
    {
        encoder->angle = angle;
        g.drawImageAt(snapshot(*encoder), x, 5);
        x += 80;
    }
    EXPECT_TRUE(matchesGolden(picture, "editor/encoder"));
}
} // namespace
} // namespace kv::test
