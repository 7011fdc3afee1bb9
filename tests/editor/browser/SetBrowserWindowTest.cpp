#include "window/WindowTest.h"

#include "editor/browser/BrowserRig.h"
#include "processor/ProcessorFixture.h"
#include "sets/SetLibrary.h"

namespace kv::test
{
namespace
{
// The browser on a window of the content's size, as the editor shows it.
class BrowserWindowTest : public WindowTest
{
protected:
    BrowserWindowTest()
    {
        canvas.setLookAndFeel(&lookAndFeel);
        canvas.addChildComponent(*rig.browser);
    }
    ~BrowserWindowTest() override
    {
        canvas.removeAllChildren();
        canvas.setLookAndFeel(nullptr);
    }

    // Shows the window with the browser open in it. The canvas itself does
    // not take the focus, as the editor's content does not: the window
    // system's focus event for a new window can arrive late (under a bare
    // X server, after the test has moved the focus on), and it then leaves
    // the focus where it is inside the window.
    bool showCanvas()
    {
        browser.open(false);
        return show(canvas, { 0, 0, 1480, 920 });
    }

    // Keys as the windowing system delivers them, to whatever has the focus.
    void keys(std::initializer_list<juce::KeyPress> presses)
    {
        for (const juce::KeyPress& key : presses)
            canvas.getPeer()->handleKeyPress(key);
        pump(40);
    }
    void type(const juce::String& text)
    {
        for (const juce::juce_wchar c : text)
            canvas.getPeer()->handleKeyPress(juce::KeyPress(c, 0, c));
        pump(40);
    }

    static bool wholeTextSelected(const juce::TextEditor& field)
    {
        return field.getHighlightedRegion() == juce::Range<int>(0, field.getTotalNumChars());
    }

    BrowserRig rig;
    SetBrowser& browser = *rig.browser;
    juce::Component canvas;
};

const juce::KeyPress kReturn { juce::KeyPress::returnKey };
const juce::KeyPress kEscape { juce::KeyPress::escapeKey };
} // namespace

TEST_F(BrowserWindowTest, SaveModePutsTheFocusInTheNameFieldAndReturnSaves)
{
    rig.addUserSet("Deep Room");
    rig.loadUser("Deep Room");
    ASSERT_TRUE(showCanvas());
    EXPECT_TRUE(browser.hasKeyboardFocus(false));

    browser.open(true);
    ASSERT_TRUE(waitUntil([&] { return browser.nameEditor.hasKeyboardFocus(false); }));
    EXPECT_EQ(browser.nameEditor.getText(), "Deep Room");
    EXPECT_TRUE(wholeTextSelected(browser.nameEditor));

    // Typing replaces the selected name; Return saves under the new one.
    type("Night Shift");
    keys({ kReturn });
    ASSERT_TRUE(waitUntil([&] { return browser.liveStatus().isNotEmpty(); }));
    EXPECT_EQ(browser.liveStatus(), "Saved \"Night Shift\" to your sets.");
    EXPECT_EQ(rig.selectedName(), "Night Shift");
    EXPECT_EQ(rig.listed(), juce::StringArray("Deep Room", "Night Shift"));

    // At most forty characters can be typed.
    browser.nameEditor.clear();
    type(juce::String::repeatedString("x", 45));
    EXPECT_EQ(browser.nameEditor.getTotalNumChars(), SetBrowser::kMaxNameLength);

    keys({ kEscape });
    EXPECT_TRUE(waitUntil([&] { return rig.closes == 1; }));
    EXPECT_FALSE(browser.isVisible());
}

TEST_F(BrowserWindowTest, TheRenameFieldTakesTheFocusAndGivesItBack)
{
    rig.addUserSet("Aaa");
    rig.addUserSet("Bbb");
    ASSERT_TRUE(showCanvas());
    browser.mouseDown(mouseAt(browser, { 200, 450 }));
    browser.choose(0, false);

    browser.doRename();
    ASSERT_TRUE(waitUntil([&] { return browser.renameEditor.hasKeyboardFocus(false); }));
    EXPECT_TRUE(wholeTextSelected(browser.renameEditor));
    keys({ kEscape });
    ASSERT_TRUE(waitUntil([&] { return ! browser.renaming; }));
    EXPECT_FALSE(browser.renameEditor.isVisible());
    EXPECT_TRUE(browser.hasKeyboardFocus(false));
    EXPECT_TRUE(browser.isVisible());

    browser.doRename();
    ASSERT_TRUE(waitUntil([&] { return browser.renameEditor.hasKeyboardFocus(false); }));
    type("Ccc");
    keys({ kReturn });
    ASSERT_TRUE(waitUntil([&] { return ! browser.renaming; }));
    EXPECT_EQ(browser.liveStatus(), "Renamed to \"Ccc\".");
    EXPECT_EQ(rig.listed(), juce::StringArray("Bbb", "Ccc"));
    EXPECT_EQ(rig.selectedName(), "Ccc");
    EXPECT_TRUE(SetLibrary::userFolder().getChildFile("Aaa.kvset").existsAsFile());

    // The arrows reach the browser again.
    keys({ juce::KeyPress(juce::KeyPress::leftKey) });
    EXPECT_EQ(rig.selectedName(), "Bbb");
    EXPECT_EQ(rig.processor->currentSet().name, "Bbb");
}

// A click on a tile leaves the focus where the arrows step through the tiles.
TEST_F(BrowserWindowTest, AfterAClickOnATileTheArrowsStepThroughTheTiles)
{
    rig.processor->initSet();
    ASSERT_TRUE(showCanvas());
    const juce::Point<int> tile4 = browser.viewport.getBounds().getPosition() + juce::Point<int>(206 + 100, 54 + 24);
    click(canvas, tile4);
    EXPECT_EQ(browser.selected, 4);
    keys({ juce::KeyPress(juce::KeyPress::downKey) });
    EXPECT_EQ(browser.selected, 7);
    EXPECT_EQ(rig.processor->currentSet().index, 7);
    EXPECT_EQ(browser.viewport.getViewPositionY(), 0);
}
} // namespace kv::test
