/*
 * Drives a set browser by calling its mouse, key and text-editor handlers directly, then checks
 * both what the browser shows and what the processor has loaded. The fixture's rig supplies the
 * browser, its processor, a hand-moved clock and a count of how often the browser asked to close.
 * User sets are put in place before the browser opens, so that opening can list them. When a test
 * loads a set straight on the processor behind an open browser, it calls followOutsideChanges
 * before checking the selection. The last two tests compare a rendered snapshot with a stored
 * image.
 */
#include "editor/EditorFixture.h"
#include "editor/browser/BrowserRig.h"
#include "processor/ProcessorFixture.h"
#include "sets/SetLibrary.h"
#include "support/GoldenImage.h"

#include <functional>

namespace kv::test
{
namespace
{
class BrowserTest : public EditorTest
{
protected:
    static SetLibrary& lib() { return SetLibrary::get(); }

    // Types into the search field as a user would: the change arrives posted.
    void search(const juce::String& text)
    {
        // The second argument makes the editor announce the change, which it does through the
        // message queue rather than at once. Without the pump below, the next check would still
        // see the list from before the search.
        browser.searchEditor.setText(text, true);
        pump(30);
    }

    // Compared before and after an action, to show that loading the same set again adds nothing to
    // the undo history.
    int undoSteps() const { return processor.undoManager.getUndoDescriptions().size(); }
    // Tests compare two readings of this counter to prove that an action loaded no set, which the
    // current set alone could not show if the same one were loaded again.
    int64_t loads() const { return processor.setCounter.load(); }

    // Has to stay above the two references: members are initialised in declaration order, and both
    // references are bound to objects the rig holds.
    BrowserRig rig;
    KorvaneProcessor& processor = *rig.processor;
    SetBrowser& browser = *rig.browser;
};

// A user set whose detail pane shows every kind of miniature cell.
juce::File writeDetailedSet(const juce::String& name)
{
    Set set = Set::init();
    set.name = name;
    set.values[param::grvTempo] = 128.0f;
    set.values[param::grvRoot] = 6.0f; // F#
    set.values[param::grvScale] = 0.0f; // MINOR
    PatternData& third = set.patterns[2];
    third.name = "Break";
    for (int t = 0; t < kNumTracks; ++t)
    {
        TrackData& track = third.tracks[static_cast<size_t>(t)];
        // Gives the rows different lengths: row 0 has 16 steps, row 1 has 15, and row 7 has 40,
        // more than the pane can draw.
        track.length = t == 7 ? 40 : 16 - t; // the last row is cut at 32 cells
        // Row t has a step on at every (t + 1)th position: row 0 is full, row 1 uses 0, 2, 4 and
        // so on, and row 7 uses 0, 8, 16, 24 and 32.
        for (int k = 0; k < track.length; k += t + 1)
        {
            Step step;
            step.on = true;
            // Spreads velocities over 0 to 127 so that cells differ. In row 0, step 3 gets 111 and
            // step 4 gets 148 % 128 = 20.
            step.velocity = (k * 37 + t * 11) % 128;
            track.steps[static_cast<size_t>(k)] = step.pack();
        }
    }
    const juce::File file = SetLibrary::userFolder().getChildFile(name + ".kvset");
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so cannot
    // be used in a function that returns a file.
    EXPECT_TRUE(file.getParentDirectory().createDirectory());
    EXPECT_TRUE(writeSetFile(set, file));
    return file;
}
} // namespace

TEST_F(BrowserTest, OpeningShowsTheCurrentSetsTabTileAndName)
{
    struct Case
    {
        const char* what;
        std::function<void()> load;
        int tab;
        int selected;
        juce::String name;
    };
    // Padding to three digits makes name order equal number order, so "Set 061" lands at index 60.
    // With three tiles to a row that is row 20, far enough down that opening has to scroll.
    for (int i = 1; i <= 100; ++i)
        rig.addUserSet("Set " + juce::String(i).paddedLeft('0', 3));
    // The user set must stay the last case, since the scroll position checked after the loop is
    // the one its opening left. That position is 20 * 54 - 80 = 1000.
    const Case cases[] = {
        { "INIT", [&] { processor.initSet(); }, 0, -1, "" },
        { "a factory set", [&] { processor.loadSet(3, 5); }, 3, 5, lib().name(3, 5) },
        { "a user set far down", [&] { rig.loadUser("Set 061"); }, 8, 60, "Set 061" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.load();
        // Closing first makes each case go through a full opening instead of reusing the view the
        // case before it left.
        browser.close();
        browser.open(false);
        EXPECT_TRUE(browser.isVisible());
        EXPECT_EQ(browser.tab, c.tab);
        // INIT belongs to no tile, so nothing is selected and the name field stays empty, although
        // the browser still needs a tab to show and takes the first.
        EXPECT_EQ(browser.selected, c.selected);
        EXPECT_EQ(browser.nameEditor.getText(), c.name);
        EXPECT_FALSE(browser.searching);
    }
    // Row 20 of the user tab sits 80 pixels below the top of the view.
    EXPECT_EQ(browser.viewport.getViewPositionY(), 20 * 54 - 80);

    // It fades in from transparent.
    EXPECT_EQ(browser.getAlpha(), 0.0f);
    // The fade runs over time, so full opacity has to be waited for. The check above reads the
    // alpha before any animation step has run.
    EXPECT_TRUE(waitUntil([&] { return browser.getAlpha() == 1.0f; }));
}

TEST_F(BrowserTest, OpeningInSaveModeAsksForAName)
{
    browser.open(true);
    EXPECT_EQ(browser.liveStatus(), "Name the set and press Return, or SAVE AS NEW.");
    EXPECT_FALSE(browser.statusError);
}

TEST_F(BrowserTest, SearchListsTheLibrarysHitsAndSelectsTheFirstWithoutLoadingIt)
{
    rig.addUserSet("Dry acid");
    rig.addUserSet("Wet");
    browser.open(false);
    // Taken after opening, so that the later comparison covers the search alone: selecting the
    // first hit must not replace the set that is playing.
    const int64_t before = loads();

    search("acid");
    const auto hits = lib().search("acid");
    ASSERT_EQ(browser.items.size(), hits.size());
    for (size_t i = 0; i < hits.size(); ++i)
    {
        EXPECT_EQ(browser.items[i].row, hits[i].row);
        EXPECT_EQ(browser.items[i].col, hits[i].col);
        EXPECT_EQ(browser.items[i].name, lib().name(hits[i].row, hits[i].col));
    }
    EXPECT_GE(hits.size(), 17u); // the sixteen Acid sets and "Dry acid", last
    EXPECT_EQ(browser.items.back().name, "Dry acid");
    EXPECT_TRUE(browser.searching);
    EXPECT_EQ(browser.selected, 0);
    EXPECT_EQ(loads(), before);
    EXPECT_EQ(browser.resultsText(), juce::String(static_cast<int>(hits.size())) + " RESULTS");

    // Return in the search field loads the selected hit.
    browser.textEditorReturnKeyPressed(browser.searchEditor);
    // The selection is an index into the hits, not into a tab, so Return must turn index 0 into
    // the row and column of the first hit.
    EXPECT_EQ(processor.currentSet().row, hits[0].row);
    EXPECT_EQ(processor.currentSet().index, hits[0].col);

    // Spaces alone count as no search: the tab's sixteen tiles come back and the result count
    // disappears.
    search("   ");
    EXPECT_FALSE(browser.searching);
    EXPECT_EQ(browser.items.size(), 16u);
    EXPECT_EQ(browser.resultsText(), "");

    // A search without hits is still a search. It shows "0 RESULTS" where an ended search shows no
    // count, and the selection goes to -1 because there is no first tile.
    search("zzqx");
    EXPECT_TRUE(browser.items.empty());
    EXPECT_EQ(browser.selected, -1);
    EXPECT_EQ(browser.grid->emptyText(), "Nothing matches.");
    EXPECT_EQ(browser.resultsText(), "0 RESULTS");
}

TEST_F(BrowserTest, EscapeEmptiesTheSearchFieldThenCloses)
{
    browser.open(false);
    search("dub");
    browser.textEditorEscapeKeyPressed(browser.searchEditor);
    EXPECT_EQ(browser.searchEditor.getText(), "");
    EXPECT_FALSE(browser.searching);
    EXPECT_TRUE(browser.isVisible());
    EXPECT_EQ(rig.closes, 0);

    browser.textEditorEscapeKeyPressed(browser.searchEditor);
    EXPECT_FALSE(browser.isVisible());
    EXPECT_EQ(rig.closes, 1);

    // The search field is empty here, so Escape in the name field has nothing to clear and closes
    // the browser on the first press.
    browser.open(false);
    browser.textEditorEscapeKeyPressed(browser.nameEditor);
    EXPECT_FALSE(browser.isVisible());
    EXPECT_EQ(rig.closes, 2);
}

TEST_F(BrowserTest, PressesOnTheTabsSwitchRowsAndAPressOutsideThePanelCloses)
{
    struct Case
    {
        float x, y;
        int tab;
    };
    processor.loadSet(3, 2);
    browser.open(false);
    // The pairs for tabs 3 and 8 press near opposite corners of the tab: x from 130 to 339, and y
    // from 244 to 275 or from 434 to 465. The press at x = 129 further down falls just outside
    // that range.
    const Case cases[] = {
        { 130, 244, 3 }, { 339, 275, 3 }, { 200, 172, 1 }, { 130, 434, 8 }, { 339, 465, 8 }, { 200, 150, 0 },
    };
    for (const Case& c : cases)
    {
        // Searching before each press shows that a tab press also ends the search, even when it
        // lands on the tab that was already open.
        search("peak");
        browser.mouseDown(mouseAt(browser, { c.x, c.y }));
        EXPECT_EQ(browser.tab, c.tab) << c.x << ", " << c.y;
        EXPECT_FALSE(browser.searching);
        EXPECT_EQ(browser.searchEditor.getText(), "");
        // The current set's tile is selected on its own tab only.
        EXPECT_EQ(browser.selected, c.tab == 3 ? 2 : -1);
    }

    // Inside the panel but off the tabs: nothing changes.
    browser.mouseDown(mouseAt(browser, { 129, 300 }));
    browser.mouseDown(mouseAt(browser, { 200, 420 })); // between the styles and the user tab
    EXPECT_EQ(browser.tab, 0);
    EXPECT_TRUE(browser.isVisible());

    browser.mouseDown(mouseAt(browser, { 105, 400 }));
    EXPECT_FALSE(browser.isVisible());
    EXPECT_EQ(rig.closes, 1);
}

TEST_F(BrowserTest, ArrowsStepThroughTheTilesAndLoadWhatTheyLandOn)
{
    struct Case
    {
        int from;
        int key;
        int to;
    };
    // With INIT loaded the browser opens on row 0, which is why each case below expects row 0.
    processor.initSet();
    browser.open(false);
    // Up and down move by a row of three, left and right by one, and the result is held within 0
    // to 15: 1 up gives -2, so 0, and 13 down gives 16, so 15. With nothing selected (-1),
    // stepping starts from tile 0, so right gives 1 and down gives 3.
    const Case cases[] = {
        { 4, juce::KeyPress::upKey, 1 },    { 4, juce::KeyPress::leftKey, 3 },  { -1, juce::KeyPress::rightKey, 1 },
        { -1, juce::KeyPress::downKey, 3 }, { -1, juce::KeyPress::upKey, 0 },   { 1, juce::KeyPress::upKey, 0 },
        { 14, juce::KeyPress::downKey, 15 }, { 15, juce::KeyPress::rightKey, 15 }, { 13, juce::KeyPress::downKey, 15 },
    };
    for (const Case& c : cases)
    {
        // Set directly, so that each case starts from its own tile without loading it.
        browser.selected = c.from;
        EXPECT_TRUE(browser.keyPressed(juce::KeyPress(c.key)));
        EXPECT_EQ(browser.selected, c.to) << c.from << " " << c.key;
        EXPECT_EQ(processor.currentSet().row, 0);
        EXPECT_EQ(processor.currentSet().index, c.to);
    }
    // With a modifier nothing is taken.
    EXPECT_FALSE(browser.keyPressed(juce::KeyPress(juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE(browser.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE(browser.isVisible());

    // Return keeps the set the arrows have already loaded and closes the browser.
    EXPECT_TRUE(browser.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_FALSE(browser.isVisible());
    EXPECT_EQ(rig.closes, 1);
}

TEST_F(BrowserTest, AnEmptyUserTabTakesNoArrowsOrReturnButEscapeCloses)
{
    browser.open(false);
    browser.mouseDown(mouseAt(browser, { 200, 450 }));
    ASSERT_EQ(browser.tab, 8);
    EXPECT_TRUE(browser.items.empty());
    EXPECT_EQ(browser.grid->emptyText(), "No sets of your own yet. Save one on the right.");
    const int64_t before = loads();
    // Returning false leaves the key unconsumed, so the component's parents can still handle it.
    // Return must not close the browser either, since there is no tile to keep.
    for (int key : { juce::KeyPress::upKey, juce::KeyPress::downKey, juce::KeyPress::leftKey,
                     juce::KeyPress::rightKey, juce::KeyPress::returnKey })
        EXPECT_FALSE(browser.keyPressed(juce::KeyPress(key))) << key;
    EXPECT_EQ(loads(), before);
    EXPECT_TRUE(browser.isVisible());
    EXPECT_TRUE(browser.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(browser.isVisible());
    EXPECT_EQ(rig.closes, 1);
}

TEST_F(BrowserTest, AClickAuditionsADragDoesNothingAndADoubleClickKeepsAndCloses)
{
    processor.initSet();
    browser.open(false);
    SetBrowser::Grid& grid = *browser.grid;
    const juce::Point<float> tile5 { 206 * 2 + 100, 54 + 24 }; // tile 5, third column of the second row

    grid.mouseMove(mouseAt(grid, tile5));
    EXPECT_EQ(grid.hover, 5);
    // Columns repeat every 206 pixels, but a tile is narrower than that, so x = 203 lies past the
    // first tile and before the second.
    grid.mouseMove(mouseAt(grid, { 203, 10 })); // the gap between two tiles
    EXPECT_EQ(grid.hover, -1);

    const int64_t before = loads();
    // The release ends a drag, so it must neither select nor load, even though it lies on a tile.
    grid.mouseUp(mouseAt(grid, tile5, true));
    EXPECT_EQ(loads(), before);
    EXPECT_EQ(browser.selected, -1);

    grid.mouseUp(mouseAt(grid, tile5));
    EXPECT_EQ(browser.selected, 5);
    EXPECT_EQ(processor.currentSet().index, 5);
    EXPECT_EQ(rig.closes, 0);

    // The second click of a double-click arrives as a release, then as the
    // double-click: the set is loaded again, which adds no undo step.
    const int steps = undoSteps();
    grid.mouseUp(mouseAt(grid, tile5, false, 2));
    grid.mouseDoubleClick(mouseAt(grid, tile5, false, 2));
    EXPECT_EQ(processor.currentSet().index, 5);
    EXPECT_FALSE(browser.isVisible());
    EXPECT_EQ(rig.closes, 1);
    EXPECT_EQ(undoSteps(), steps);
}

TEST_F(BrowserTest, AStatusMessageGivesWayToTheHelpTextAfterSixSeconds)
{
    browser.open(false);
    EXPECT_EQ(browser.liveStatus(), "");
    browser.setStatus("Could not rename.", true);
    // The clock is moved by hand, so the limit is tested to the millisecond: at 5999 the message
    // still shows, at 6000 it is gone.
    rig.nowMs += 5999.0;
    EXPECT_EQ(browser.liveStatus(), "Could not rename.");
    rig.nowMs += 1.0;
    EXPECT_EQ(browser.liveStatus(), "");
}

TEST_F(BrowserTest, TheSelectionFollowsASetLoadedElsewhereAndOverwriteFollowsTheLoadedSet)
{
    rig.addUserSet("Mine");
    rig.loadUser("Mine");
    browser.open(false);
    EXPECT_TRUE(browser.overwriteButton->isEnabled());

    // The controller (or the header's arrows) loads another set of the tab.
    processor.loadSet(SetLibrary::kUserRow, 0);
    // "Mine" was already selected at index 0. Clearing the selection first means the check below
    // can only pass if the browser really restores it.
    browser.selected = -1;
    browser.followOutsideChanges();
    EXPECT_EQ(browser.selected, 0);

    // A factory set not on this tab: the selection stays, OVERWRITE goes off.
    processor.loadSet(4, 9);
    browser.followOutsideChanges();
    EXPECT_EQ(rig.selectedName(), "Mine");
    EXPECT_FALSE(browser.overwriteButton->isEnabled());

    browser.mouseDown(mouseAt(browser, { 200, 290 })); // the Dub tab
    ASSERT_EQ(browser.tab, 4);
    EXPECT_EQ(browser.selected, 9);
    processor.loadSet(4, 14);
    browser.followOutsideChanges();
    EXPECT_EQ(browser.selected, 14);

    // Hidden, it follows nothing.
    browser.close();
    // The selection of 14 from before closing must survive this load of tile 1.
    processor.loadSet(4, 1);
    browser.followOutsideChanges();
    EXPECT_EQ(browser.selected, 14);
}

// Set files the folder holds but the program cannot read are not left out
// without a word: the user tab counts them and names them in its tooltip,
// and they stay as they are.
TEST_F(BrowserTest, TheUserTabSaysWhichFilesCouldNotBeRead)
{
    rig.addUserSet("Fine");
    const juce::File folder = SetLibrary::userFolder();
    const juce::String whole = setToXml(Set::init())->toString();
    juce::MemoryBlock noise(700);
    // A fixed seed gives the same 700 bytes on every run, so a failure can be repeated.
    juce::Random random(46);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = static_cast<char>(random.nextInt(256));
    ASSERT_TRUE(folder.getChildFile("empty.kvset").replaceWithText(""));
    // The first third of a valid set breaks off before its root element is closed, so it no longer
    // parses as XML.
    ASSERT_TRUE(folder.getChildFile("cut.kvset").replaceWithText(whole.substring(0, whole.length() / 3)));
    ASSERT_TRUE(folder.getChildFile("noise.kvset").replaceWithData(noise.getData(), noise.getSize()));
    auto contents = [&folder] {
        juce::StringArray all;
        for (const char* name : { "cut.kvset", "empty.kvset", "noise.kvset" })
        {
            juce::MemoryBlock block;
            folder.getChildFile(name).loadFileAsData(block);
            // Base64 turns arbitrary bytes into text that can be compared, which the noise file
            // needs because it is not valid text.
            all.add(block.toBase64Encoding());
        }
        return all;
    };
    const juce::StringArray before = contents();

    processor.loadSet(2, 0);
    browser.open(false);
    EXPECT_FALSE(browser.unreadableNote.isVisible()) << "a factory tab";
    browser.mouseDown(mouseAt(browser, { 200, 450 }));
    ASSERT_EQ(browser.tab, 8);
    EXPECT_EQ(rig.listed(), juce::StringArray("Fine"));
    EXPECT_TRUE(browser.unreadableNote.isVisible());
    EXPECT_EQ(browser.unreadableNote.getText(), "3 files could not be read");
    // The names come in alphabetical order, not in the order the files were written, which was
    // empty, cut, noise.
    EXPECT_EQ(browser.unreadableNote.getTooltip(),
              "Left as they are in the folder: cut.kvset, empty.kvset, noise.kvset");
    // A search lists sets, not files.
    search("fine");
    EXPECT_FALSE(browser.unreadableNote.isVisible());
    EXPECT_EQ(contents(), before);

    // One file left gets the singular.
    ASSERT_TRUE(folder.getChildFile("cut.kvset").deleteFile());
    ASSERT_TRUE(folder.getChildFile("noise.kvset").deleteFile());
    // Opening again scans the folder anew, so the note counts the one unreadable file that
    // remains.
    browser.open(false);
    browser.mouseDown(mouseAt(browser, { 200, 450 }));
    EXPECT_EQ(browser.unreadableNote.getText(), "1 file could not be read");
    EXPECT_EQ(browser.unreadableNote.getTooltip(), "Left as they are in the folder: empty.kvset");
}

TEST_F(BrowserTest, ViewWithAUserSetSelected)
{
    // A second set puts an unselected tile beside the selected one in the image.
    rig.addUserSet("Another one");
    writeDetailedSet("Deep Room");
    rig.loadUser("Deep Room");
    browser.open(false);
    ASSERT_EQ(rig.selectedName(), "Deep Room");
    EXPECT_TRUE(matchesGolden(snapshot(browser), "editor/set-browser-user"));
}

TEST_F(BrowserTest, ViewOfASearch)
{
    browser.open(false);
    search("hyp");
    // Set by hand, with no write attempted, so that the image also covers the look of an error
    // message.
    browser.setStatus("Could not write to /nowhere", true);
    EXPECT_TRUE(matchesGolden(snapshot(browser), "editor/set-browser-search"));
}
} // namespace kv::test
