/*
 * Shows a focus-keeping panel with one control of each kind in a real window, clicks each control
 * at its centre and checks that the focus never moved.
 */
#include "editor/widgets/EncoderView.h"
#include "editor/widgets/KnobView.h"
#include "editor/widgets/OledView.h"
#include "editor/widgets/PanelButton.h"
#include "window/WindowTest.h"

#include "processor/ProcessorFixture.h"

#include <memory>

namespace kv::test
{
namespace
{
// Stands for the editor: it keeps the keyboard focus for its shortcuts.
class Panel final : public juce::Component
{
public:
    Panel() { setWantsKeyboardFocus(true); }
    void paint(juce::Graphics& g) override { g.fillAll(theme::plate); }
};
} // namespace

// A click on an on-screen control leaves the keyboard focus with the editor.
TEST_F(WindowTest, AClickOnAControlLeavesTheFocusWithTheEditor)
{
    TempHome home;
    auto processor = std::make_unique<KorvaneProcessor>();
    {
        // The panel is declared before its controls, so it is destroyed after them. The block ends
        // before the processor is reset, as the controls were built on a reference to it.
        Panel panel;
        PanelButton button(*processor, "FILL", 21, {});
        OledView display(*processor, 14);
        EncoderView encoder(*processor);
        KnobView knob(*processor, 20, 54, true);
        button.setBounds(20, 20, 148, 42);
        display.setBounds(200, 20, 140, 44);
        encoder.setBounds(20, 100, 70, 70);
        knob.setBounds(200, 100, 124, 94);
        juce::Component* const controls[] = { &button, &display, &encoder, &knob };
        for (juce::Component* control : controls)
            panel.addAndMakeVisible(control);
        ASSERT_TRUE(show(panel));
        ASSERT_TRUE(panel.hasKeyboardFocus(false));

        for (juce::Component* control : controls)
        {
            click(*control, control->getLocalBounds().getCentre());
            // The width tells in a failure which control it was: 148, 140, 70 and 124 are all
            // different.
            EXPECT_TRUE(panel.hasKeyboardFocus(false)) << control->getWidth();
            // The argument `true` also counts a focused child of the control.
            EXPECT_FALSE(control->hasKeyboardFocus(true)) << control->getWidth();
        }
    }
    processor.reset();
    pump(20);
}
} // namespace kv::test
