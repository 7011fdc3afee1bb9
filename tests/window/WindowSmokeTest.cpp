#include "window/WindowTest.h"

#include "processor/ProcessorFixture.h"
#include "support/GoldenImage.h"

namespace kv::test
{
namespace
{
// Paints the panel's plate colour, so a picture of the window is not blank,
// and notes where the mouse went down and up.
class Plate final : public juce::Component
{
public:
    Plate() { setWantsKeyboardFocus(true); }
    void paint(juce::Graphics& g) override { g.fillAll(theme::plate); }
    void mouseDown(const juce::MouseEvent& e) override { log << "down " << e.getPosition().toString() << " "; }
    void mouseUp(const juce::MouseEvent& e) override { log << "up " << e.getPosition().toString(); }

    juce::String log;
};
} // namespace

// The runner itself: a window shows, takes the keyboard focus and a click, and a popup
// menu opened from it stays open until it is dismissed. The menu draws with
// the default look-and-feel, which the typeface scope gives the theme.
TEST_F(WindowTest, AWindowTakesTheFocusAndAClickAndAPopupMenuOpensAndIsDismissed)
{
    Plate plate;
    plate.setLookAndFeel(&lookAndFeel);
    ASSERT_TRUE(show(plate));
    EXPECT_TRUE(plate.isShowing());
    EXPECT_TRUE(plate.hasKeyboardFocus(false));
    EXPECT_EQ(snapshot(plate).getPixelAt(200, 150), theme::plate);
    click(plate, { 40, 30 });
    EXPECT_EQ(plate.log, "down 40, 30 up 40, 30");

    juce::PopupMenu menu;
    menu.addSectionHeader("PATTERN");
    menu.addItem(1, "Copy pattern");
    menu.addItem(2, "Paste pattern");
    menu.addSeparator();
    menu.addItem(3, "Clear pattern");

    const juce::Array<juce::Component*> before = desktopWindows();
    int result = -1;
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&plate), [&result](int chosen) {
        result = chosen;
    });
    ASSERT_TRUE(waitUntil([&] { return newWindows(before).size() == 1; })) << "no menu window appeared";
    // It stays open on its own.
    pump(500);
    const juce::Array<juce::Component*> opened = newWindows(before);
    ASSERT_EQ(opened.size(), 1) << "the menu closed by itself";
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(matchesGolden(snapshot(*opened.getFirst()), "editor/popup-menu"));

    EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_TRUE(waitUntil([&] { return result == 0; })) << "dismissed menus report no choice";
    EXPECT_TRUE(waitUntil([&] { return newWindows(before).isEmpty(); }));
    plate.setLookAndFeel(nullptr);
}
} // namespace kv::test
