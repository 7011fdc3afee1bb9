/*
 * Drives the surface's encoder by hand, with turns as signed step counts and pushes as clicks, and
 * reads back mode, cursor, choice and overlay. The walk through the library is tested first, as a
 * static function of row counts, start and delta. The other tests use a real processor on a clock
 * they set themselves. Encoder calls change the surface at once, but loads and saves are posted,
 * so a test must call runJobs() before it looks for their effect.
 */
#include "controller/surface/MenuItems.h"
#include "controller/surface/SurfaceInputFixture.h"
#include "sets/SetLibrary.h"

// The push encoder: the library walk, the menu's cursor, the save screen,
// browsing and loading, the tempo and the about page.

namespace kv
{
namespace
{
using Mode = Surface::Mode;
using Spot = Surface::BrowseSpot;
using Counts = std::array<int, Surface::kBrowseRows>;

// One count per browse row: rows 0 to 7 are the styles and row 8 holds the user's sets.
constexpr Counts kLibrary { 16, 16, 16, 16, 16, 16, 16, 16, 0 };
constexpr Counts kWithUsers { 16, 16, 16, 16, 16, 16, 16, 16, 3 };
constexpr Counts kOneRow { 0, 0, 0, 5, 0, 0, 0, 0, 0 };
constexpr Counts kGaps { 3, 0, 0, 2, 0, 0, 0, 0, 0 };
constexpr Counts kEmpty {};

// The walk treats the rows as one ring and steps over those with a count of 0. With kGaps, { 0, 2
// } is the last set of row 0, so one step on lands on { 3, 0 }, and one step on from { 3, 1 }
// wraps to { 0, 0 }.
TEST(SurfaceBrowseWalk, WalksRowsAndPassesEmptyOnes)
{
    struct Case
    {
        const char* what;
        Counts counts;
        Spot from;
        int delta;
        Spot to;
    };
    // In a ring of 5, index 1 plus 7 is 8, which wraps to 3. A start outside the table is pulled
    // back in first: index 40 in a row of 16 counts as 15, so one step on begins row 5. With no
    // sets at all the start comes back unchanged, so the walk must end without finding a row to
    // stop on.
    const Case cases[] = {
        { "within a row", kLibrary, { 2, 4 }, 1, { 2, 5 } },
        { "last of a style to the next", kLibrary, { 0, 15 }, 1, { 1, 0 } },
        { "past the empty user row", kLibrary, { 7, 15 }, 1, { 0, 0 } },
        { "the user row wraps to style 0", kWithUsers, { 8, 2 }, 1, { 0, 0 } },
        { "last style into the users", kWithUsers, { 7, 15 }, 1, { 8, 0 } },
        { "back from style 0, no users", kLibrary, { 0, 0 }, -1, { 7, 15 } },
        { "back from style 0 to the users", kWithUsers, { 0, 0 }, -1, { 8, 2 } },
        { "three at once", kLibrary, { 0, 14 }, 3, { 1, 1 } },
        { "three back", kLibrary, { 1, 1 }, -3, { 0, 14 } },
        { "one row: forward wraps in it", kOneRow, { 3, 4 }, 1, { 3, 0 } },
        { "one row: back wraps in it", kOneRow, { 3, 0 }, -1, { 3, 4 } },
        { "one row: +3", kOneRow, { 3, 1 }, 3, { 3, 4 } },
        { "one row: +7 goes round", kOneRow, { 3, 1 }, 7, { 3, 3 } },
        { "gaps forward", kGaps, { 0, 2 }, 1, { 3, 0 } },
        { "gaps back", kGaps, { 3, 0 }, -1, { 0, 2 } },
        { "gaps wrap", kGaps, { 3, 1 }, 1, { 0, 0 } },
        { "from an empty row", kGaps, { 5, 0 }, 1, { 0, 0 } },
        { "a stale index past the row", kLibrary, { 4, 40 }, 1, { 5, 0 } },
        { "a row out of range is clamped", kLibrary, { 12, 15 }, 1, { 0, 0 } },
        { "nothing anywhere", kEmpty, { 2, 3 }, 1, { 2, 3 } },
    };
    for (const Case& c : cases)
    {
        const Spot to = Surface::browseWalk(c.counts, c.from, c.delta);
        EXPECT_EQ(to.row, c.to.row) << c.what;
        EXPECT_EQ(to.index, c.to.index) << c.what;
    }
}

class SurfaceEncoderTest : public test::SurfaceInputTest
{
protected:
    // Makes a user set named `name` the current set.
    void loadUserSet(const juce::String& name)
    {
        // The file has to exist before the rescan, and index 0 is the new set only while it is the
        // sole user set. A failed ASSERT in here returns from this helper alone; the calling test
        // goes on.
        test::putUserSet(name + ".kvset", name);
        SetLibrary::get().rescanUser();
        processor->loadSet(8, 0);
        ASSERT_EQ(processor->currentSet().row, 8);
    }
};

TEST_F(SurfaceEncoderTest, TurningFromHomeBrowsesAndAPushLoads)
{
    // The loaded set is { 0, 0 } and the first turn already moves: 0 + 1 is index 1, and the next
    // turn of 2 makes it 3.
    surface().encoder(1);
    EXPECT_EQ(surface().mode.load(), Mode::Browse);
    EXPECT_EQ(surface().browseCategory.load(), 0);
    EXPECT_EQ(surface().browseIndex.load(), 1);
    EXPECT_EQ(surface().browseMs.load(), surface().now());
    surface().encoder(2);
    EXPECT_EQ(surface().browseIndex.load(), 3);

    // Browse never loads by itself.
    later(1000.0);
    // later() moves only the surface's clock; the pump adds real time in which an unwanted load
    // would show.
    test::pump(200);
    EXPECT_EQ(processor->currentSet().index, 0);

    // The push clears the choice at once while the load waits as a posted job, so that job has to
    // carry its own row and index.
    surface().encoderClick();
    EXPECT_EQ(surface().mode.load(), Mode::Home);
    EXPECT_EQ(surface().browseIndex.load(), -1);
    EXPECT_EQ(processor->currentSet().index, 0) << "posted";
    runJobs();
    EXPECT_EQ(processor->currentSet().row, 0);
    EXPECT_EQ(processor->currentSet().index, 3);
}

TEST_F(SurfaceEncoderTest, APushBeforeAnyTurnLoadsNothing)
{
    // The counter is compared, not the current set, because reloading the same set would leave row
    // and index as they were.
    const int64_t loads = processor->setCounter.load();
    surface().encoderClick();
    EXPECT_EQ(surface().mode.load(), Mode::Browse);
    surface().encoderClick();
    EXPECT_EQ(surface().mode.load(), Mode::Home);
    runJobs();
    EXPECT_EQ(processor->setCounter.load(), loads);
}

TEST_F(SurfaceEncoderTest, LeavingBrowseByMenuDropsTheChoice)
{
    const int64_t loads = processor->setCounter.load();
    surface().encoder(1);
    ASSERT_EQ(surface().browseIndex.load(), 1);
    press(button::menu);
    EXPECT_EQ(surface().mode.load(), Mode::Menu);
    EXPECT_EQ(surface().browseIndex.load(), -1);
    // Going past the load delay shows that the timed load does not pick up the dropped choice
    // later.
    later(Surface::kSetLoadDelayMs + 40.0);
    test::pump(250); // the frame thread runs meanwhile
    EXPECT_EQ(processor->setCounter.load(), loads);
}

TEST_F(SurfaceEncoderTest, TheMenuCursorStopsAtBothEnds)
{
    surface().setMode(Mode::Menu);
    surface().encoder(-3);
    EXPECT_EQ(surface().menuCursor.load(), 0);
    surface().encoder(20);
    EXPECT_EQ(surface().menuCursor.load(), kNumMenuItems - 1);
    // One back from the last entry, 15, is 14; the literal holds only for a menu of 16 entries.
    surface().encoder(-1);
    EXPECT_EQ(surface().menuCursor.load(), 14);
}

TEST_F(SurfaceEncoderTest, AboutClosesOnATurnOrAPush)
{
    surface().setMode(Mode::About);
    surface().encoder(1);
    EXPECT_EQ(surface().mode.load(), Mode::Home);
    EXPECT_EQ(surface().browseIndex.load(), -1) << "the turn only closed it";
    surface().setMode(Mode::About);
    surface().encoderClick();
    EXPECT_EQ(surface().mode.load(), Mode::Home);
}

TEST_F(SurfaceEncoderTest, TheTempoTurnsFromTheParameterByOneBpm)
{
    // Parameter and engine are made to differ: a turn that started from the engine's 128 would
    // give 129, not 121.
    processor->setValue(param::grvTempo, 120.0f, false);
    ASSERT_EQ(engine().tempo.load(), 128.0f) << "no block has run";
    surface().setMode(Mode::Menu);
    surface().menuAction(menu::tempo);
    EXPECT_EQ(surface().mode.load(), Mode::Tempo);
    surface().encoder(1);
    EXPECT_EQ(raw(param::grvTempo), 121.0f);
    surface().encoder(-2);
    EXPECT_EQ(raw(param::grvTempo), 119.0f);
    // 119 - 100 is 19, which is held at the lower limit of 60; 60 + 300 then stops at 200.
    surface().encoder(-100);
    EXPECT_EQ(raw(param::grvTempo), 60.0f);
    surface().encoder(300);
    EXPECT_EQ(raw(param::grvTempo), 200.0f);
    surface().encoderClick();
    EXPECT_EQ(surface().mode.load(), Mode::Menu);
}

TEST_F(SurfaceEncoderTest, TheSaveChoiceFlipsOnlyForAUserSet)
{
    surface().menuAction(menu::saveSet);
    EXPECT_EQ(surface().mode.load(), Mode::Save);
    EXPECT_EQ(surface().saveChoice.load(), 0);
    surface().encoder(1);
    surface().encoder(-1);
    EXPECT_EQ(surface().saveChoice.load(), 0) << "a factory set saves as new";

    loadUserSet("Mine");
    surface().menuAction(menu::saveSet);
    EXPECT_EQ(surface().saveChoice.load(), 1) << "a user set opens on overwrite";
    // Neither size nor direction matters here: each of these turns ends on the other choice, so
    // the three go from 1 to 0, 1 and 0.
    for (const int delta : { 1, -1, 5 })
    {
        const int before = surface().saveChoice.load();
        surface().encoder(delta);
        EXPECT_EQ(surface().saveChoice.load(), 1 - before) << delta;
    }
}

TEST_F(SurfaceEncoderTest, SavingNewAndOverwritingShowTheNameSavedUnder)
{
    // Read before saving, because the save makes the new user set the current one.
    const juce::String name = processor->currentSet().name;
    surface().menuAction(menu::saveSet);
    surface().encoderClick();
    EXPECT_EQ(surface().mode.load(), Mode::Home);
    EXPECT_EQ(shown().title, "") << "the save has not run yet";
    runJobs();
    expectOverlay("SAVED", name);
    EXPECT_EQ(processor->currentSet().row, 8);

    // Again as a new set: one turn from OVERWRITE.
    surface().menuAction(menu::saveSet);
    surface().encoder(1);
    surface().encoderClick();
    runJobs();
    expectOverlay("SAVED", name + " 2");
    const int users = SetLibrary::get().count(8);
    EXPECT_EQ(users, 2);

    // Overwriting keeps the name and the number of sets.
    surface().menuAction(menu::saveSet);
    // No turn this time: the current set is a user set by now, so the screen opens on overwrite.
    surface().encoderClick();
    runJobs();
    expectOverlay("SAVED", name + " 2");
    EXPECT_EQ(SetLibrary::get().count(8), users);
}

TEST_F(SurfaceEncoderTest, AFailedSaveIsReported)
{
    // A plain file takes the place of a folder two levels above the user folder, so nothing below
    // it can be created and the save must fail. The parent has to exist first, or the file itself
    // could not be written.
    const juce::File studio = SetLibrary::userFolder().getParentDirectory().getParentDirectory();
    ASSERT_TRUE(studio.getParentDirectory().createDirectory());
    ASSERT_TRUE(studio.replaceWithText("in the way"));
    surface().menuAction(menu::saveSet);
    surface().encoderClick();
    runJobs();
    expectOverlay("NOT SAVED", "the disk refused");
    EXPECT_EQ(processor->currentSet().row, 0);
}
} // namespace
} // namespace kv
