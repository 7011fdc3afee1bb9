/*
 * Checks the header bar: what its chips show and what a click on them or on the arrows does. A
 * test puts the processor, its engine or the controller link into a state, calls refresh(), and
 * reads the text, sub-text, dot and lit flags of the chips. Clicks go the other way: they change
 * the processor or the surface, and a further refresh() is needed before a chip is read again. Two
 * tests leave this path, one for the noise values and one that compares the whole bar with a
 * stored picture.
 */
#include "editor/EditorFixture.h"
#include "editor/browser/BrowserRig.h"
#include "editor/panel/Header.h"
#include "processor/ProcessorFixture.h"
#include "sets/SetLibrary.h"
#include "support/GoldenImage.h"

#include <algorithm>

namespace kv::test
{
namespace
{
// Owns a temporary home, a processor and a header on it. Members are built in the order they are
// declared, so the home and the environment are in place before the processor starts, and they
// outlast both the processor and the header when a test ends.
class HeaderTest : public EditorTest
{
protected:
    HeaderTest()
    {
        // The set library is reached through a global accessor, so it is read again here to match
        // this test's own home.
        SetLibrary::get().rescanUser();
        header.setBounds(0, 0, 1480, Header::kHeight);
    }

    void setCurrent(int row, int index, const juce::String& name)
    {
        // Writes the fields directly instead of loading a set, which lets a test use rows and
        // numbers that no set has.
        const juce::ScopedLock sl(processor->currentLock);
        processor->currentCategory = row;
        processor->currentIndex = index;
        processor->currentName = name;
    }

    // The link's view of the controller, as the tests want it.
    void setLink(bool connected, bool ours, const juce::String& foreignLabel)
    {
        ControllerLink& link = *processor->surface->link;
        // Connected here means both directions are open; the tests do not try one without the
        // other.
        link.inputOpen = connected;
        link.outputOpen = connected;
        const juce::ScopedLock sl(link.clientsLock);
        link.active = ours ? processor->surface.get() : nullptr;
        link.foreignOwnerLabel = foreignLabel;
    }

    // Sends the release alone, with no press before it. The point decides whether it counts, so a
    // test can pass one outside the component.
    static void click(juce::Component& c, juce::Point<float> at = { 5, 5 }) { c.mouseUp(mouseAt(c, at)); }

    TempHome home;
    ScopedEnvironment dataHome { "XDG_DATA_HOME", nullptr };
    std::unique_ptr<KorvaneProcessor> processor = std::make_unique<KorvaneProcessor>();
    Header header { *processor };
};
} // namespace

TEST_F(HeaderTest, TheSetChipNamesTheRowTheNumberAndTheSet)
{
    struct Case
    {
        int row, index;
        const char* text;
    };
    // The number shown is the index plus one with at least two digits: 4 gives 05 and 99 gives
    // 100. An index of -1 shows no number. A row outside the table takes the nearest end, so 12
    // reads USER and -3 reads PEAK TIME.
    const Case cases[] = {
        { 0, -1, "PEAK TIME" }, { 2, 4, "INDUSTRIAL  05" }, { 8, 0, "USER  01" }, { 8, 99, "USER  100" },
        { 12, 3, "USER  04" },  { -3, 0, "PEAK TIME  01" },
    };
    for (const Case& c : cases)
    {
        setCurrent(c.row, c.index, "Deep Room");
        header.refresh();
        EXPECT_EQ(header.setChip.text, c.text);
        EXPECT_EQ(header.setChip.subText, "Deep Room");
        EXPECT_TRUE(header.setChip.dot);
        EXPECT_FALSE(header.setChip.lit);
    }
    processor->initSet();
    header.refresh();
    EXPECT_EQ(header.setChip.text, "PEAK TIME");
    EXPECT_EQ(header.setChip.subText, "INIT");
}

TEST_F(HeaderTest, AnEditMarksTheSetAndLightsSaveUntilASaveOrALoad)
{
    processor->loadSet(1, 2);
    const juce::String name = processor->currentSet().name;
    const auto edit = [&] {
        const int pattern = processor->engine.shared.currentPattern.load();
        // Reads the step and flips it, so each call is a real change whatever the step held
        // before.
        Step step = Step::fromWord(processor->bank.copyTrack(pattern, 0).steps[1]);
        step.on = ! step.on;
        processor->setStep(0, 1, step);
        // The flag is polled, not read once, so the test does not rely on it being set by the time
        // setStep() returns. An ASSERT that fails in here leaves only the lambda, not the test.
        ASSERT_TRUE(waitUntil([&] { return processor->edited.load(); }));
        header.refresh();
        EXPECT_EQ(header.setChip.subText, name + "   *");
        EXPECT_TRUE(header.saveChip.lit);
    };
    edit();
    // Saved under the name it was loaded with, so the same name is expected after the save and
    // after the load further down. The row tells them apart: the saved set is the first of the
    // user's.
    ASSERT_TRUE(processor->saveCurrentAsUser(name, false));
    header.refresh();
    EXPECT_EQ(header.setChip.subText, name);
    EXPECT_EQ(header.setChip.text, "USER  01");
    EXPECT_FALSE(header.saveChip.lit);
    EXPECT_EQ(header.saveChip.text, "SAVE");

    edit();
    processor->loadSet(1, 2);
    header.refresh();
    EXPECT_EQ(header.setChip.subText, name);
    EXPECT_FALSE(header.saveChip.lit);
}

TEST_F(HeaderTest, TheControllerChipSaysWhoPlaysTheController)
{
    struct Case
    {
        bool connected, ours;
        const char* label;
        const char* text;
        const char* subText;
        bool lit;
    };
    // The connection is judged first: the first case is ours and has a foreign label, yet reads NO
    // CONTROLLER. The foreign label matters only when another instance plays the controller, and
    // an empty one becomes "elsewhere".
    const Case cases[] = {
        { false, true, "Other", "NO CONTROLLER", "plug it in, it is found by itself", false },
        { false, false, "", "NO CONTROLLER", "plug it in, it is found by itself", false },
        { true, true, "", "TAMBERK CONTROLLER", "connected, playing Korvane", true },
        { true, false, "Korvane 2", "TAMBERK CONTROLLER", "in use by Korvane 2", false },
        { true, false, "", "TAMBERK CONTROLLER", "in use elsewhere", false },
    };
    for (const Case& c : cases)
    {
        setLink(c.connected, c.ours, c.label);
        header.refresh();
        EXPECT_EQ(header.controllerChip.text, c.text) << c.subText;
        EXPECT_EQ(header.controllerChip.subText, c.subText);
        EXPECT_EQ(header.controllerChip.lit, c.lit) << c.subText;
        EXPECT_TRUE(header.controllerChip.dot);
    }

    // A click makes this instance the one the controller plays.
    setLink(true, false, "Korvane 2");
    // The click must set both the preferred client and the active one, taking the controller over
    // at once.
    click(header.controllerChip);
    ControllerLink& link = *processor->surface->link;
    {
        const juce::ScopedLock sl(link.clientsLock);
        EXPECT_EQ(link.preferred, processor->surface.get());
        EXPECT_EQ(link.active, processor->surface.get());
    }
    header.refresh();
    EXPECT_EQ(header.controllerChip.subText, "connected, playing Korvane");
}

TEST_F(HeaderTest, TheTakeoverChipCyclesThroughTheModes)
{
    Surface& surface = *processor->surface;
    surface.setTakeover(takeover::scale);
    header.refresh();
    EXPECT_EQ(header.takeoverChip.text, "SCALE");
    EXPECT_FALSE(header.takeoverChip.lit);
    EXPECT_FALSE(header.takeoverChip.dot);
    // Starting from SCALE, three clicks go through the other two modes and come back, so the wrap
    // from the last mode to the first is covered.
    for (const char* expected : { "PICKUP", "JUMP", "SCALE" })
    {
        click(header.takeoverChip);
        header.refresh();
        EXPECT_EQ(header.takeoverChip.text, expected);
    }
    EXPECT_EQ(surface.takeover.load(), takeover::scale);
    EXPECT_EQ(KorvaneProcessor::loadSetting("takeover", "?"), "1");

    // A stored mode outside the table shows its nearest end.
    for (const auto& [mode, text] : { std::pair(7, "PICKUP"), std::pair(-2, "JUMP") })
    {
        // Written past setTakeover(), so the chip itself has to cope with a number outside its
        // table.
        surface.takeover = mode;
        header.refresh();
        EXPECT_EQ(header.takeoverChip.text, text);
    }
}

TEST_F(HeaderTest, ClockQualityAndLoadChipsShowAndSwitchTheirStates)
{
    auto& shared = processor->engine.shared;
    shared.followHost = true;
    shared.hostPlaying = true;
    header.refresh();
    EXPECT_EQ(header.clockChip.text, "HOST");
    EXPECT_TRUE(header.clockChip.lit);
    click(header.clockChip);
    EXPECT_FALSE(shared.followHost.load());
    EXPECT_EQ(KorvaneProcessor::loadSetting("followHost", "?"), "0");
    shared.hostPlaying = false;
    header.refresh();
    EXPECT_EQ(header.clockChip.text, "OWN");
    EXPECT_FALSE(header.clockChip.lit);

    ASSERT_TRUE(processor->highQuality.load());
    header.refresh();
    EXPECT_EQ(header.qualityChip.text, "HQ");
    EXPECT_TRUE(header.qualityChip.lit);
    click(header.qualityChip);
    EXPECT_FALSE(processor->highQuality.load());
    header.refresh();
    EXPECT_FALSE(header.qualityChip.lit);

    // The load is a fraction shown as a rounded percentage: 0.126 is 12.6 and reads 13%. It is not
    // capped at 100, and even 112% leaves the chip unlit.
    for (const auto& [load, text] : { std::pair(0.126f, "13%"), std::pair(1.12f, "112%"), std::pair(0.0f, "0%") })
    {
        processor->cpuLoad = load;
        header.refresh();
        EXPECT_EQ(header.cpuChip.text, text);
        EXPECT_FALSE(header.cpuChip.lit);
    }
    EXPECT_EQ(header.cpuChip.getTooltip(), "Audio CPU load of this instance.");
    EXPECT_EQ(header.setChip.getTooltip(), "");
}

// A setting that cannot be written (here a file stands where its folder
// should be) still switches, and the set chip says it was not saved.
TEST_F(HeaderTest, ASettingThatCouldNotBeSavedIsSaid)
{
    header.refresh();
    EXPECT_FALSE(header.setChip.lit);
    const juce::File folder = KorvaneProcessor::settingsFile().getParentDirectory();
    // Only the folder above is created, so that a file can then take the settings folder's own
    // name.
    ASSERT_TRUE(folder.getParentDirectory().createDirectory());
    ASSERT_TRUE(folder.replaceWithText("in the way"));

    click(header.qualityChip);
    EXPECT_FALSE(processor->highQuality.load());
    header.refresh();
    EXPECT_EQ(header.setChip.text, "SETTINGS NOT SAVED");
    EXPECT_EQ(header.setChip.subText, "could not write settings.xml");
    EXPECT_TRUE(header.setChip.lit);
    EXPECT_TRUE(header.setChip.getTooltip().contains(KorvaneProcessor::settingsFile().getFullPathName()));
    EXPECT_FALSE(header.qualityChip.lit);

    // A header opened later says nothing of what an open one has said, but
    // says what failed while none was there to say it.
    Header later { *processor };
    // Read straight after construction, while the first header, which has already shown the
    // message, is still open.
    EXPECT_NE(later.setChip.text, "SETTINGS NOT SAVED");
    // The file is still in the way, so this write fails as well. No header is refreshed between it
    // and the making of the next one, so the failure has not been shown yet.
    processor->setHighQuality(true);
    Header afterClose { *processor };
    afterClose.refresh();
    EXPECT_EQ(afterClose.setChip.text, "SETTINGS NOT SAVED");
}

TEST_F(HeaderTest, AChipChangesOnlyWhenWhatItShowsChanges)
{
    Header::Chip& chip = header.cpuChip;
    ASSERT_EQ(chip.text, "0%");
    // From here each call differs from the one before in one argument or in none, and the result
    // says whether anything changed.
    EXPECT_TRUE(chip.setState("1%", "", false, false));
    EXPECT_FALSE(chip.setState("1%", "", false, false));
    EXPECT_TRUE(chip.setState("1%", "", true, false));
    EXPECT_TRUE(chip.setState("1%", "", true, true));
    EXPECT_TRUE(chip.setState("1%", "x", true, true));
    EXPECT_TRUE(chip.setState("2%", "x", true, true));
    EXPECT_FALSE(chip.setState("2%", "x", true, true));
}

TEST_F(HeaderTest, ArrowsStepThroughTheSetsOnAReleaseInsideOnly)
{
    processor->loadSet(0, 0);
    // Both points miss the arrow, one to the right and one above, so the set must stay at index 0.
    click(header.nextArrow, { 40, 5 }); // released outside
    click(header.prevArrow, { 5, -1 });
    EXPECT_EQ(processor->currentSet().index, 0);
    click(header.nextArrow);
    EXPECT_EQ(processor->currentSet().index, 1);
    click(header.prevArrow);
    click(header.prevArrow); // back past the first set, over the empty user row
    EXPECT_EQ(processor->currentSet().row, 7);
    EXPECT_EQ(processor->currentSet().index, 15);

    int clicks = 0;
    header.setChip.onClick = [&clicks] { ++clicks; };
    // The right edge is exclusive: x = 300 is already outside the chip and 299 is its last column.
    click(header.setChip, { 300, 10 });
    EXPECT_EQ(clicks, 0);
    click(header.setChip, { 299, 35 });
    EXPECT_EQ(clicks, 1);
}

TEST_F(HeaderTest, TheBarsNoiseIsFixed)
{
    const std::vector<juce::uint8> first { 1, 2, 4, 4, 2, 6, 4, 6, 2, 6, 6, 1 };
    const auto alphas = Header::noiseAlphas(Header::kHeight);
    // One alpha for each unit of the bar's height. The first twelve are pinned by value, the rest
    // only by the upper limit of 6.
    ASSERT_EQ(alphas.size(), static_cast<size_t>(Header::kHeight));
    EXPECT_EQ(std::vector<juce::uint8>(alphas.begin(), alphas.begin() + 12), first);
    EXPECT_LE(*std::max_element(alphas.begin(), alphas.end()), 6);
}

TEST_F(HeaderTest, Bar)
{
    putUserSet("Deep Room.kvset", "Deep Room");
    SetLibrary::get().rescanUser();
    processor->loadSet(8, 0);
    // Set after the load, because loading a set clears the mark.
    processor->edited = true;
    processor->cpuLoad = 0.126f;
    processor->engine.shared.hostPlaying = true;
    setLink(true, true, "");
    header.keysChip.setState("KEYS", "", true, false);
    header.refresh();
    header.nextArrow.hover = true;
    EXPECT_TRUE(matchesGolden(snapshot(header), "editor/header"));
}
} // namespace kv::test
