/*
 * Drives panel buttons with made-up mouse events and reads the effect from the processor's shared
 * fill flag, the controller link and the overlay. The helpers call the mouse handlers directly, at
 * one point and with no drag, so no window is needed. The fixture's processor is one instance; a
 * test that needs a second makes its own.
 */
#include "editor/WidgetFixture.h"
#include "editor/widgets/PanelButton.h"

#include <memory>

// What a panel button's presses do on the surface: they go through
// unchanged, at the moment they happen.

namespace kv::test
{
namespace
{
constexpr int kFill = 21;
constexpr int kVary = 23;

class PanelButtonSurfaceTest : public WidgetTest
{
protected:
    static void press(PanelButton& button) { button.mouseDown(mouseEvent(button, { 30, 10 }, { 30, 10 })); }
    static void release(PanelButton& button) { button.mouseUp(mouseEvent(button, { 30, 10 }, { 30, 10 })); }

    juce::String overlay()
    {
        const juce::ScopedLock sl(surface().overlayLock);
        return surface().overlayTitle + " / " + surface().overlayText;
    }
};

TEST_F(PanelButtonSurfaceTest, APressAndItsReleaseReachThePressedInstanceOnly)
{
    auto other = std::make_unique<KorvaneProcessor>();
    PanelButton mine(*processor, "FILL", kFill, {});
    PanelButton theirs(*other, "FILL", kFill, {});
    // The fixture's instance claims first, so the press below has to win against an earlier claim.
    surface().link->claim(surface());

    press(theirs);
    {
        const juce::ScopedLock sl(other->surface->link->clientsLock);
        EXPECT_EQ(other->surface->link->preferred, other->surface.get());
        EXPECT_EQ(other->surface->link->active, other->surface.get());
    }
    EXPECT_TRUE(other->engine.shared.fill.load());
    EXPECT_FALSE(processor->engine.shared.fill.load());
    release(theirs);
    EXPECT_FALSE(other->engine.shared.fill.load());
}

TEST_F(PanelButtonSurfaceTest, AClickHandlerOrNoIdSendsNothing)
{
    int clicks = 0;
    PanelButton handled(*processor, "FILL", kFill, {});
    handled.onClick = [&clicks] { ++clicks; };
    PanelButton idle(*processor, "FILL", 0, {});

    for (PanelButton* button : { &handled, &idle })
    {
        press(*button);
        EXPECT_FALSE(processor->engine.shared.fill.load());
        release(*button);
    }
    EXPECT_EQ(clicks, 1);
    // Still zero: neither button put up an overlay.
    EXPECT_EQ(surface().overlayUntilMs.load(), 0.0);
}

TEST_F(PanelButtonSurfaceTest, VaryHeldLongGivesTheBigStep)
{
    PanelButton vary(*processor, "VARY", kVary, {});
    surface().manualTimeMs = 10000.0;
    press(vary);
    // The surface's clock is set by hand, so this is a hold of 10700 - 10000 = 700 ms without any
    // waiting.
    surface().manualTimeMs = 10700.0;
    release(vary);
    EXPECT_EQ(overlay(), "VARY / KICK SOUND, A BIG STEP");
    pump(20);
}

TEST_F(PanelButtonSurfaceTest, AButtonGoneWhileHeldLetsGo)
{
    auto fill = std::make_unique<PanelButton>(*processor, "FILL", kFill, std::function<bool()> {});
    press(*fill);
    ASSERT_TRUE(processor->engine.shared.fill.load());
    // No release has come yet. Destroying the button must clear the flag its press set, or the
    // fill would stay on.
    fill.reset();
    EXPECT_FALSE(processor->engine.shared.fill.load());
}
} // namespace
} // namespace kv::test
