#include "controller/TestHost.h"
#include "controller/surface/SurfaceInputFixture.h"

#include <thread>

// The controller's buttons on a real processor: sections, pages, mutes and
// switches, STEP holds and step keys, the transport, and the timed presses
// whose work is posted.

namespace kv
{
namespace
{
using Mode = Surface::Mode;

// Adds nothing to the fixture; it gives these tests their own suite name.
class SurfaceButtonsTest : public test::SurfaceInputTest
{
};

TEST_F(SurfaceButtonsTest, TrackKeysSelectASectionThenStepThroughItsPages)
{
    press(button::firstTrackKey + kTrackClap);
    EXPECT_EQ(surface().section.load(), kTrackClap);
    EXPECT_EQ(engine().selectedTrack.load(), kTrackClap);
    const int pages = surface().numPages();
    ASSERT_GT(pages, 1);
    // The press that selected the section left it on its first page, so press i lands on page i
    // and the last one wraps: with 4 pages the loop sees 1, 2, 3, 0.
    for (int i = 1; i <= pages; ++i)
    {
        press(button::firstTrackKey + kTrackClap);
        EXPECT_EQ(surface().page.load(), i % pages) << i;
    }
    // The section remembers its page.
    press(button::firstTrackKey + kTrackClap);
    press(button::fx);
    EXPECT_EQ(surface().section.load(), kFxSection);
    // FX changes the section shown on the surface, but the engine keeps the last track, as FX is
    // not a track.
    EXPECT_EQ(engine().selectedTrack.load(), kTrackClap);
    press(button::firstTrackKey + kTrackClap);
    // The press before FX left page 1. Coming back restores it, and the returning press does not
    // also step on.
    EXPECT_EQ(surface().page.load(), 1);
}

TEST_F(SurfaceButtonsTest, MuteModeTogglesOneTrackAndAllOnClearsEveryMuteAndSolo)
{
    tap(button::mute);
    EXPECT_TRUE(surface().muteMode.load());
    expectOverlay("MUTE", "the track buttons mute and unmute; FX: all on");

    press(button::firstTrackKey + kTrackKick);
    EXPECT_EQ(raw(param::track(kTrackKick, param::mute)), 1.0f);
    EXPECT_EQ(raw(param::track(kTrackClap, param::mute)), 0.0f);
    expectOverlay("KICK", "MUTED");
    press(button::firstTrackKey + kTrackKick);
    EXPECT_EQ(raw(param::track(kTrackKick, param::mute)), 0.0f);
    expectOverlay("KICK", "ON");
    EXPECT_EQ(surface().section.load(), 0) << "keys do not select in mute mode";

    // These two tracks were not touched by the keys above, so the loop below shows that the FX key
    // clears mutes and solos set elsewhere too.
    processor->setValue(param::track(kTrackHat, param::mute), 1.0f, false);
    processor->setValue(param::track(kTrackStab, param::solo), 1.0f, false);
    press(button::fx);
    for (int t = 0; t < kNumTracks; ++t)
    {
        EXPECT_EQ(raw(param::track(t, param::mute)), 0.0f) << t;
        EXPECT_EQ(raw(param::track(t, param::solo)), 0.0f) << t;
    }
    expectOverlay("ALL ON", "every track playing, no solo");
    // In mute mode the FX key means all on, so it must not open the FX section as it does
    // otherwise.
    EXPECT_NE(surface().section.load(), kFxSection);

    tap(button::mute);
    EXPECT_FALSE(surface().muteMode.load()) << "a second press leaves";
}

TEST_F(SurfaceButtonsTest, MuteHeldLongActsAsAMomentarySwitch)
{
    // A press of 449 ms is a tap and leaves mute mode on; from 450 ms it is a hold, and the
    // release switches the mode off again.
    for (const auto& [heldMs, stays] : { std::pair { 449.0, true }, std::pair { 450.0, false } })
    {
        // Each case must start with the mode off, because the first one leaves it on and the next
        // press would then toggle it off.
        surface().muteMode = false;
        hold(button::mute, heldMs);
        EXPECT_EQ(surface().muteMode.load(), stays) << heldMs;
        EXPECT_EQ(surface().mutePressMs.load(), -1.0);
    }
}

TEST_F(SurfaceButtonsTest, StepKeysOnTheLastStepPageOfATwelveStepTrack)
{
    setLength(kTrackKick, 12);
    // A step page shows 8 steps, so 12 steps need two pages: 1-8 on the first and 9-12 on the
    // second.
    const int steps9to12 = firstStepPage(kTrackKick) + 1;
    surface().selectPage(steps9to12);
    ASSERT_EQ(surface().currentPage().name, "STEPS 9-12");
    const TrackData before = track(kTrackKick);

    press(button::step);
    for (int key = 0; key < 8; ++key)
    {
        // Key k stands for step 8 + k on this page, so keys 0 to 3 give 8 to 11. Keys 4 to 7 would
        // give 12 to 15, past the length, and count as no step.
        EXPECT_EQ(surface().stepKeyStep(key), key < 4 ? 8 + key : -1) << key;
        press(button::firstTrackKey + key);
    }
    const TrackData after = track(kTrackKick);
    // The comparison with a bool works as an exclusive or: steps 8 to 11 must have flipped and the
    // others must be as before. Step 9, if it was off, must be on; step 3 must not have changed.
    for (int s = 0; s < kMaxSteps; ++s)
        EXPECT_EQ(Step::fromWord(after.steps[(size_t) s]).on,
                  Step::fromWord(before.steps[(size_t) s]).on != (s >= 8 && s <= 11))
            << s;
    // Key 3 was the last one with a step, 8 + 3 = 11. The four dead keys pressed after it must not
    // move the held or the focus step.
    EXPECT_EQ(surface().heldStep.load(), 11);
    EXPECT_EQ(surface().focusStep.load(), 11);
    EXPECT_TRUE(surface().stepKeyUsed.load());

    // FX walks the step pages only, wrapping to the first.
    press(button::fx);
    EXPECT_EQ(surface().page.load(), firstStepPage(kTrackKick));
    EXPECT_EQ(surface().heldStep.load(), -1);
    release(button::step);
    EXPECT_EQ(surface().page.load(), firstStepPage(kTrackKick)) << "a step key was used: no tap";
    EXPECT_EQ(surface().stepPressMs.load(), -1.0);
}

TEST_F(SurfaceButtonsTest, ADrumStepSwitchedOnQuietPlaysAtTheDefaultVelocity)
{
    Step quiet;
    quiet.on = false;
    quiet.velocity = 10;
    // The same step, off and at velocity 10, comes on at 100 on the hat but keeps its 10 on the
    // bass.
    for (const auto& [t, velocity] : { std::pair { (int) kTrackHat, 100 }, std::pair { (int) kTrackBass, 10 } })
    {
        setStep(t, 0, quiet);
        // The order matters: the track key selects a section only while STEP is up, the page
        // belongs to that section, and STEP must go down on a step page or the first key would
        // merely open one.
        press(button::firstTrackKey + t);
        surface().selectPage(firstStepPage(t));
        press(button::step);
        press(button::firstTrackKey);
        release(button::step);
        EXPECT_TRUE(step(t, 0).on) << t;
        EXPECT_EQ(step(t, 0).velocity, velocity) << t;
    }
}

TEST_F(SurfaceButtonsTest, StepPressedOffAStepPageOpensTheFocusStepsPage)
{
    setLength(kTrackKick, 32);
    // Steps count from 0, so 20 / 8 = 2 picks the third step page. The 100 ms press is short
    // enough for a tap, but a tap that itself opened the step page must not lead back to the first
    // page.
    surface().focusStep = 20;
    hold(button::step, 100.0);
    EXPECT_EQ(surface().page.load(), firstStepPage(kTrackKick) + 2) << "STEPS 17-24 stays after the tap";

    // Holding STEP and pressing a key on a parameter page opens that page too.
    surface().selectPage(0);
    // Step 3 lies on the first step page, 3 / 8 = 0, which is the one expected to open.
    surface().focusStep = 3;
    surface().stepPressMs = 1.0; // held, but pressed before the page changed
    surface().stepFromStepPage = false;
    press(button::firstTrackKey + 5);
    EXPECT_EQ(surface().page.load(), firstStepPage(kTrackKick));
    EXPECT_FALSE(step(kTrackKick, 5).on) << "the first key only opens the page";
}

TEST_F(SurfaceButtonsTest, AQuickStepTapOnAStepPageReturnsToTheFirstPage)
{
    // The limit itself belongs to the hold: 599 ms goes back to page 0, while 600 ms stays on the
    // step page.
    for (const auto& [heldMs, back] : { std::pair { 599.0, true }, std::pair { 600.0, false }, std::pair { 700.0, false } })
    {
        surface().selectPage(firstStepPage(kTrackKick));
        hold(button::step, heldMs);
        EXPECT_EQ(surface().page.load(), back ? 0 : firstStepPage(kTrackKick)) << heldMs;
    }
}

TEST_F(SurfaceButtonsTest, StepLeavesMuteModeAndDoesNothingInFx)
{
    tap(button::mute);
    press(button::step);
    // Checked before the release, since the press alone has to end mute mode.
    EXPECT_FALSE(surface().muteMode.load());
    release(button::step);

    press(button::fx);
    press(button::step);
    // The press is not even recorded in FX, so a later key finds no hold and the release has no
    // tap to act on.
    EXPECT_EQ(surface().stepPressMs.load(), -1.0);
    EXPECT_EQ(surface().stepKeyStep(0), -1);
}

TEST_F(SurfaceButtonsTest, UndoHeldLongRedoes)
{
    const Step before = step(kTrackKick, 1);
    press(button::firstTrackKey);
    surface().selectPage(firstStepPage(kTrackKick));
    press(button::step);
    press(button::firstTrackKey + 1);
    release(button::step);
    const Step edited = step(kTrackKick, 1);
    ASSERT_NE(edited.on, before.on);
    // Without this the undo below would have no recorded edit to take back.
    runJobs(); // the edit's undo record

    // 599 ms still undoes and 600 ms redoes. The overlay names the choice at the release, before
    // the posted work has changed the step.
    hold(button::undo, 599.0);
    expectOverlay("UNDO", "");
    EXPECT_EQ(step(kTrackKick, 1).on, edited.on) << "posted, not run yet";
    runJobs();
    EXPECT_EQ(step(kTrackKick, 1).on, before.on);

    hold(button::undo, 600.0);
    expectOverlay("REDO", "");
    runJobs();
    EXPECT_EQ(step(kTrackKick, 1).on, edited.on);

    // A release without a press does nothing.
    clearOverlay();
    release(button::undo);
    runJobs();
    EXPECT_EQ(step(kTrackKick, 1).on, edited.on);
    EXPECT_EQ(shown().title, "");
}

TEST_F(SurfaceButtonsTest, UndoAlsoTakesBackAPotTurnedJustBefore)
{
    // The parameter tree records a pot's change late when it has been idle;
    // the undo must take the level back, not the edit before it.
    const int level = param::track(kTrackKick, param::level);
    const Step before = step(kTrackKick, 1);
    surface().selectPage(firstStepPage(kTrackKick));
    press(button::step);
    press(button::firstTrackKey + 1);
    release(button::step);
    runJobs();
    // Puts the step edit and the coming level change in separate transactions; in a shared one a
    // single undo would take back both.
    processor->undoManager.beginNewTransaction(); // as the timer does after a pause
    const float oldLevel = raw(level);
    // With this takeover the single pot move below changes the level at once, which the next check
    // relies on.
    surface().takeover = takeover::jump;
    surface().pot(20, 6);
    ASSERT_NE(raw(level), oldLevel);

    // No jobs run between the pot and the undo, so the level change may still be waiting to be
    // recorded when the button is pressed.
    tap(button::undo);
    runJobs();
    EXPECT_NEAR(raw(level), oldLevel, 1e-4f);
    EXPECT_NE(step(kTrackKick, 1).on, before.on) << "the step edit stays";
    EXPECT_TRUE(processor->undoManager.canRedo());
}

TEST_F(SurfaceButtonsTest, PlayRecordFillStrobeAndSeq)
{
    engine().hostPlaying = true;
    press(button::play);
    expectOverlay("HOST", "the host's transport plays Korvane");
    // While the host's transport runs, the button only explains itself and leaves both requests
    // alone.
    EXPECT_FALSE(engine().playRequest.load());
    EXPECT_FALSE(engine().rewindRequest.load());

    engine().hostPlaying = false;
    press(button::play);
    expectOverlay("PLAY", "");
    EXPECT_TRUE(engine().playRequest.load());
    EXPECT_TRUE(engine().rewindRequest.load());

    // The test plays the engine's part by setting these flags. Rewind is cleared first, so that
    // finding it set after the next press could only mean that stopping asked for a rewind.
    engine().rewindRequest = false;
    engine().playing = true;
    press(button::play);
    expectOverlay("STOP", "");
    EXPECT_FALSE(engine().playRequest.load());
    EXPECT_FALSE(engine().rewindRequest.load());

    engine().playing = false;
    surface().focusStep = 0;
    // Starting to record while stopped must replace this 9 with the focus step. The cursor counts
    // from 0 and the overlay from 1, so cursor 0 reads as step 1.
    engine().recordCursor = 9;
    press(button::record);
    EXPECT_TRUE(engine().record.load());
    expectOverlay("RECORD", "step input from step 1");
    EXPECT_EQ(engine().recordCursor.load(), 0);
    press(button::record);
    EXPECT_FALSE(engine().record.load());
    expectOverlay("RECORD", "OFF");
    // With the engine running, the same button records live into the selected track instead of
    // step by step.
    engine().playing = true;
    press(button::firstTrackKey + kTrackStab);
    press(button::record);
    expectOverlay("RECORD", "play into STAB");

    press(button::fill);
    EXPECT_TRUE(engine().fill.load());
    expectOverlay("FILL", "");
    release(button::fill);
    EXPECT_FALSE(engine().fill.load());
    press(button::strobe);
    EXPECT_TRUE(engine().strobeHold.load());
    release(button::strobe);
    EXPECT_FALSE(engine().strobeHold.load());

    // The namespace has to be written out: inside its own initializer the new variable already
    // hides the function of the same name.
    const int seqPages = (int) kv::seqPages(kTrackStab).size();
    for (int i = 1; i <= seqPages; ++i)
    {
        press(button::seq);
        EXPECT_EQ(surface().seqPage.load(), i % seqPages);
    }
}

TEST_F(SurfaceButtonsTest, SwitchesAndSolo)
{
    // A step page's switch is the track's mute.
    surface().selectPage(firstStepPage(kTrackKick));
    press(button::onOff);
    EXPECT_EQ(raw(param::track(kTrackKick, param::mute)), 1.0f);
    expectOverlay("KICK", "MUTED");
    press(button::onOff);
    expectOverlay("KICK", "ON");

    press(button::solo);
    EXPECT_EQ(raw(param::track(kTrackKick, param::solo)), 1.0f);
    expectOverlay("SOLO", "KICK ALONE");
    press(button::solo);
    expectOverlay("SOLO", "KICK OFF");

    // In FX the first page is HALLE with its own switch; SOLO does nothing.
    press(button::fx);
    surface().selectPage(0);
    // The page's switch is a parameter index; a negative one means that the page has no switch.
    const int halOn = surface().currentPage().toggle;
    ASSERT_GE(halOn, 0);
    // The starting value is read, not assumed, and the two presses must show the opposite and then
    // the same state again.
    const bool wasOn = raw(halOn) > 0.5f;
    press(button::onOff);
    expectOverlay("HALLE", wasOn ? "OFF" : "ON");
    press(button::onOff);
    expectOverlay("HALLE", wasOn ? "ON" : "OFF");
    // Clears the switch's message, so an empty title afterwards proves that SOLO showed nothing.
    clearOverlay();
    press(button::solo);
    EXPECT_EQ(shown().title, "");

    // A page without a switch does nothing.
    surface().selectPage(2); // DUCK
    ASSERT_LT(surface().currentPage().toggle, 0);
    press(button::onOff);
    EXPECT_EQ(shown().title, "");
}

TEST_F(SurfaceButtonsTest, MenuAndBack)
{
    press(button::menu);
    EXPECT_EQ(surface().mode.load(), Mode::Menu);
    press(button::menu);
    EXPECT_EQ(surface().mode.load(), Mode::Home);

    // In Home BACK drops a pending choice and the overlay, nothing else.
    surface().pot(14, 64);
    surface().showOverlay("FILL", {});
    ASSERT_GE(surface().browseIndex.load(), 0);
    press(button::back);
    EXPECT_EQ(surface().browseIndex.load(), -1);
    EXPECT_EQ(surface().mode.load(), Mode::Home);
    EXPECT_EQ(shown().title, "");

    // BACK goes up one level: from Tempo to the menu it belongs to, from the others straight to
    // Home.
    for (const auto& [from, to] : { std::pair { Mode::Tempo, Mode::Menu }, std::pair { Mode::Save, Mode::Home },
                                    std::pair { Mode::Menu, Mode::Home }, std::pair { Mode::About, Mode::Home } })
    {
        surface().setMode(from);
        press(button::back);
        EXPECT_EQ(surface().mode.load(), to) << (int) from;
    }

    // In mute mode BACK leaves it and keeps the mode.
    surface().setMode(Mode::Menu);
    tap(button::mute);
    press(button::back);
    EXPECT_FALSE(surface().muteMode.load());
    EXPECT_EQ(surface().mode.load(), Mode::Menu);
}

TEST_F(SurfaceButtonsTest, PageButtonWrapsAndUnknownIdsAreIgnored)
{
    const int pages = surface().numPages();
    for (int i = 1; i <= pages; ++i)
    {
        press(button::page);
        EXPECT_EQ(surface().page.load(), i % pages);
    }
    // The loop above ended on page 0 with no overlay, so an id wrongly taken for a button that
    // turns pages or shows a message would be noticed below.
    for (const int id : { 1, 25, -3, 200 })
    {
        press(id);
        release(id);
    }
    EXPECT_EQ(surface().page.load(), 0);
    EXPECT_EQ(shown().title, "");
}

TEST(SurfaceStepKeys, StepKeyStepByPageAndSection)
{
    test::TestHost host;
    Surface surface(host, nullptr, Surface::FrameThread::manual);
    host.setLength(kTrackStab, 12);
    surface.selectSection(kTrackStab);
    // The step pages follow the fixed ones, so the number of fixed pages is the index of the first
    // step page.
    const int first = (int) fixedPages(kTrackStab).size();
    struct Case
    {
        int section, page, key, step;
    };
    // The step is 8 times the step page plus the key: on the second one key 3 gives 11, the last
    // of 12 steps, and key 4 gives 12, which is past the end and so -1.
    const Case cases[] = {
        { kTrackStab, 0, 0, -1 },          // a parameter page
        { kTrackStab, first, 0, 0 },       // STEPS 1-8
        { kTrackStab, first, 7, 7 },
        { kTrackStab, first + 1, 3, 11 },  // STEPS 9-12
        { kTrackStab, first + 1, 4, -1 },  // past the length
        { kTrackStab, first, 8, -1 },      // no such key
        { kTrackStab, first, -1, -1 },
        { kFxSection, 0, 0, -1 },          // FX has no step pages
    };
    for (const Case& c : cases)
    {
        // The section goes first, because the page number counts within the section that is
        // selected.
        surface.selectSection(c.section);
        surface.selectPage(c.page);
        EXPECT_EQ(surface.stepKeyStep(c.key), c.step) << c.section << " " << c.page << " " << c.key;
    }
}

TEST(SurfaceVary, VaryTakesTheSectionThePageKindAndTheHold)
{
    test::TestHost host;
    Surface surface(host, nullptr, Surface::FrameThread::manual);
    surface.manualTimeMs = 5000.0;
    // Moves the manual clock between press and release, so the hold has an exact length without
    // waiting, then runs the job that the release posted.
    auto holdVary = [&surface](double ms)
    {
        surface.button(button::vary, true);
        surface.manualTimeMs = surface.manualTimeMs.load() + ms;
        surface.button(button::vary, false);
        EXPECT_TRUE(test::runPostedJobs());
    };
    auto overlay = [&surface] { return surface.liveOverlay(surface.now()); };

    surface.selectSection(kTrackStab);
    // A step page makes VARY change the steps; the parameter page chosen later makes it change the
    // sound.
    surface.selectPage((int) fixedPages(kTrackStab).size());
    holdVary(100.0);
    EXPECT_EQ(overlay().title, "VARY");
    EXPECT_EQ(overlay().text, "STAB STEPS");
    holdVary(600.0);
    EXPECT_EQ(overlay().text, "STAB STEPS, A BIG STEP");
    surface.selectPage(0);
    holdVary(10.0);
    EXPECT_EQ(overlay().text, "STAB SOUND");
    surface.selectSection(kFxSection);
    holdVary(10.0);
    EXPECT_EQ(overlay().text, "FX SOUND");
    surface.button(button::vary, false); // no press
    ASSERT_TRUE(test::runPostedJobs());

    // The short holds ask for 0.15 and the 600 ms hold for 0.45. FX passes -1 in place of a track.
    // There are four entries for five releases, as the one without a press must not reach the
    // host.
    const std::vector<juce::String> expected { "vary 6 steps 0.15", "vary 6 steps 0.45", "vary 6 sound 0.15",
                                               "vary -1 sound 0.15" };
    EXPECT_EQ(host.calls, expected);
}
} // namespace
} // namespace kv
