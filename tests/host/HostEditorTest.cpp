// The plug-in's editor opened in a host's window, in every format: the LV2
// editor is the plug-in's own X11 window embedded into the host's, so this
// runs on a display (window/WindowTestMain.cpp, under Xvfb).

#include "host/HostWindows.h"
#include "host/HostedPlugin.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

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

// One editor in a window of its own, as hosts show it.
struct EditorWindow
{
    explicit EditorWindow(juce::AudioPluginInstance& instance) : editor(instance.createEditor())
    {
        window.setUsingNativeTitleBar(true);
        if (editor != nullptr)
            window.setContentNonOwned(editor.get(), true);
        window.setTopLeftPosition(0, 0);
    }
    ~EditorWindow() { window.clearContentComponent(); }

    // Shows the window alone on the screen (the others are hidden) and
    // waits until its picture holds still; empty when it never showed.
    juce::Image show()
    {
        parkPointer();
        window.setVisible(true);
        for (int wait = 0; wait < 100 && (editor == nullptr || ! editor->isShowing()); ++wait)
            pump(20);
        // The monitor says that no audio comes after a second without any.
        pump(1500);
        juce::Image last;
        for (int wait = 0; wait < 20; ++wait)
        {
            pump(250);
            unfoldEmbeddedWindows(window);
            juce::Image now = pictureOf(window);
            if (now.isValid() && last.isValid() && differingPixels(now, last) == 0)
                return now;
            last = now;
        }
        return {};
    }
    void hide() { window.setVisible(false); }

    // Pixels of two pictures that differ by more than a step of rounding in
    // any channel (the monitor's trace is drawn with a level more or less
    // from one drawing to the next).
    static int differingPixels(const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return a.getWidth() * a.getHeight() + b.getWidth() * b.getHeight();
        constexpr int kRounding = 2;
        const auto near = [](juce::uint8 p, juce::uint8 q) { return std::abs((int) p - (int) q) <= kRounding; };
        int n = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const juce::Colour p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
                if (! near(p.getRed(), q.getRed()) || ! near(p.getGreen(), q.getGreen()) || ! near(p.getBlue(), q.getBlue()))
                    ++n;
            }
        return n;
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::DocumentWindow window { "Korvane", juce::Colours::black, 0 };
};

// Keeps a picture that differs from the one expected, for a look at it.
juce::String keepPicture(const juce::Image& picture, const juce::String& name)
{
    const juce::File file = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile(name + ".png");
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream(picture, out) ? file.getFullPathName() : juce::String("(not kept)");
}

// A host with a track of each format loads both libraries into its one
// process and keeps both editors open. Each library must keep to its own
// objects: an editor that used the other library's typefaces, look-and-feel
// or backdrop cache would draw in a fallback typeface, and crash once the
// other library is unloaded while it runs. Both formats draw the one editor
// alike when alone, so each must draw as the first loaded did when it was
// alone. The parameter is the format loaded first; each order runs in a
// process of its own (tests/host/CMakeLists.txt).
class TwoFormatsInOneHost : public ::testing::TestWithParam<Format>
{
protected:
    test::TempHome home;
};

TEST_P(TwoFormatsInOneHost, EachEditorDrawsAsWhenLoadedAlone)
{
    const Format& firstFormat = GetParam();
    const auto other = std::find_if(formats().begin(), formats().end(),
                                    [&](const Format& f) { return juce::String(f.name) != firstFormat.name; });
    ASSERT_NE(other, formats().end());

    Plugin first(firstFormat);
    ASSERT_TRUE(first.loaded());
    EditorWindow firstWindow(*first.instance);
    const juce::Image alone = firstWindow.show();
    ASSERT_TRUE(alone.isValid()) << firstFormat.name << "'s editor never held still";
    firstWindow.hide();

    Plugin second(*other);
    ASSERT_TRUE(second.loaded());
    EditorWindow secondWindow(*second.instance);
    const juce::Image together = secondWindow.show();
    ASSERT_TRUE(together.isValid()) << other->name << "'s editor never held still";
    EXPECT_EQ(EditorWindow::differingPixels(together, alone), 0)
        << other->name << " loaded beside " << firstFormat.name << " draws otherwise than alone: "
        << keepPicture(together, juce::String("korvane-") + other->name + "-beside-" + firstFormat.name) << ", alone "
        << keepPicture(alone, juce::String("korvane-") + firstFormat.name + "-alone");
    secondWindow.hide();

    const juce::Image firstAgain = firstWindow.show();
    EXPECT_EQ(EditorWindow::differingPixels(firstAgain, alone), 0)
        << firstFormat.name << " draws otherwise once " << other->name << " is loaded: "
        << keepPicture(firstAgain, juce::String("korvane-") + firstFormat.name + "-beside-" + other->name);
    firstWindow.hide();
}

INSTANTIATE_TEST_SUITE_P(Formats, TwoFormatsInOneHost, ::testing::ValuesIn(formats()), testName);
} // namespace
} // namespace kv::host
