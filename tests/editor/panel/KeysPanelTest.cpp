/*
 * Checks the strip with the on-screen keyboard and its two octave buttons. The fixture builds the
 * panel on a processor at a fixed size; the tests press the buttons, resize the panel or read the
 * keyboard's settings. Notes held in the processor's keyboard state are what the picture test
 * shows as pressed keys, so the panel and the processor share that state.
 */
#include "editor/WidgetFixture.h"
#include "editor/panel/KeysPanel.h"
#include "support/GoldenImage.h"

namespace kv::test
{
namespace
{
class KeysPanelTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        panel = std::make_unique<KeysPanel>(*processor);
        panel->setLookAndFeel(&lookAndFeel);
        panel->setBounds(12, 806, 1456, 104);
    }
    void TearDown() override
    {
        // The panel was built on the processor, so it goes before the base class tears down.
        panel.reset();
        WidgetTest::TearDown();
    }

    // A press on a panel button, as the mouse gives it.
    static void press(PanelButton& button)
    {
        button.mouseDown(mouseEvent(button, { 5, 5 }, { 5, 5 }));
        // Empty modifiers mean that no mouse button is held any more, as on a real release.
        button.mouseUp(mouseEvent(button, { 5, 5 }, { 5, 5 }, juce::ModifierKeys()));
    }

    std::unique_ptr<KeysPanel> panel;
};
} // namespace

TEST_F(KeysPanelTest, TheOctaveButtonsMoveTheKeysBetweenC1AndC4)
{
    EXPECT_EQ(panel->keyboard.getLowestVisibleKey(), 36);
    struct Step
    {
        bool up;
        int lowest;
    };
    // Each press moves by 12 notes and stops at 24 and 60, so the second press down and the last
    // press up change nothing.
    for (const Step step : { Step { false, 24 }, Step { false, 24 }, Step { true, 36 }, Step { true, 48 },
                             Step { true, 60 }, Step { true, 60 }, Step { false, 48 } })
    {
        press(step.up ? panel->octaveUp : panel->octaveDown);
        EXPECT_EQ(panel->lowestKey, step.lowest);
        EXPECT_EQ(panel->keyboard.getLowestVisibleKey(), step.lowest);
        EXPECT_EQ(panel->keyboard.getRangeStart(), step.lowest);
        // The range spans four octaves above the lowest key, both ends included: 36 to 84 is 49
        // keys, 29 of them white.
        EXPECT_EQ(panel->keyboard.getRangeEnd(), step.lowest + 48);
    }
    // The buttons light nothing and send nothing to the surface.
    EXPECT_EQ(panel->octaveDown.id, 0);
    EXPECT_FALSE(panel->octaveDown.refresh());
    EXPECT_FALSE(panel->octaveUp.lit);
    EXPECT_EQ(panel->octaveDown.label, "OCT -");
    EXPECT_EQ(panel->octaveUp.label, "OCT +");
}

TEST_F(KeysPanelTest, TwentyNineWhiteKeysFillTheWidthBesideTheButtons)
{
    EXPECT_EQ(panel->octaveDown.getBounds(), juce::Rectangle<int>(12, 11, 86, 38));
    EXPECT_EQ(panel->octaveUp.getBounds(), juce::Rectangle<int>(12, 55, 86, 38));
    // 1456 less 110 on the left and 12 on the right is 1334, and 1334 / 29 white keys gives
    // exactly 46 each.
    EXPECT_EQ(panel->keyboard.getBounds(), juce::Rectangle<int>(110, 8, 1334, 88));
    EXPECT_EQ(panel->keyboard.getKeyWidth(), 46.0f);
    EXPECT_EQ(panel->keyboard.getLowestVisibleKey(), 36);

    // Too narrow for keys: nothing has width, and the keys keep theirs.
    panel->setSize(20, 104);
    EXPECT_EQ(panel->octaveDown.getWidth(), 0);
    EXPECT_EQ(panel->octaveUp.getWidth(), 0);
    EXPECT_EQ(panel->keyboard.getWidth(), 0);
    EXPECT_EQ(panel->keyboard.getKeyWidth(), 46.0f);

    // 140 - 122 leaves 18 units for the 29 keys. The height is less than the margins take, so it
    // ends at 0 and not below.
    panel->setSize(140, 10);
    EXPECT_EQ(panel->octaveDown.getBounds(), juce::Rectangle<int>(12, 11, 86, 0));
    EXPECT_EQ(panel->keyboard.getBounds(), juce::Rectangle<int>(110, 8, 18, 0));
    EXPECT_EQ(panel->keyboard.getKeyWidth(), 18.0f / 29.0f);
}

// Typed keys belong to the editor's shortcuts: the keyboard never takes the focus.
TEST_F(KeysPanelTest, TheKeyboardPlaysOnChannelOneAndTakesNoFocus)
{
    const juce::MidiKeyboardComponent& keys = panel->keyboard;
    EXPECT_FALSE(keys.getWantsKeyboardFocus());
    EXPECT_EQ(keys.getMidiChannel(), 1);
    EXPECT_EQ(keys.getOctaveForMiddleC(), 4);
    EXPECT_EQ(keys.getOrientation(), juce::MidiKeyboardComponent::horizontalKeyboard);
}

TEST_F(KeysPanelTest, Keys)
{
    // One white key (40) and one black key (49), both inside the visible range, so the picture
    // covers both held looks.
    processor->keyboardState.noteOn(1, 40, 1.0f);
    processor->keyboardState.noteOn(1, 49, 1.0f);
    EXPECT_TRUE(matchesGolden(snapshot(*panel), "editor/keys-panel"));
}
} // namespace kv::test
