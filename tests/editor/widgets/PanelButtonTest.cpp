/*
 * Checks how a panel button looks and when it repaints, by painting it into an image and by
 * reading its lit and pressed fields. The light follows the rule given to the constructor, and
 * refresh() is what asks that rule, so the tests call it before they look at the light. Expected
 * colours of translucent parts are computed by laying the same layers over the body. The last test
 * compares a strip of looks with a stored picture.
 */
#include "editor/WidgetFixture.h"
#include "editor/widgets/PanelButton.h"
#include "support/GoldenImage.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace kv::test
{
namespace
{
class PanelButtonTest : public WidgetTest
{
protected:
    // The rule captures `on` by value, so it stays valid after this call returns. The refresh
    // brings the light up to date before the first snapshot.
    std::unique_ptr<PanelButton> makeButton(const juce::String& label, int id, bool on, int w = 108, int h = 34)
    {
        auto button = std::make_unique<PanelButton>(*processor, label, id, [on] { return on; });
        button->setSize(w, h);
        button->refresh();
        return button;
    }

    static bool near(juce::Colour got, juce::Colour want, int tolerance)
    {
        // Alpha must match exactly; only the colour channels get the tolerance. The byte channels
        // are promoted to int before the subtraction, so a negative difference reaches std::abs
        // intact.
        return got.getAlpha() == want.getAlpha() && std::abs(got.getRed() - want.getRed()) <= tolerance
               && std::abs(got.getGreen() - want.getGreen()) <= tolerance
               && std::abs(got.getBlue() - want.getBlue()) <= tolerance;
    }

    // Whether any pixel inside the caption's area is as light as the text
    // (grey-white, where the light and the outline are coloured or dark).
    static bool captionHasInk(const juce::Image& image)
    {
        // Column 23 lies to the right of the light and its glow, whose last column is 17, and the
        // margins leave out the outline.
        for (int y = 3; y < image.getHeight() - 3; ++y)
            for (int x = 23; x < image.getWidth() - 4; ++x)
            {
                const juce::Colour c = image.getPixelAt(x, y);
                // The darkest channel decides, so a strong red alone does not count as ink, nor
                // does the outline's grey (0x34).
                if (std::min({ c.getRed(), c.getGreen(), c.getBlue() }) > 0x99)
                    return true;
            }
        return false;
    }

    static bool controllerIsWith(Surface& s)
    {
        // Both fields are read under one lock, so they belong to the same moment. Being preferred
        // is not enough: the surface must be the active one too.
        const juce::ScopedLock sl(s.link->clientsLock);
        return s.link->preferred == &s && s.link->active == &s;
    }
};

const juce::Colour kOutline { 0xff343434u };
const juce::Colour kLightOff { 0xff2e2e2eu };
// The body's shade under the outline's top edge, the base for the translucent outline of a lit
// button.
const juce::Colour kBodyTop { 0xff252525u };

TEST_F(PanelButtonTest, TheLightTheOutlineAndTheCaptionShowTheState)
{
    // 108 x 34: the light's 6 x 6 square at (9, 14), its glow 12 x 12 at (6, 11).
    auto off = makeButton("FILL", 21, false);
    auto on = makeButton("FILL", 21, true);
    const juce::Image dark = snapshot(*off);
    const juce::Image lit = snapshot(*on);

    // The light's first pixel, its last (9 + 5, 14 + 5) and one in the middle.
    for (const auto& [x, y] : { std::pair { 9, 14 }, std::pair { 14, 19 }, std::pair { 11, 16 } })
    {
        EXPECT_EQ(dark.getPixelAt(x, y), kLightOff) << x << ", " << y;
        EXPECT_EQ(lit.getPixelAt(x, y), theme::red) << x << ", " << y;
    }
    // Beside the light: the glow over the body, the body alone when dark.
    const juce::Colour body = dark.getPixelAt(7, 12);
    // Row 24 lies just below the glow, which ends at row 22. The tolerance of 8 leaves room for
    // the body's shade to differ between the two rows.
    EXPECT_TRUE(near(body, dark.getPixelAt(7, 24), 8)) << body.toDisplayString(true);
    // First the tint over the whole lit body (0x14, about 8%), then the glow (0x59, about 35%).
    // The order matters, as each layer covers part of what is beneath it.
    const juce::Colour glow = body.overlaidWith(theme::red.withAlpha((juce::uint8) 0x14))
                                  .overlaidWith(theme::red.withAlpha((juce::uint8) 0x59));
    EXPECT_TRUE(near(lit.getPixelAt(7, 12), glow, 2)) << lit.getPixelAt(7, 12).toDisplayString(true);
    // Outside the glow the lit body is only tinted.
    EXPECT_TRUE(near(lit.getPixelAt(20, 12), body.overlaidWith(theme::red.withAlpha((juce::uint8) 0x14)), 2));

    // The outline's top edge, away from the corners.
    EXPECT_TRUE(near(dark.getPixelAt(54, 1), kOutline, 1)) << dark.getPixelAt(54, 1).toDisplayString(true);
    // Here the tint comes last: the outline (0xd9, about 85%) goes over the body and the tint over
    // both.
    const juce::Colour edge = kBodyTop.overlaidWith(theme::red.withAlpha((juce::uint8) 0xd9))
                                  .overlaidWith(theme::red.withAlpha((juce::uint8) 0x14));
    EXPECT_TRUE(near(lit.getPixelAt(54, 1), edge, 3)) << lit.getPixelAt(54, 1).toDisplayString(true);

    EXPECT_TRUE(captionHasInk(dark));
    EXPECT_TRUE(captionHasInk(lit));
    // A lit button without a caption shows that the light, the glow and the outline are not taken
    // for ink, so the two checks above really find text.
    auto blank = makeButton("", 21, true);
    EXPECT_FALSE(captionHasInk(snapshot(*blank)));
}

TEST_F(PanelButtonTest, ALightTakesItsAccent)
{
    auto strobe = makeButton("STROBE", 22, true, 148, 42);
    // Set after makeButton() has refreshed the button: the snapshot must pick up the accent
    // without another refresh.
    strobe->accent = theme::white;
    // 148 x 42: the light at (9, 18).
    EXPECT_EQ(snapshot(*strobe).getPixelAt(11, 20), theme::white);
}

TEST_F(PanelButtonTest, TheLightFollowsItsRuleAndRepaintsOnlyOnAChange)
{
    bool on = false;
    PanelButton button(*processor, "SOLO", 15, [&on] { return on; });
    // The rule says off and the button starts unlit, so even the first refresh reports no change.
    EXPECT_FALSE(button.refresh());
    on = true;
    EXPECT_TRUE(button.refresh());
    EXPECT_TRUE(button.lit);
    EXPECT_FALSE(button.refresh());
    on = false;
    EXPECT_TRUE(button.refresh());
    EXPECT_FALSE(button.lit);

    // With an empty rule refresh() must not call it; the light stays off.
    PanelButton ruleless(*processor, "PAGE", 13, {});
    EXPECT_FALSE(ruleless.refresh());
    EXPECT_FALSE(ruleless.lit);
}

TEST_F(PanelButtonTest, APressTakesTheControllerForItsOwnInstance)
{
    auto other = std::make_unique<KorvaneProcessor>();
    PanelButton mine(*processor, "FILL", 21, {});
    PanelButton theirs(*other, "FILL", 21, {});

    theirs.mouseDown(mouseEvent(theirs, { 30, 10 }, { 30, 10 }));
    EXPECT_TRUE(theirs.pressed);
    EXPECT_TRUE(controllerIsWith(*other->surface));
    theirs.mouseUp(mouseEvent(theirs, { 30, 10 }, { 30, 10 }));
    EXPECT_FALSE(theirs.pressed);

    mine.mouseDown(mouseEvent(mine, { 30, 10 }, { 30, 10 }));
    EXPECT_TRUE(controllerIsWith(surface()));
    mine.mouseUp(mouseEvent(mine, { 30, 10 }, { 30, 10 }));
    // The release does not hand the controller back.
    EXPECT_TRUE(controllerIsWith(surface()));
}

TEST_F(PanelButtonTest, AClickHandlerTakesThePressAndStillClaims)
{
    auto other = std::make_unique<KorvaneProcessor>();
    int clicks = 0;
    PanelButton octave(*processor, "OCT +", 0, {});
    octave.onClick = [&clicks] { ++clicks; };
    other->surface->link->claim(*other->surface);

    octave.mouseDown(mouseEvent(octave, { 5, 5 }, { 5, 5 }));
    // The handler runs on the press, before any release; the count after the release shows that it
    // does not run twice.
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(controllerIsWith(surface()));
    octave.mouseUp(mouseEvent(octave, { 5, 5 }, { 5, 5 }));
    EXPECT_EQ(clicks, 1);
}

TEST_F(PanelButtonTest, Pictures)
{
    // Every look a panel button has, side by side.
    struct Look
    {
        const char* label;
        const char* subLabel;
        bool lit;
        bool pressed;
        juce::Colour accent;
        int w, h;
    };
    const Look looks[] = {
        { "MENU", "", false, false, theme::red, 82, 34 },
        { "1  KICK", "", true, false, theme::red, 102, 34 },
        { "PLAY", "start, stop", false, false, theme::red, 148, 42 },
        { "PLAY", "start, stop", true, false, theme::red, 148, 42 },
        { "FILL", "while held", true, true, theme::red, 148, 42 },
        { "STROBE", "while held", true, false, theme::white, 148, 42 },
        { "UNDO", "hold to redo", false, true, theme::red, 148, 42 },
        { "ON / OFF", "", false, false, theme::red, 172, 30 },
        { "SEQUENCER PAGES", "a caption too long for it", false, false, theme::red, 84, 34 },
        { "X", "", true, false, theme::red, 6, 6 },
    };
    // The widths add up to 1186 and the nine gaps to 54, so from x = 4 the last button ends at
    // 1244, inside the 1256 columns. The tallest, 42 rows from y = 4, ends at 46 of 50.
    juce::Image strip(juce::Image::ARGB, 1256, 50, true);
    {
        juce::Graphics g(strip);
        g.fillAll(theme::bg);
        int x = 4;
        for (const Look& look : looks)
        {
            // The looks use id 0 and set `pressed` directly, so no mouse event is involved. The
            // light can't be set that way here: it goes through the rule and the refresh below.
            PanelButton button(*processor, look.label, 0, [lit = look.lit] { return lit; });
            button.setSubLabel(look.subLabel);
            button.accent = look.accent;
            button.pressed = look.pressed;
            button.setSize(look.w, look.h);
            button.refresh();
            g.drawImageAt(snapshot(button), x, 4);
            x += look.w + 6;
        }
    }
    EXPECT_TRUE(matchesGolden(strip, "editor/panel-buttons"));
}
} // namespace
} // namespace kv::test
