#include "editor/PanelButton.h"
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
        Panel panel;
        PanelButton button(*processor, "FILL", 21, {});
        button.setBounds(20, 20, 148, 42);
        panel.addAndMakeVisible(button);
        ASSERT_TRUE(show(panel));
        ASSERT_TRUE(panel.hasKeyboardFocus(false));

        click(button, { 40, 20 });
        EXPECT_TRUE(panel.hasKeyboardFocus(false));
        EXPECT_FALSE(button.hasKeyboardFocus(true));
    }
    processor.reset();
    pump(20);
}
} // namespace kv::test
