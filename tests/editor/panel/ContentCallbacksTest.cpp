/*
 * Calls the panel's mouse handlers and callbacks directly and checks at once the state they leave
 * behind. Pattern steps end in the engine's shared state, where -1 means that nothing is queued;
 * the wheel and the tempo box change the surface's page and mode; the chips open the browser and
 * the keys panel, and the keys also reach the settings file. The processor and its content come
 * from the base fixture. The last test builds its own pair, since the settings file has to be
 * written first.
 */
#include "editor/panel/ContentRig.h"
#include "editor/panel/ContentRules.h"

namespace kv::test
{
namespace
{
class ContentCallbacksTest : public ContentTest
{
protected:
    // The release alone is sent, with no press before it, so this reaches handlers that act in
    // mouseUp.
    static void click(juce::Component& c) { c.mouseUp(mouseEvent(c, { 5, 5 }, { 5, 5 })); }
};
} // namespace

TEST_F(ContentCallbacksTest, TheDisplayOfThePatternPotStepsToTheNextPattern)
{
    struct Case
    {
        bool playing;
        // Both values are stored before each click, so nothing carries over from the case before.
        int current, queuedBefore;
        int current2, queued2;
    };
    // Patterns run from 0 to 15. The two values outside fit a limit to that range before the step:
    // 99 counts as 15 and goes on to 0, -3 counts as 0 and goes on to 1. Wrapping alone would give
    // 4 and 14.
    const Case cases[] = {
        { false, 15, 7, 0, -1 }, // stopped: at once, and the queue cleared
        { false, 4, -1, 5, -1 },
        { true, 3, -1, 3, 4 },   // playing: queued for the boundary
        { true, 15, 2, 15, 0 },
        { true, 99, -1, 99, 0 }, // out of range: past the end wraps to the first
        { false, -3, -1, 1, -1 },
    };
    auto& shared = processor->engine.shared;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.current);
        shared.playing = c.playing;
        shared.currentPattern = c.current;
        shared.queuedPattern = c.queuedBefore;
        click(*content->oleds[13]);
        EXPECT_EQ(shared.currentPattern.load(), c.current2);
        EXPECT_EQ(shared.queuedPattern.load(), c.queued2);
    }
    // The pattern that is playing already is not queued again.
    shared.playing = true;
    // The last case left the queue at -1, and choosing 6 while 6 plays leaves it there; choosing 7
    // then fills it.
    shared.currentPattern = 6;
    dsp::choosePattern(shared, 6);
    EXPECT_EQ(shared.queuedPattern.load(), -1);
    dsp::choosePattern(shared, 7);
    EXPECT_EQ(shared.queuedPattern.load(), 7);
}

TEST_F(ContentCallbacksTest, StepsBackAndForthCountFromTheCurrentPattern)
{
    auto& shared = processor->engine.shared;
    shared.currentPattern = 0;
    // One back from 0 wraps to 15. With the transport stopped the change is immediate and the
    // queue stays empty.
    panel::stepPattern(shared, -1);
    EXPECT_EQ(shared.currentPattern.load(), 15);
    EXPECT_EQ(shared.queuedPattern.load(), -1);

    shared.playing = true;
    shared.currentPattern = 4;
    panel::stepPattern(shared, +1);
    EXPECT_EQ(shared.queuedPattern.load(), 5);
    panel::stepPattern(shared, +1); // still from 4
    EXPECT_EQ(shared.queuedPattern.load(), 5);
    // Back from 4 is 3, which replaces the queued 5. Counting from the queue would have given 4.
    panel::stepPattern(shared, -1);
    EXPECT_EQ(shared.queuedPattern.load(), 3);
    EXPECT_EQ(shared.currentPattern.load(), 4);
}

TEST_F(ContentCallbacksTest, TheWheelOverDisplayZeroTurnsThePageOnlyUpOrDown)
{
    // The kick: KICK, RUMBLE, CHANNEL and two step pages.
    const int last = (int) surface().pageList(0).size() - 1;
    // The cases rely on this count: page 2 needs a neighbour on both sides, and `last` has to be
    // the real end.
    ASSERT_EQ(last, 4);
    struct Case
    {
        int from;
        float deltaX, deltaY;
        int to;
    };
    const Case cases[] = {
        { 0, 0.0f, 0.2f, 0 },       // up on the first page stays
        { last, 0.0f, -0.2f, last }, // down on the last page stays
        { 2, 0.0f, 0.2f, 1 },       // up: the previous page
        { 2, 0.0f, -0.2f, 3 },      // down: the next page
        { 0, 0.3f, 0.0f, 0 },       // a sideways scroll leaves the page
        { 2, -0.3f, 0.0f, 2 },
        { last, 0.0f, 0.0f, last },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.from) + " " + juce::String(c.deltaX) + " " + juce::String(c.deltaY));
        // Each case chooses its own start page, as the one before may have turned it.
        surface().selectPage(c.from);
        juce::MouseWheelDetails details = wheel(c.deltaY);
        details.deltaX = c.deltaX;
        auto& display = *content->oleds[0];
        display.mouseWheelMove(mouseEvent(display, { 5, 5 }, { 5, 5 }), details);
        EXPECT_EQ(surface().page.load(), c.to);
    }
}

TEST_F(ContentCallbacksTest, TheTempoBoxOpensAndClosesTheControllersMenu)
{
    // An unset callback has to end the test here, since the next steps call it directly.
    ASSERT_TRUE(content->monitor.onTempoClick);
    EXPECT_EQ(surface().mode.load(), Surface::Mode::Home);
    content->monitor.onTempoClick();
    EXPECT_EQ(surface().mode.load(), Surface::Mode::Menu);
    content->monitor.onTempoClick();
    EXPECT_EQ(surface().mode.load(), Surface::Mode::Home);
    // From Tempo the click leads to Menu, not Home: going Home is for a click with the menu
    // already open.
    surface().setMode(Surface::Mode::Tempo);
    content->monitor.onTempoClick();
    EXPECT_EQ(surface().mode.load(), Surface::Mode::Menu);
}

TEST_F(ContentCallbacksTest, TheSetDisplayAndTheSetChipsOpenTheBrowser)
{
    // The casts give the braced list one element type; without them the loop would not compile.
    for (juce::Component* opener : { (juce::Component*) content->oleds[14].get(), (juce::Component*) &content->header.setChip,
                                     (juce::Component*) &content->header.saveChip })
    {
        // Closed and cleared on each pass; otherwise the opener before could already have met the
        // checks.
        content->browser.setVisible(false);
        content->browser.statusText.clear();
        click(*opener);
        EXPECT_TRUE(content->browser.isVisible());
        // Only SAVE opens it to name the set.
        EXPECT_EQ(content->browser.statusText.isNotEmpty(), opener == &content->header.saveChip);
        // JUCE paints the last child in front, so the opened browser lies over its siblings.
        EXPECT_EQ(content->getChildComponent(content->getNumChildComponents() - 1), &content->browser);
    }
}

TEST_F(ContentCallbacksTest, TheKeysChipShowsAndHidesTheKeysAndRemembersIt)
{
    auto& chip = content->header.keysChip;
    EXPECT_EQ(chip.text, "KEYS");
    EXPECT_FALSE(chip.lit);

    click(chip);
    EXPECT_TRUE(content->keysPanel.isVisible());
    EXPECT_TRUE(chip.lit);
    EXPECT_EQ(content->getChildComponent(content->getNumChildComponents() - 1), &content->keysPanel);
    // The fallback "?" tells a setting that was never written from a stored "0".
    EXPECT_EQ(KorvaneProcessor::loadSetting("keysVisible", "?"), "1");

    click(chip);
    EXPECT_FALSE(content->keysPanel.isVisible());
    EXPECT_FALSE(chip.lit);
    EXPECT_EQ(KorvaneProcessor::loadSetting("keysVisible", "?"), "0");

    // Without `save` the file stays as it is.
    content->setKeysVisible(true, false);
    EXPECT_TRUE(content->keysPanel.isVisible());
    EXPECT_TRUE(chip.lit);
    EXPECT_EQ(KorvaneProcessor::loadSetting("keysVisible", "?"), "0");
}

// GoogleTest constructs the fixture before it calls SetUp, so the flag is already down by then,
// and the test can write the settings file before it builds anything.
class ContentKeysSettingTest : public ContentCallbacksTest
{
protected:
    ContentKeysSettingTest() { buildInSetUp = false; }
};

TEST_F(ContentKeysSettingTest, TheKeysShowAtOpeningOnlyWhenTheSettingSaysOne)
{
    struct Case
    {
        const char* file; // nullptr: no settings file
        bool shown;
    };
    // Just the exact text "1" shows the keys: "true", a "1" with a trailing space, a missing
    // attribute and a missing file all leave them hidden.
    const Case cases[] = {
        { "<KorvaneSettings keysVisible=\"1\"/>", true },
        { "<KorvaneSettings keysVisible=\"0\"/>", false },
        { "<KorvaneSettings keysVisible=\"true\"/>", false },
        { "<KorvaneSettings keysVisible=\"1 \"/>", false },
        { "<KorvaneSettings/>", false },
        { nullptr, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file != nullptr ? c.file : "no file");
        // The content goes before the processor it was built on, and both before the file is
        // replaced, so each case opens afresh from its own file.
        content.reset();
        processor.reset();
        const juce::File file = KorvaneProcessor::settingsFile();
        file.deleteFile();
        if (c.file != nullptr)
            writeSettingsFile(c.file);
        // A missing file and an empty one both read as an empty string here, which is why
        // existence is compared separately at the end.
        const juce::String before = file.existsAsFile() ? file.loadFileAsString() : juce::String();
        build();
        makeContent();
        EXPECT_EQ(content->keysPanel.isVisible(), c.shown);
        EXPECT_EQ(content->header.keysChip.lit, c.shown);
        if (c.shown)
        {
            // In front of everything but the browser, which is added after it.
            const int n = content->getNumChildComponents();
            EXPECT_EQ(content->getChildComponent(n - 2), &content->keysPanel);
            EXPECT_EQ(content->getChildComponent(n - 1), &content->browser);
        }
        // Opening the panel writes nothing.
        EXPECT_EQ(file.existsAsFile(), c.file != nullptr);
        EXPECT_EQ(file.existsAsFile() ? file.loadFileAsString() : juce::String(), before);
    }
}
} // namespace kv::test
