#include "editor/widgets/EncoderFixture.h"

#include "model/Params.h"

#include <memory>

// What the on-screen encoder's detents and pushes do on the surface: on the
// tempo screen a detent is one BPM and a push goes back to the menu, so both
// show in one place.

namespace kv::test
{
namespace
{
class EncoderViewSurfaceTest : public EncoderTest
{
protected:
    void onTheTempoScreenAt(float bpm)
    {
        processor->setValue(param::grvTempo, bpm, false);
        surface().mode = Surface::Mode::Tempo;
    }
    float tempo() const { return processor->rawValues[param::grvTempo]->load(); }

    void dragAndRelease(int dy)
    {
        const juce::Point<float> down { 35.0f, 40.0f };
        const juce::Point<float> to = down + juce::Point<float>(0.0f, (float) dy);
        encoder->mouseDown(mouseEvent(*encoder, down, down));
        encoder->mouseDrag(mouseEvent(*encoder, to, down, juce::ModifierKeys::leftButtonModifier, true));
        encoder->mouseUp(mouseEvent(*encoder, to, down, {}, true));
    }
};

TEST_F(EncoderViewSurfaceTest, DragsTurnAndAReleaseWithoutATurnPushes)
{
    struct Case
    {
        int dy;
        float tempo;
        Surface::Mode mode;
    };
    const Case cases[] = {
        { -13, 120.0f, Surface::Mode::Menu },  // a push
        { -14, 121.0f, Surface::Mode::Tempo }, // one clockwise detent, no push
        { 28, 118.0f, Surface::Mode::Tempo },  // two anticlockwise
    };
    for (const Case& c : cases)
    {
        onTheTempoScreenAt(120.0f);
        dragAndRelease(c.dy);
        EXPECT_EQ(tempo(), c.tempo) << c.dy;
        EXPECT_EQ(surface().mode.load(), c.mode) << c.dy;
    }
}

TEST_F(EncoderViewSurfaceTest, OneWheelNotchMovesTheMenuCursorOneEntry)
{
    surface().mode = Surface::Mode::Menu;
    surface().menuCursor = 0;
    const auto notches = [&](int count, float direction) {
        for (int i = 0; i < count; ++i)
            encoder->mouseWheelMove(mouseEvent(*encoder, {}, {}), wheel(direction * EncoderView::kNotchDelta));
    };
    notches(1, 1.0f); // up: clockwise, the next entry
    EXPECT_EQ(surface().menuCursor.load(), 1);
    notches(10, 1.0f);
    EXPECT_EQ(surface().menuCursor.load(), 11);
    notches(10, -1.0f);
    EXPECT_EQ(surface().menuCursor.load(), 1);
    EXPECT_EQ(surface().mode.load(), Surface::Mode::Menu);
}

TEST_F(EncoderViewSurfaceTest, ASmoothScrollTurnsByItsDetents)
{
    onTheTempoScreenAt(120.0f);
    encoder->mouseWheelMove(mouseEvent(*encoder, {}, {}), wheel(0.3f, true));
    EXPECT_EQ(tempo(), 122.0f);
    encoder->mouseWheelMove(mouseEvent(*encoder, {}, {}), wheel(0.2f, true));
    EXPECT_EQ(tempo(), 124.0f); // 0.4 kept, then 1.6: two more
    EXPECT_EQ(surface().mode.load(), Surface::Mode::Tempo);
}
} // namespace
} // namespace kv::test
