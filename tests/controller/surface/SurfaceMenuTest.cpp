/*
 * Runs menu entries one by one and checks each in two halves. menuAction() sets the overlay and
 * the mode at once and posts the work on patterns, sets and settings, which happens in runJobs().
 * Checks made between the two calls therefore see the old data, and several tests change something
 * in between on purpose. Most tests go through run(), which starts from an open menu without an
 * overlay; the thread tests call menuAction() directly.
 */
#include "controller/surface/MenuItems.h"
#include "controller/surface/SurfaceInputFixture.h"

#include <thread>

// The controller's menu on a real processor: what each entry shows and where
// it leaves the surface, what its posted job does to the patterns, the set
// and the settings, and that posted work waits for the message loop and dies
// with the processor.

namespace kv
{
namespace
{
using Mode = Surface::Mode;

class SurfaceMenuTest : public test::SurfaceInputTest
{
protected:
    // The old overlay is cleared first, so that a title read afterwards can only come from this
    // entry.
    void run(int item)
    {
        surface().setMode(Mode::Menu);
        clearOverlay();
        surface().menuAction(item);
    }

    // Every track of pattern `p` gets a step on at `s`.
    void fillPattern(int p, int s)
    {
        for (int t = 0; t < kNumTracks; ++t)
            processor->changeTrack(p, t, [s](TrackData& d) {
                // Only the on flag changes; unpacking and repacking the word keeps the step's
                // other values.
                Step on = Step::fromWord(d.steps[(size_t) s]);
                on.on = true;
                d.steps[(size_t) s] = on.pack();
            });
    }

    // Names the step that the next UNDO would take back, and is empty when there is none.
    juce::String undoName() { return processor->undoManager.getUndoDescription(); }
};

// The jobs of all entries pile up until the end, so no entry sees the work of an earlier one. The
// last two cases lie just outside the menu, at -1 and kNumMenuItems: they show nothing and end in
// Home.
TEST_F(SurfaceMenuTest, EveryEntryShowsItsOverlayAndLeavesItsMode)
{
    struct Case
    {
        int item;
        const char* title;
        const char* text;
        Mode after;
    };
    // KICK shown, pattern 3, nothing copied yet.
    const Case cases[] = {
        { menu::saveSet, "", "", Mode::Save },
        { menu::copyPattern, "COPIED", "pattern 3", Mode::Home },
        { menu::pastePattern, "NOTHING COPIED", "COPY PATTERN first", Mode::Home },
        { menu::clearPattern, "CLEARED", "pattern 3: UNDO takes it back", Mode::Home },
        { menu::copyTrack, "COPIED", "KICK", Mode::Home },
        { menu::pasteTrack, "NOTHING COPIED", "COPY TRACK first", Mode::Home },
        { menu::clearTrack, "CLEARED", "KICK: UNDO takes it back", Mode::Home },
        { menu::randomTrack, "RANDOM", "KICK: UNDO takes it back", Mode::Home },
        { menu::initSet, "INIT SET", "a kick, hats, and nothing else", Mode::Home },
        { menu::tempo, "", "", Mode::Tempo },
        { menu::sync, "", "", Mode::Menu },
        { menu::midiIn, "", "", Mode::Menu },
        { menu::quality, "", "", Mode::Menu },
        { menu::takeover, "", "", Mode::Menu },
        { menu::panic, "PANIC", "every voice stopped", Mode::Home },
        { menu::about, "", "", Mode::About },
        { -1, "", "", Mode::Home },
        { kNumMenuItems, "", "", Mode::Home },
    };
    for (const Case& c : cases)
    {
        // Patterns count from 0 inside and from 1 on the display, so index 2 is shown as pattern
        // 3. Pattern and section are set again each round, because the expected texts name them.
        engine().currentPattern = 2;
        surface().selectSection(kTrackKick);
        run(c.item);
        EXPECT_EQ(shown().title, c.title) << c.item;
        EXPECT_EQ(shown().text, c.text) << c.item;
        EXPECT_EQ(surface().mode.load(), c.after) << c.item;
    }
    // The copies run only now, so the pastes above found nothing.
    runJobs();
}

TEST_F(SurfaceMenuTest, PatternEntriesActOnThePatternTheyNamed)
{
    fillPattern(2, 5);
    // fillPattern() changes tracks through the processor, so the history is emptied to let
    // canUndo() answer for the copy alone.
    processor->undoManager.clearUndoHistory();
    engine().currentPattern = 2;
    run(menu::copyPattern);
    runJobs();
    EXPECT_TRUE(processor->hasPatternClipboard.load());
    EXPECT_FALSE(processor->undoManager.canUndo()) << "a copy records nothing";

    engine().currentPattern = 4;
    run(menu::pastePattern);
    expectOverlay("PASTED", "into pattern 5");
    runJobs();
    EXPECT_TRUE(processor->bank.copyPattern(4).tracks == processor->bank.copyPattern(2).tracks);
    EXPECT_EQ(undoName(), "Paste pattern");

    // A pattern change taken at the bar before the job runs does not move it.
    fillPattern(5, 9);
    // Patterns 2 and 5 hold different steps and are both kept here: clearing the wrong one would
    // show in pattern 5, and pattern 2 is needed again to check the undo.
    const PatternData five = processor->bank.copyPattern(5);
    const PatternData two = processor->bank.copyPattern(2);
    engine().currentPattern = 2;
    run(menu::clearPattern);
    expectOverlay("CLEARED", "pattern 3: UNDO takes it back");
    // The job has to use the pattern captured when the entry was chosen. Reading the current
    // pattern in the job would clear pattern 5, although the overlay named pattern 3, which is
    // index 2.
    engine().currentPattern = 5;
    runJobs();
    EXPECT_FALSE(processor->bank.hasNotes(2));
    EXPECT_TRUE(processor->bank.copyPattern(5) == five);
    EXPECT_EQ(undoName(), "Clear pattern");

    // One UNDO brings all eight tracks back.
    tap(button::undo);
    // The undo button posts its work as well, so nothing is back before this.
    runJobs();
    EXPECT_TRUE(processor->bank.copyPattern(2).tracks == two.tracks);
}

TEST_F(SurfaceMenuTest, PastingATrackWithNothingCopiedChangesNothing)
{
    // Steps are set first so that a paste of an empty clipboard would be noticed.
    fillPattern(pattern(), 3);
    const TrackData before = track(kTrackKick);
    processor->undoManager.clearUndoHistory();
    run(menu::pasteTrack);
    expectOverlay("NOTHING COPIED", "COPY TRACK first");
    runJobs();
    EXPECT_TRUE(track(kTrackKick) == before);
    EXPECT_FALSE(processor->undoManager.canUndo());
}

TEST_F(SurfaceMenuTest, TrackEntriesNameTheirUndoSteps)
{
    fillPattern(pattern(), 3);
    processor->undoManager.clearUndoHistory();
    // The track is chosen before FX is opened: FX has no track of its own, so the copy falls back
    // to the one chosen last.
    press(button::firstTrackKey + kTrackStab);
    press(button::fx); // in FX the track is the one live MIDI plays
    run(menu::copyTrack);
    expectOverlay("COPIED", "STAB");
    runJobs();
    EXPECT_TRUE(processor->trackClipboard == track(kTrackStab));
    EXPECT_FALSE(processor->undoManager.canUndo());

    press(button::firstTrackKey + kTrackHat);
    run(menu::pasteTrack);
    expectOverlay("PASTED", "into HAT");
    runJobs();
    EXPECT_TRUE(track(kTrackHat) == track(kTrackStab));
    EXPECT_EQ(undoName(), "Paste track");

    run(menu::clearTrack);
    runJobs();
    EXPECT_FALSE(step(kTrackHat, 3).on);
    EXPECT_EQ(undoName(), "Clear track");

    // One run may leave no step called "Random track", so up to five are tried and the loop stops
    // at the first that does.
    for (int tries = 0; tries < 5 && undoName() != "Random track"; ++tries)
    {
        run(menu::randomTrack);
        runJobs();
    }
    EXPECT_EQ(undoName(), "Random track");
}

TEST_F(SurfaceMenuTest, SwitchesToggleInTheirJobsAndStayInTheMenu)
{
    ASSERT_TRUE(engine().followHost.load());
    run(menu::sync);
    EXPECT_TRUE(engine().followHost.load()) << "posted";
    runJobs();
    EXPECT_FALSE(engine().followHost.load());
    // The empty default would come back if nothing had been stored, so "0" also shows that the job
    // wrote the setting.
    EXPECT_EQ(KorvaneProcessor::loadSetting("followHost", ""), "0");

    ASSERT_EQ(engine().midiMode.load(), 0);
    run(menu::midiIn);
    runJobs();
    EXPECT_EQ(engine().midiMode.load(), 1);
    EXPECT_EQ(KorvaneProcessor::loadSetting("midiMode", ""), "1");
    run(menu::midiIn);
    runJobs();
    EXPECT_EQ(engine().midiMode.load(), 0);
    EXPECT_EQ(KorvaneProcessor::loadSetting("midiMode", ""), "0");

    const bool quality = processor->highQuality.load();
    run(menu::quality);
    runJobs();
    EXPECT_EQ(processor->highQuality.load(), ! quality);
    EXPECT_EQ(surface().mode.load(), Mode::Menu);

    // Unlike the switches above, takeover moves at once and only its saving is posted. It goes
    // round three values, so from 1 it would go 2, 0, 1; after three runs it is back at the start,
    // and that is the value the jobs must leave stored.
    const int start = surface().takeover.load();
    for (int i = 1; i <= 3; ++i)
    {
        run(menu::takeover);
        EXPECT_EQ(surface().takeover.load(), (start + i) % 3);
    }
    runJobs();
    EXPECT_EQ(KorvaneProcessor::loadSetting("takeover", ""), juce::String(start));
}

TEST_F(SurfaceMenuTest, PanicOnlyRaisesTheRequestAndInitSetLoadsTheInitSet)
{
    const int64_t loads = processor->setCounter.load();
    run(menu::panic);
    // Panic is only a flag for the engine to pick up: no set is loaded and no undo step is made.
    EXPECT_TRUE(engine().panicRequest.load());
    runJobs();
    EXPECT_EQ(processor->setCounter.load(), loads);
    EXPECT_FALSE(processor->undoManager.canUndo());

    run(menu::initSet);
    runJobs();
    EXPECT_EQ(processor->currentSet().name, "INIT");
    // An index of -1 marks a set that has no place in the library.
    EXPECT_EQ(processor->currentSet().index, -1);
}

TEST_F(SurfaceMenuTest, PostedWorkWaitsForTheLoopWhicheverThreadCalled)
{
    fillPattern(pattern(), 6);
    // Stands in for an input thread. The join makes sure both calls are over, so the unchanged
    // step and MIDI mode show that the work was queued and not done on the calling thread.
    std::thread input([this]
                      {
                          surface().menuAction(menu::clearTrack);
                          surface().menuAction(menu::midiIn);
                      });
    input.join();
    EXPECT_TRUE(step(kTrackKick, 6).on);
    EXPECT_EQ(engine().midiMode.load(), 0);
    runJobs();
    EXPECT_FALSE(step(kTrackKick, 6).on);
    EXPECT_EQ(engine().midiMode.load(), 1);
}

TEST_F(SurfaceMenuTest, PostedWorkNeverRunsAfterTheProcessorIsGone)
{
    // Work is queued from another thread and, after the join, from this one, so both ways of
    // posting are covered when the processor goes.
    std::thread input([this]
                      {
                          surface().menuAction(menu::midiIn);
                          surface().setTakeover(takeover::pickup);
                          surface().button(button::undo, true);
                          surface().button(button::undo, false);
                      });
    input.join();
    surface().menuAction(menu::initSet);
    // Destroyed with the jobs still queued. Running them now must neither touch the dead processor
    // nor write a setting, and the "none" defaults show that neither key was stored.
    processor.reset();
    runJobs();
    EXPECT_EQ(KorvaneProcessor::loadSetting("midiMode", "none"), "none");
    EXPECT_EQ(KorvaneProcessor::loadSetting("takeover", "none"), "none");
}
} // namespace
} // namespace kv
