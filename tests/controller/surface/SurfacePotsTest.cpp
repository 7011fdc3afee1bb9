/*
 * Feeds raw pot reports from 0 to 127 to a Surface and checks what each one writes, shows or
 * queues. A report is compared with the pot's previous raw value and the target's present value,
 * and the takeover mode then decides whether the target jumps, waits or moves in proportion. The
 * first tests trace that state, which is kept per pot in raw and caught. The later ones cover the
 * overlays, the pots that choose a page, pattern or set, and the saving of the takeover mode.
 */
#include "controller/TestHost.h"
#include "controller/surface/SurfaceInputFixture.h"
#include "sets/SetLibrary.h"
#include "support/TempHome.h"

#include <thread>

// Pot reports on a real processor: the takeover rules traced on KICK's level
// (a linear 0..1 Float), the overlays of the strip and mixer pots, and the
// page, pattern and set pots.

namespace kv
{
namespace
{
constexpr int kKickLevelPot = 20;
constexpr float kNothing = -1.0f; // the report writes nothing

class SurfacePotsTest : public test::SurfaceInputTest
{
protected:
    float kickLevel() { return raw(param::track(kTrackKick, param::level)); }
    void setKickLevel(float v) { processor->setValue(param::track(kTrackKick, param::level), v, false); }
};

// One pot movement and its result; the reports of a trace build on each other, so their order
// matters.
struct Report
{
    int raw;
    float value; // after the report, or kNothing
};

struct Trace
{
    const char* name;
    int mode;
    float start;
    std::vector<Report> reports;
    bool caughtAtEnd;
};

TEST_F(SurfacePotsTest, TakeoverTracesOnKickLevel)
{
    // Uncaught, scale moves the value by the share of the pot's remaining travel just covered.
    // From 0.5 with the pot at 90, a move to 91 gives 0.5 + 0.5 * 1/37 = 0.5135, and 100 then
    // gives 0.5135 + 0.4865 * 9/36 = 0.6351. Pickup waits for the pot to cross the value: 50 is
    // 0.394 and 80 is 0.630, so 0.5 lies between them and the pot catches there.
    const Trace traces[] = {
        { "scale from 0.5", takeover::scale, 0.5f, { { 90, kNothing }, { 91, 0.5135f }, { 91, kNothing }, { 100, 0.6351f } }, false },
        { "scale from 0.2", takeover::scale, 0.2f, { { 102, kNothing }, { 110, 0.456f }, { 120, 0.776f }, { 127, 1.0f } }, true },
        { "pickup from 0.5", takeover::pickup, 0.5f, { { 60, kNothing }, { 67, 0.5276f } }, true },
        { "pickup passes through", takeover::pickup, 0.5f, { { 40, kNothing }, { 50, kNothing }, { 80, 80 / 127.0f } }, true },
        { "jump", takeover::jump, 0.5f, { { 10, 10 / 127.0f }, { 11, 11 / 127.0f } }, true },
    };
    for (const Trace& trace : traces)
    {
        SCOPED_TRACE(trace.name);
        surface().setTakeover(trace.mode);
        setKickLevel(trace.start);
        // The same pot serves every trace. With no earlier position, the next report in scale and
        // pickup only records where the pot stands.
        surface().pots[kKickLevelPot].raw = -1; // never reported
        for (const Report& r : trace.reports)
        {
            const float before = kickLevel();
            surface().pot(kKickLevelPot, r.raw);
            // For kNothing the expected value is the one read just before this report, so a scaled
            // value from an earlier report has to stay put.
            EXPECT_NEAR(kickLevel(), r.value == kNothing ? before : r.value, 1e-4f) << "raw " << r.raw;
        }
        EXPECT_EQ(surface().pots[kKickLevelPot].caught.load(), trace.caughtAtEnd);
    }
}

TEST_F(SurfacePotsTest, AValueMovedElsewhereAfterTheCatch)
{
    // Caught at 67, then the editor sets 0.2 and the pot moves on to 68.
    const std::pair<int, float> cases[] = { { takeover::pickup, 0.2f }, { takeover::scale, 0.2133f },
                                            { takeover::jump, 0.5354f } };
    // The move from 60 to 67 crosses 0.5 (0.472 to 0.528), so scale catches there too. After the
    // outside change, pickup holds 0.2 because 67 to 68 does not cross it, scale gives 0.2 + 0.8 *
    // 1/60 = 0.2133, and jump writes 68/127 = 0.5354.
    for (const auto& [mode, after] : cases)
    {
        surface().setTakeover(mode);
        setKickLevel(0.5f);
        surface().pots[kKickLevelPot].raw = -1;
        surface().pot(kKickLevelPot, 60);
        surface().pot(kKickLevelPot, 67);
        EXPECT_NEAR(kickLevel(), 0.5276f, 1e-4f) << mode;
        ASSERT_TRUE(surface().pots[kKickLevelPot].caught.load()) << mode;
        setKickLevel(0.2f);
        surface().pot(kKickLevelPot, 68);
        EXPECT_NEAR(kickLevel(), after, 1e-4f) << mode;
        EXPECT_EQ(surface().pots[kKickLevelPot].caught.load(), mode == takeover::jump) << mode;
    }
}

TEST_F(SurfacePotsTest, SwitchingToJumpMakesTheNextMoveJump)
{
    surface().setTakeover(takeover::scale);
    setKickLevel(0.5f);
    // A first report under scale writes nothing, so the value is still 0.5 when the mode changes.
    surface().pot(kKickLevelPot, 90);
    ASSERT_FLOAT_EQ(kickLevel(), 0.5f);
    surface().setTakeover(takeover::jump);
    surface().pot(kKickLevelPot, 91);
    EXPECT_NEAR(kickLevel(), 91 / 127.0f, 1e-6f);
}

TEST_F(SurfacePotsTest, APitchBeyondThePotsRangeIsTakenOnlyFromItsEnd)
{
    // A live-recorded BASS note at -36 lies below the pitch pot's -24..+36.
    press(button::firstTrackKey + kTrackBass);
    surface().seqPage = 0; // STEP: velocity, note, condition, ratchet
    surface().focusStep = 0;
    const int notePot = 10;
    ASSERT_EQ(surface().potTarget(notePot).field, slot::pitch);
    for (const int mode : { takeover::scale, takeover::pickup })
    {
        Step low = step(kTrackBass, 0);
        low.pitch = -36;
        setStep(kTrackBass, 0, low);
        surface().setTakeover(mode);
        surface().pots[(size_t) notePot].raw = -1;
        // The pot spans 60 semitones from -24, so -36 sits at -0.2, below any position it can
        // reach. These downward moves therefore never cross it, and scale must not drag it either.
        for (const int r : { 64, 60, 30 })
        {
            surface().pot(notePot, r);
            EXPECT_EQ(step(kTrackBass, 0).pitch, -36) << mode << " raw " << r;
        }
        // 1/127 of 60 semitones is 0.47, which rounds to 0 and gives -24, the pot's lowest note.
        // Reaching that end is what catches the value.
        surface().pot(notePot, 1);
        EXPECT_EQ(step(kTrackBass, 0).pitch, -24) << mode;
        surface().pot(notePot, 30);
        EXPECT_EQ(step(kTrackBass, 0).pitch, (int) std::nearbyint(30 / 127.0f * 60.0f) - 24) << "caught: follows";
    }
    // JUMP takes it at once.
    Step low = step(kTrackBass, 0);
    low.pitch = -36;
    setStep(kTrackBass, 0, low);
    surface().setTakeover(takeover::jump);
    surface().pot(notePot, 64);
    // 64/127 * 60 = 30.2, rounded to 30, less 24 gives 6.
    EXPECT_EQ(step(kTrackBass, 0).pitch, 6);
}

TEST_F(SurfacePotsTest, StripAndMixerPotsRaiseTheirOverlay)
{
    surface().setTakeover(takeover::pickup);
    for (int pot = 15; pot < 30; ++pot)
    {
        // One track and the FX section, because pots 15 to 19 carry a different title in each.
        for (const int s : { (int) kTrackOpen, kFxSection })
        {
            surface().selectSection(s);
            clearOverlay();
            surface().pot(pot, 3); // far from most values: often not caught
            const Surface::Overlay o = shown();
            if (pot >= 20)
            {
                EXPECT_EQ(o.title, "MIXER") << pot;
                EXPECT_EQ(o.kind, overlay::mixer);
                EXPECT_EQ(o.index, pot - 20);
            }
            else
            {
                EXPECT_EQ(o.title, s == kFxSection ? "MASTER" : "CHANNEL") << pot;
                EXPECT_EQ(o.kind, overlay::strip);
                EXPECT_EQ(o.index, pot - 15);
            }
            EXPECT_EQ(o.text, "");
            // An exact match needs now() to return the same time here as it did during the report.
            EXPECT_EQ(o.untilMs, surface().now() + Surface::kOverlayMs);
        }
    }
    // Pots 1 to 12 raise none.
    clearOverlay();
    for (int pot = 1; pot <= 12; ++pot)
        surface().pot(pot, 64);
    EXPECT_EQ(shown().title, "");
    EXPECT_EQ(surface().lastPot.load(), 12);
    EXPECT_EQ(surface().lastPotMs.load(), surface().now());
}

TEST_F(SurfacePotsTest, ThePagePotDividesItsTravelByThePages)
{
    press(button::firstTrackKey + kTrackClap);
    setLength(kTrackClap, 8);
    ASSERT_EQ(surface().numPages(), 3);
    // A report picks raw * 3 / 128, rounded down, which gives the pages near equal shares: 42
    // gives 0.98 and 43 gives 1.01. Dividing by 127 instead would already put 85 on page 2.
    for (const auto& [r, chosen] : { std::pair { 0, 0 }, { 42, 0 }, { 43, 1 }, { 85, 1 }, { 86, 2 }, { 127, 2 } })
    {
        surface().pot(0, r);
        EXPECT_EQ(surface().page.load(), chosen) << r;
        EXPECT_EQ(surface().pageMemory[kTrackClap].load(), chosen);
    }
    EXPECT_EQ(surface().pots[0].raw.load(), 127);
}

TEST_F(SurfacePotsTest, ThePatternPot)
{
    // Sixteen patterns take eight raw steps each, so 119 / 8 gives 14 and 120 / 8 gives 15.
    for (const auto& [r, chosen] : { std::pair { 0, 0 }, { 7, 0 }, { 8, 1 }, { 119, 14 }, { 120, 15 }, { 127, 15 } })
    {
        surface().pot(13, r);
        EXPECT_EQ(engine().currentPattern.load(), chosen) << r;
        EXPECT_EQ(engine().queuedPattern.load(), -1);
    }
    engine().currentPattern = 2;
    // From here a report queues its pattern and leaves the current one playing: 45 / 8 gives 5.
    engine().playing = true;
    surface().pot(13, 45);
    EXPECT_EQ(engine().queuedPattern.load(), 5);
    EXPECT_EQ(engine().currentPattern.load(), 2);
    surface().pot(13, 16); // the pattern already playing cancels the queued change
    EXPECT_EQ(engine().queuedPattern.load(), -1);
    EXPECT_EQ(engine().currentPattern.load(), 2);
}

TEST_F(SurfacePotsTest, TheSetPotPicksInTheCurrentRowAndLoadsOnceItRests)
{
    ASSERT_EQ(processor->currentSet().row, 0);
    const int64_t loads = processor->setCounter.load();
    surface().pot(14, 127);
    EXPECT_EQ(surface().browseIndex.load(), 15);
    EXPECT_EQ(surface().browseCategory.load(), 0);
    surface().pot(14, 120);
    EXPECT_EQ(surface().browseIndex.load(), 15);
    surface().pot(14, 7);
    EXPECT_EQ(surface().browseIndex.load(), 0);
    surface().pot(14, 121);

    // One millisecond short of the delay. The pump gives a load that started too early time to
    // show in setCounter.
    later(Surface::kSetLoadDelayMs - 1.0);
    test::pump(150);
    EXPECT_EQ(processor->setCounter.load(), loads) << "still moving";
    later(1.0);
    EXPECT_TRUE(test::waitUntil([this] { return processor->currentSet().index == 15; }));
    // The pending choice is dropped once its set is loaded.
    EXPECT_EQ(surface().browseIndex.load(), -1);
}

TEST(SurfacePotsOnTestHost, TheSetPotOverAnEmptyUserRowDoesNothing)
{
    test::TempHome home;
    test::TestHost host;
    Surface surface(host, nullptr, Surface::FrameThread::manual);
    host.setCurrent(8, 0, "gone");
    SetLibrary::get().rescanUser();
    ASSERT_EQ(SetLibrary::get().count(8), 0);
    surface.pot(14, 64);
    EXPECT_EQ(surface.browseIndex.load(), -1);
    // The position is recorded even though there was nothing to pick.
    EXPECT_EQ(surface.pots[14].raw.load(), 64);
}

TEST_F(SurfacePotsTest, ATakeoverWritePostedFromAnInputThreadWritesTheModeItFinds)
{
    auto saved = [] { return KorvaneProcessor::loadSetting("takeover", "none"); };
    std::thread input([this] { surface().setTakeover(takeover::pickup); });
    // Joining first fixes the order: the input thread's write is already posted when the next line
    // reads the setting.
    input.join();
    EXPECT_EQ(saved(), "none") << "posted to the message thread";
    surface().setTakeover(takeover::jump);
    EXPECT_EQ(saved(), "0") << "written at once on the message thread";
    // The posted job runs after the jump write. It has to save the mode in force now; had it
    // carried pickup along, it would overwrite the newer choice.
    runJobs();
    EXPECT_EQ(saved(), "0");
    EXPECT_EQ(surface().takeover.load(), takeover::jump);
}
} // namespace
} // namespace kv
