#include "editor/EditorFixture.h"
#include "editor/browser/BrowserRig.h"
#include "editor/browser/DesktopFiles.h"
#include "processor/ProcessorFixture.h"
#include "sets/SetLibrary.h"

#include <iterator>

namespace kv::test
{
namespace
{
class BrowserActionsTest : public EditorTest
{
protected:
    static SetLibrary& lib() { return SetLibrary::get(); }
    static juce::File userFile(const juce::String& fileName) { return SetLibrary::userFolder().getChildFile(fileName); }
    juce::File trash() const { return rig.home.folder().getChildFile(".local/share/Trash"); }

    // Opens on the user tab with the tile called `name` chosen.
    void openOnUserTile(const juce::String& name)
    {
        browser.open(false);
        browser.mouseDown(mouseAt(browser, { 200, 450 }));
        ASSERT_EQ(browser.tab, 8);
        const int index = rig.listed().indexOf(name);
        ASSERT_GE(index, 0) << name;
        browser.choose(index, false);
    }

    // A click on an action button: a press and a release inside it.
    static void press(SetBrowser::ActionButton& button)
    {
        button.mouseDown(mouseAt(button, { 5, 5 }));
        button.mouseUp(mouseAt(button, { 5, 5 }));
    }

    // What another processor of this process does to the shared library.
    static void saveElsewhere(const juce::String& name)
    {
        Set set = Set::init();
        set.name = name;
        ASSERT_GE(lib().saveUser(set, {}), 0);
    }

    BrowserRig rig;
    KorvaneProcessor& processor = *rig.processor;
    SetBrowser& browser = *rig.browser;
};
} // namespace

TEST_F(BrowserActionsTest, AButtonActsOnAReleaseInsideItWhileItAndItsParentsAreEnabled)
{
    int clicks = 0;
    juce::Component parent;
    SetBrowser::ActionButton button("GO", [&clicks] { ++clicks; });
    parent.addAndMakeVisible(button);
    button.setBounds(0, 0, 80, 30);

    button.mouseDown(mouseAt(button, { 5, 5 }));
    EXPECT_TRUE(button.pressed);
    EXPECT_EQ(clicks, 0);
    button.mouseUp(mouseAt(button, { 90, 5 }));
    EXPECT_FALSE(button.pressed);
    EXPECT_EQ(clicks, 0);
    press(button);
    EXPECT_EQ(clicks, 1);
    parent.setEnabled(false);
    press(button);
    parent.setEnabled(true);
    button.setEnabled(false);
    press(button);
    EXPECT_EQ(clicks, 1);
}

TEST_F(BrowserActionsTest, SaveAsNewKeepsTheFactoryNameNumbersItWhenTakenAndSelectsTheNewTile)
{
    processor.loadSet(2, 3);
    const juce::String name = lib().name(2, 3);
    browser.open(false);
    for (const juce::String& expected : { name, name + " 2" })
    {
        browser.nameEditor.clear();
        press(*browser.saveNewButton);
        EXPECT_EQ(browser.liveStatus(), "Saved \"" + expected + "\" to your sets.");
        EXPECT_FALSE(browser.statusError);
        EXPECT_EQ(browser.tab, 8);
        EXPECT_EQ(rig.selectedName(), expected);
        EXPECT_EQ(browser.nameEditor.getText(), expected);
        EXPECT_EQ(processor.currentSet().name, expected);
        EXPECT_TRUE(browser.overwriteButton->isEnabled());
    }
    EXPECT_EQ(rig.listed(), juce::StringArray(name, name + " 2"));

    // Return in the name field saves under the typed name.
    browser.nameEditor.setText("  Night Shift ", false);
    browser.textEditorReturnKeyPressed(browser.nameEditor);
    EXPECT_EQ(browser.liveStatus(), "Saved \"Night Shift\" to your sets.");
}

TEST_F(BrowserActionsTest, ASaveThatCannotWriteSaysWhereInRed)
{
    // A file stands where the user folder should be.
    const juce::File folder = SetLibrary::userFolder();
    ASSERT_TRUE(folder.getParentDirectory().createDirectory());
    ASSERT_TRUE(folder.replaceWithText("not a folder"));
    processor.loadSet(1, 1);
    browser.open(false);
    press(*browser.saveNewButton);
    EXPECT_EQ(browser.liveStatus(), "Could not write to " + folder.getFullPathName());
    EXPECT_TRUE(browser.statusError);
    EXPECT_EQ(browser.tab, 1);
    EXPECT_EQ(processor.currentSet().row, 1);
}

TEST_F(BrowserActionsTest, OverwriteIsOnlyOfferedForALoadedUserSetWhoseFileExists)
{
    const juce::File file = rig.addUserSet("Keeper");
    struct Case
    {
        const char* what;
        std::function<void()> load;
        bool enabled;
    };
    const Case cases[] = {
        { "factory", [&] { processor.loadSet(0, 4); }, false },
        { "INIT", [&] { processor.initSet(); }, false },
        { "user", [&] { rig.loadUser("Keeper"); }, true },
        { "user, its file deleted behind our back", [&] { file.deleteFile(); }, false },
    };
    for (const Case& c : cases)
    {
        c.load();
        browser.open(false);
        EXPECT_EQ(browser.overwriteButton->isEnabled(), c.enabled) << c.what;
    }
}

TEST_F(BrowserActionsTest, OverwriteWritesTheLoadedSetsOwnFile)
{
    const juce::File file = rig.addUserSet("Keeper");
    rig.loadUser("Keeper");
    processor.setValue(param::grvTempo, 133.0f, false);
    browser.open(false);
    press(*browser.overwriteButton);
    EXPECT_EQ(browser.liveStatus(), "Saved \"Keeper\" to your sets.");
    EXPECT_EQ(rig.listed(), juce::StringArray("Keeper"));
    EXPECT_EQ(lib().copy(8, 0).values[param::grvTempo], 133.0f);
    EXPECT_EQ(lib().copy(8, 0).file, file);
}

TEST_F(BrowserActionsTest, RenameWritesTheNewNameIntoTheSameFileAndReSortsTheTile)
{
    const juce::File aaa = rig.addUserSet("Aaa");
    rig.addUserSet("Bbb");
    rig.addUserSet("Ccc");
    rig.loadUser("Aaa");
    openOnUserTile("Aaa");
    const juce::String before = aaa.loadFileAsString();

    // OK with the name unchanged or blank writes nothing and says nothing.
    for (const juce::String& typed : { juce::String("Aaa"), juce::String("   ") })
    {
        press(*browser.renameButton);
        EXPECT_TRUE(browser.renaming);
        EXPECT_TRUE(browser.renameEditor.isVisible());
        EXPECT_EQ(browser.renameEditor.getText(), "Aaa");
        EXPECT_EQ(browser.renameButton->text, "OK");
        browser.renameEditor.setText(typed, false);
        press(*browser.renameButton);
        EXPECT_FALSE(browser.renaming);
        EXPECT_FALSE(browser.renameEditor.isVisible());
        EXPECT_EQ(browser.renameButton->text, "RENAME");
        EXPECT_EQ(browser.liveStatus(), "");
        EXPECT_EQ(aaa.loadFileAsString(), before);
    }

    press(*browser.renameButton);
    browser.renameEditor.setText(" Zed ", false);
    browser.textEditorReturnKeyPressed(browser.renameEditor);
    EXPECT_EQ(browser.liveStatus(), "Renamed to \"Zed\".");
    EXPECT_FALSE(browser.statusError);
    EXPECT_EQ(rig.listed(), juce::StringArray("Bbb", "Ccc", "Zed"));
    EXPECT_EQ(rig.selectedName(), "Zed");
    EXPECT_TRUE(aaa.existsAsFile());
    EXPECT_FALSE(userFile("Zed.kvset").exists());
    EXPECT_EQ(lib().userIndexOfFile(aaa), 2);
    // The loaded set was the renamed one.
    EXPECT_EQ(processor.currentSet().name, "Zed");
    EXPECT_EQ(processor.currentSet().index, 2);

    // Escape in the field cancels.
    press(*browser.renameButton);
    browser.textEditorEscapeKeyPressed(browser.renameEditor);
    EXPECT_FALSE(browser.renaming);
    EXPECT_FALSE(browser.renameEditor.isVisible());
    EXPECT_TRUE(browser.isVisible());
}

// Two tiles of one name cannot be told apart: a rename to a name another set
// has takes the number SAVE AS NEW would give, and the status says so. The
// renamed set itself does not count, so a change of letter case is kept.
TEST_F(BrowserActionsTest, RenameToANameAnotherSetHasNumbersItAsSaveAsNewWould)
{
    rig.addUserSet("SetA");
    rig.addUserSet("SetB");
    rig.addUserSet("SetC");
    rig.addUserSet("SetD");
    struct Case
    {
        const char* tile;
        const char* typed;
        const char* listed; // the user row afterwards, "A|B"
        const char* status;
    };
    const Case cases[] = {
        { "SetA", "SetB", "SetB|SetB 2|SetC|SetD", "Renamed to \"SetB 2\": another set is called \"SetB\"." },
        { "SetC", "setb", "SetB|SetB 2|setb 3|SetD", "Renamed to \"setb 3\": another set is called \"setb\"." },
        { "SetD", "SETD", "SetB|SetB 2|setb 3|SETD", "Renamed to \"SETD\"." },
        // The number it would get is the name it has: nothing is written.
        { "SetB 2", "SetB", "SetB|SetB 2|setb 3|SETD",
          "Another set is called \"SetB\"; the name stays \"SetB 2\"." },
    };
    for (const Case& c : cases)
    {
        openOnUserTile(c.tile);
        const juce::File file = browser.selectedEntry()->file;
        const juce::String before = file.loadFileAsString();
        press(*browser.renameButton);
        browser.renameEditor.setText(c.typed, false);
        press(*browser.renameButton);
        EXPECT_EQ(rig.listed().joinIntoString("|"), c.listed) << c.tile;
        EXPECT_EQ(browser.liveStatus(), c.status) << c.tile;
        EXPECT_FALSE(browser.statusError);
        EXPECT_EQ(rig.selectedName(), lib().copy(8, lib().userIndexOfFile(file)).name) << c.tile;
        if (juce::String(c.status).startsWith("Another"))
        {
            EXPECT_EQ(file.loadFileAsString(), before);
        }
    }
}

TEST_F(BrowserActionsTest, RenamingASetThatWentAwayFails)
{
    const juce::File bbb = rig.addUserSet("Bbb");
    openOnUserTile("Bbb");
    press(*browser.renameButton);
    browser.renameEditor.setText("New", false);
    ASSERT_TRUE(bbb.deleteFile());
    lib().rescanUser();
    press(*browser.renameButton);
    EXPECT_EQ(browser.liveStatus(), "Could not rename.");
    EXPECT_TRUE(browser.statusError);
    EXPECT_FALSE(userFile("New.kvset").exists());
    EXPECT_FALSE(bbb.exists());
}

// Another instance saved the set after this browser's scan: the rename is
// written onto that newer save and changes only the name inside it.
TEST_F(BrowserActionsTest, ARenameKeepsWhatWasSavedSinceTheScan)
{
    const juce::File file = rig.addUserSet("Aaa");
    openOnUserTile("Aaa");
    Set newer = Set::init();
    newer.name = "Aaa";
    newer.values[param::grvTempo] = 133.0f;
    ASSERT_TRUE(writeSetFile(newer, file));

    press(*browser.renameButton);
    browser.renameEditor.setText("Zed", false);
    press(*browser.renameButton);
    EXPECT_EQ(browser.liveStatus(), "Renamed to \"Zed\".");
    Set written;
    ASSERT_TRUE(SetLibrary::readUserFile(file, written));
    EXPECT_EQ(written.name, "Zed");
    EXPECT_EQ(written.values[param::grvTempo], 133.0f);
    EXPECT_EQ(lib().copy(8, lib().userIndexOfFile(file)).values[param::grvTempo], 133.0f);
}

// A listed set whose file can no longer be read or parsed is not renamed: the
// file stays as it is and the status says so.
TEST_F(BrowserActionsTest, ARenameOfAFileThatCannotBeReadWritesNothing)
{
    // Cut off half-way, another root, empty.
    for (const int kind : { 0, 1, 2 })
    {
        SCOPED_TRACE(kind);
        const juce::File file = rig.addUserSet("Bbb");
        const juce::String whole = file.loadFileAsString();
        const juce::String content = kind == 0 ? whole.substring(0, whole.length() / 2)
                                     : kind == 1 ? juce::String("<Other/>")
                                                 : juce::String();
        openOnUserTile("Bbb");
        press(*browser.renameButton);
        browser.renameEditor.setText("New", false);
        ASSERT_TRUE(file.replaceWithText(content));
        press(*browser.renameButton);
        EXPECT_EQ(browser.liveStatus(), "Could not rename.");
        EXPECT_TRUE(browser.statusError);
        EXPECT_EQ(file.loadFileAsString(), content);
        EXPECT_FALSE(userFile("New.kvset").exists());
        ASSERT_TRUE(file.deleteFile());
    }
}

// The name field names the set that is loaded: after a tile is chosen, after
// the loaded set is renamed and after a load is undone. What the user typed
// stays.
TEST_F(BrowserActionsTest, TheNameFieldFollowsTheLoadedSet)
{
    const juce::File xxx = rig.addUserSet("Xxx");
    const juce::File yyy = rig.addUserSet("Yyy");
    rig.loadUser("Xxx");
    openOnUserTile("Xxx");
    EXPECT_EQ(browser.nameEditor.getText(), "Xxx");
    const juce::String xxxBefore = xxx.loadFileAsString();

    // A tile: OVERWRITE keeps the chosen set's own name and leaves the other file alone.
    browser.choose(rig.listed().indexOf("Yyy"), false);
    EXPECT_EQ(browser.nameEditor.getText(), "Yyy");
    press(*browser.overwriteButton);
    EXPECT_EQ(browser.liveStatus(), "Saved \"Yyy\" to your sets.");
    EXPECT_EQ(lib().copy(8, lib().userIndexOfFile(yyy)).name, "Yyy");
    EXPECT_EQ(xxx.loadFileAsString(), xxxBefore);

    // A rename of the loaded set: SAVE AS NEW makes no second set under the old name.
    press(*browser.renameButton);
    browser.renameEditor.setText("Zed", false);
    press(*browser.renameButton);
    EXPECT_EQ(browser.nameEditor.getText(), "Zed");
    press(*browser.saveNewButton);
    EXPECT_EQ(rig.listed(), juce::StringArray("Xxx", "Zed", "Zed 2"));
    EXPECT_EQ(browser.nameEditor.getText(), "Zed 2");

    // Undo of a load, noticed on the content's refresh.
    browser.choose(rig.listed().indexOf("Xxx"), false);
    EXPECT_EQ(browser.nameEditor.getText(), "Xxx");
    ASSERT_TRUE(processor.undo(false));
    browser.followOutsideChanges();
    EXPECT_EQ(browser.nameEditor.getText(), "Zed 2");
    EXPECT_EQ(processor.currentSet().name, "Zed 2");

    // Typed into: the typed name stays through the next loads.
    browser.nameEditor.setText("Mine", false);
    browser.textEditorTextChanged(browser.nameEditor);
    browser.choose(rig.listed().indexOf("Xxx"), false);
    ASSERT_TRUE(processor.undo(false));
    browser.followOutsideChanges();
    EXPECT_EQ(browser.nameEditor.getText(), "Mine");
}

TEST_F(BrowserActionsTest, RenameAndDeleteNeedAUserTile)
{
    processor.loadSet(0, 0);
    browser.open(false);
    EXPECT_FALSE(browser.renameButton->isEnabled());
    EXPECT_FALSE(browser.deleteButton->isEnabled());
    browser.doRename();
    browser.doDelete();
    EXPECT_FALSE(browser.renaming);
    EXPECT_FALSE(browser.confirmDelete);
    EXPECT_EQ(browser.liveStatus(), "");
}

TEST_F(BrowserActionsTest, DeleteAsksFirstAndAnotherTileCancelsTheQuestion)
{
    rig.addUserSet("Aaa");
    rig.addUserSet("Bbb");
    openOnUserTile("Aaa");
    press(*browser.deleteButton);
    EXPECT_TRUE(browser.confirmDelete);
    EXPECT_EQ(browser.deleteButton->text, "CONFIRM DELETE");
    EXPECT_EQ(browser.liveStatus(), "Press again to move it to the Trash.");
    EXPECT_FALSE(browser.statusError);

    browser.choose(1, false);
    EXPECT_FALSE(browser.confirmDelete);
    EXPECT_EQ(browser.deleteButton->text, "DELETE");
    press(*browser.deleteButton);
    EXPECT_EQ(browser.deleteButton->text, "CONFIRM DELETE");
    EXPECT_EQ(rig.listed(), juce::StringArray("Aaa", "Bbb"));
}

TEST_F(BrowserActionsTest, ConfirmedDeleteMovesTheFileToTheTrashAndSelectsTheNextTile)
{
    const juce::File bbb = rig.addUserSet("Bbb");
    rig.addUserSet("Aaa");
    rig.addUserSet("Ccc");
    rig.loadUser("Bbb");
    const float tempo = processor.rawValues[param::grvTempo]->load();
    openOnUserTile("Bbb");
    press(*browser.deleteButton);
    press(*browser.deleteButton);

    EXPECT_EQ(browser.liveStatus(), "\"Bbb\" moved to the Trash.");
    EXPECT_FALSE(browser.statusError);
    EXPECT_FALSE(bbb.exists());
    EXPECT_TRUE(trash().getChildFile("files/Bbb.kvset").existsAsFile());
    const juce::String info = trash().getChildFile("info/Bbb.kvset.trashinfo").loadFileAsString();
    EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=" + desktop::trashInfoPath(bbb) + "\nDeletionDate=")) << info;
    EXPECT_EQ(rig.listed(), juce::StringArray("Aaa", "Ccc"));
    EXPECT_EQ(rig.selectedName(), "Ccc");
    EXPECT_EQ(browser.deleteButton->text, "DELETE");

    // The deleted set keeps playing, now a set without a file.
    const CurrentSet current = processor.currentSet();
    EXPECT_EQ(current.name, "Bbb");
    EXPECT_EQ(current.row, 8);
    EXPECT_EQ(current.index, -1);
    EXPECT_EQ(current.userFile, juce::File());
    EXPECT_EQ(processor.rawValues[param::grvTempo]->load(), tempo);
    EXPECT_FALSE(browser.overwriteButton->isEnabled());

    // The last tile deleted: the selection moves back onto the new last one.
    press(*browser.deleteButton);
    press(*browser.deleteButton);
    EXPECT_EQ(rig.listed(), juce::StringArray("Aaa"));
    EXPECT_EQ(rig.selectedName(), "Aaa");
}

// "Press again to move it to the Trash" is a promise: where no trash can
// take the set, that press deletes nothing, says so, and only a further press
// deletes it for good. Choosing another tile in between keeps the set.
TEST_F(BrowserActionsTest, ASetNoTrashCanTakeIsDeletedOnlyAfterAFurtherConfirmation)
{
    const juce::File bbb = rig.addUserSet("Bbb");
    rig.addUserSet("Ccc");
    // The trash cannot be made: a file stands where its folder would go.
    ASSERT_TRUE(trash().getParentDirectory().createDirectory());
    ASSERT_TRUE(trash().replaceWithText("in the way"));
    openOnUserTile("Bbb");
    for (const bool changeOfMind : { true, false })
    {
        press(*browser.deleteButton);
        press(*browser.deleteButton);
        EXPECT_EQ(browser.liveStatus(), "\"Bbb\" cannot go to the Trash. Press again to delete it for good.");
        EXPECT_TRUE(browser.statusError);
        EXPECT_EQ(browser.deleteButton->text, "DELETE FOR GOOD");
        EXPECT_TRUE(bbb.existsAsFile());
        EXPECT_EQ(rig.listed(), juce::StringArray({ "Bbb", "Ccc" }));
        if (changeOfMind)
        {
            browser.choose(rig.listed().indexOf("Ccc"), false);
            browser.choose(rig.listed().indexOf("Bbb"), false);
            EXPECT_EQ(browser.deleteButton->text, "DELETE");
            EXPECT_TRUE(bbb.existsAsFile());
        }
    }
    press(*browser.deleteButton);
    EXPECT_EQ(browser.liveStatus(), "\"Bbb\" deleted for good.");
    EXPECT_FALSE(bbb.exists());
    EXPECT_EQ(rig.listed(), juce::StringArray("Ccc"));
}

TEST_F(BrowserActionsTest, DeletingAFileAlreadyGoneReportsItMovedAndDropsTheTile)
{
    const juce::File bbb = rig.addUserSet("Bbb");
    openOnUserTile("Bbb");
    ASSERT_TRUE(bbb.deleteFile());
    press(*browser.deleteButton);
    press(*browser.deleteButton);
    EXPECT_EQ(browser.liveStatus(), "\"Bbb\" moved to the Trash.");
    EXPECT_TRUE(rig.listed().isEmpty());
    EXPECT_EQ(browser.selected, -1);
}

TEST_F(BrowserActionsTest, DeletingASetNoLongerListedFails)
{
    const juce::File bbb = rig.addUserSet("Bbb");
    openOnUserTile("Bbb");
    press(*browser.deleteButton);
    ASSERT_TRUE(bbb.deleteFile());
    lib().rescanUser();
    const juce::int64 revision = lib().revision.load();
    press(*browser.deleteButton);
    EXPECT_EQ(browser.liveStatus(), "Could not delete.");
    EXPECT_TRUE(browser.statusError);
    EXPECT_EQ(lib().revision.load(), revision); // nothing was rescanned
}

TEST_F(BrowserActionsTest, InitSetLoadsTheInitSet)
{
    processor.loadSet(5, 5);
    browser.open(false);
    press(*browser.initButton);
    EXPECT_EQ(browser.liveStatus(), "A kick on the beat, hats between, and nothing else.");
    EXPECT_FALSE(browser.statusError);
    EXPECT_EQ(processor.currentSet().name, "INIT");
    EXPECT_EQ(processor.currentSet().index, -1);
    browser.followOutsideChanges();
    EXPECT_EQ(browser.selected, 5); // the INIT set has no tile to move to

    press(*browser.closeButton);
    EXPECT_FALSE(browser.isVisible());
    EXPECT_EQ(rig.closes, 1);
}

// A confirmation belongs to the set it was given for. Another processor saving
// "Aaa" re-sorts the user row; the tile in Bbb's old place is then Aaa.
TEST_F(BrowserActionsTest, AReSortedListNeitherDeletesNorRenamesTheWrongSet)
{
    const juce::File bbb = rig.addUserSet("Bbb");
    openOnUserTile("Bbb");
    press(*browser.deleteButton);
    saveElsewhere("Aaa");
    browser.followOutsideChanges();
    EXPECT_EQ(rig.listed(), juce::StringArray("Aaa", "Bbb"));
    EXPECT_EQ(rig.selectedName(), "Bbb");
    EXPECT_FALSE(browser.confirmDelete);
    EXPECT_EQ(browser.deleteButton->text, "DELETE");
    press(*browser.deleteButton);
    EXPECT_EQ(browser.deleteButton->text, "CONFIRM DELETE");
    EXPECT_TRUE(bbb.existsAsFile());
    EXPECT_TRUE(userFile("Aaa.kvset").existsAsFile());

    // Confirmed before the view has caught up with another save: the
    // confirmed set goes, not the one that took its place.
    saveElsewhere("Abc");
    press(*browser.deleteButton);
    EXPECT_FALSE(bbb.exists());
    EXPECT_TRUE(userFile("Aaa.kvset").existsAsFile());
    EXPECT_TRUE(userFile("Abc.kvset").existsAsFile());
    EXPECT_EQ(browser.liveStatus(), "\"Bbb\" moved to the Trash.");

    // A rename in progress is dropped the same way, and a late OK renames the right file.
    openOnUserTile("Abc");
    press(*browser.renameButton);
    saveElsewhere("A0");
    browser.followOutsideChanges();
    EXPECT_FALSE(browser.renaming);
    EXPECT_EQ(browser.renameButton->text, "RENAME");
    press(*browser.renameButton);
    browser.renameEditor.setText("Zzz", false);
    saveElsewhere("A1");
    press(*browser.renameButton);
    EXPECT_EQ(lib().copy(8, lib().userIndexOfFile(userFile("Abc.kvset"))).name, "Zzz");
    EXPECT_EQ(lib().copy(8, lib().userIndexOfFile(userFile("Aaa.kvset"))).name, "Aaa");
}

// Opening rescans; the loaded set's index is refreshed before it selects a tile.
TEST_F(BrowserActionsTest, OpeningAfterAnotherSaveMarksTheLoadedSetNotTheOneInItsOldPlace)
{
    const juce::File bbb = rig.addUserSet("Bbb");
    rig.loadUser("Bbb");
    ASSERT_EQ(processor.currentSet().index, 0);
    saveElsewhere("Aaa");
    EXPECT_EQ(processor.currentSet().index, 0);

    browser.open(false);
    EXPECT_EQ(rig.listed(), juce::StringArray("Aaa", "Bbb"));
    EXPECT_EQ(rig.selectedName(), "Bbb");
    EXPECT_EQ(processor.currentSet().index, 1);
    EXPECT_EQ(processor.currentSet().userFile, bbb);

    // The same after a rescan while the browser is open.
    saveElsewhere("Abc");
    browser.followOutsideChanges();
    EXPECT_EQ(processor.currentSet().index, 2);
    EXPECT_EQ(rig.selectedName(), "Bbb");
    EXPECT_EQ(rig.listed(), juce::StringArray("Aaa", "Abc", "Bbb"));
}

// A name, typed or restored from a host's state, only ever names a set inside
// the user folder.
TEST_F(BrowserActionsTest, NamesFromOutsideStayInTheUserFolder)
{
    const char* const names[] = { "../../escape", "~/home-escape", "..", "a/b\\c", "/etc/passwd", "   " };
    const juce::File folder = SetLibrary::userFolder();
    const auto filesOutside = [&] {
        juce::StringArray paths;
        for (const auto& f : rig.home.folder().findChildFiles(juce::File::findFiles, true))
            if (! f.isAChildOf(folder) && f != KorvaneProcessor::settingsFile())
                paths.add(f.getFullPathName());
        return paths;
    };
    const juce::StringArray before = filesOutside();
    browser.open(false);
    for (const char* name : names)
    {
        SCOPED_TRACE(name);
        browser.nameEditor.setText(name, false);
        browser.textEditorReturnKeyPressed(browser.nameEditor);
        EXPECT_FALSE(browser.statusError);
        EXPECT_EQ(processor.currentSet().userFile.getParentDirectory(), folder);

        // The same name restored as the current set's, then saved with an empty field.
        auto state = std::make_unique<juce::XmlElement>("KorvaneState");
        state->setAttribute("setName", name);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary(*state, block);
        processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
        ASSERT_EQ(processor.currentSet().name, name);
        browser.nameEditor.clear();
        press(*browser.saveNewButton);
        EXPECT_FALSE(browser.statusError);
        EXPECT_EQ(processor.currentSet().userFile.getParentDirectory(), folder);
    }
    EXPECT_EQ(filesOutside(), before);
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), 2 * static_cast<int>(std::size(names)));
}
} // namespace kv::test
