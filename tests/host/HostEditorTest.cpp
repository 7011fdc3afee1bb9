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

// The host's window shows the program's own editor, the panel at scale 1
// (the settings hold no other), not a list of parameters; and closes again.
TEST_P(HostEditor, OpensTheProgramsOwnEditorInTheHostsWindow)
{
    Plugin plugin(GetParam());
    ASSERT_TRUE(plugin.loaded());
    ASSERT_TRUE(plugin.instance->hasEditor());
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(plugin.instance->createEditor());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->getWidth(), 1480);
        EXPECT_EQ(editor->getHeight(), 920);

        editor->setTopLeftPosition(0, 0);
        editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        editor->setVisible(true);
        for (int wait = 0; wait < 100 && ! editor->isShowing(); ++wait)
            pump(20);
        EXPECT_TRUE(editor->isShowing());
        // Long enough for the plug-in to draw into it.
        pump(500);
        EXPECT_EQ(editor->getWidth(), 1480) << "the plug-in asked for another size";
        EXPECT_EQ(editor->getHeight(), 920);
    }
    pump(50);
}

INSTANTIATE_TEST_SUITE_P(Formats, HostEditor, ::testing::ValuesIn(formats()),
                         [](const ::testing::TestParamInfo<Format>& info) { return std::string(info.param.name); });
} // namespace
} // namespace kv::host
