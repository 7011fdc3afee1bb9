// The plug-in's editor opened in a host's window, in every format: the LV2
// editor is the plug-in's own X11 window embedded into the host's, so this
// runs on a display (window/WindowTestMain.cpp, under Xvfb).

#include "host/HostedPlugin.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace kv::host
{
namespace
{
class HostEditor : public ::testing::TestWithParam<Format>
{
protected:
    test::TempHome home;
};

// The panel (1480 x 920 at scale 1) fitted to the 1440 x 900 display of the
// window tests, at scale 0.88. A VST3 host's view size may round down a pixel.
void expectFittedPanel(const juce::Component& editor, const char* when)
{
    EXPECT_NEAR(editor.getWidth(), 1303, 1) << when;
    EXPECT_EQ(editor.getHeight(), 810) << when;
}

// The host's window shows the program's own editor, fitted to the screen,
// not a list of parameters; and closes again.
TEST_P(HostEditor, OpensTheProgramsOwnEditorInTheHostsWindow)
{
    Plugin plugin(GetParam());
    ASSERT_TRUE(plugin.loaded());
    ASSERT_TRUE(plugin.instance->hasEditor());
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(plugin.instance->createEditor());
        ASSERT_NE(editor, nullptr);
        expectFittedPanel(*editor, "created");

        // As hosts show it (JUCE's own plug-in host among them): the content
        // of a window of its own.
        juce::DocumentWindow window("Korvane", juce::Colours::black, 0);
        window.setUsingNativeTitleBar(true);
        window.setContentNonOwned(editor.get(), true);
        window.setTopLeftPosition(0, 0);
        window.setVisible(true);
        for (int wait = 0; wait < 100 && ! editor->isShowing(); ++wait)
            pump(20);
        EXPECT_TRUE(editor->isShowing());
        // Long enough for the plug-in to draw into it.
        pump(500);
        expectFittedPanel(*editor, "shown");
        window.clearContentComponent();
    }
    pump(50);
}

INSTANTIATE_TEST_SUITE_P(Formats, HostEditor, ::testing::ValuesIn(formats()), testName);
} // namespace
} // namespace kv::host
