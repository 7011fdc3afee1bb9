/*
 * Steps a surface through single frames at chosen times and checks what each one leaves behind. A
 * test sets manualTimeMs and calls frameCycle(), once through cycleAt() or repeatedly through
 * runUntil(). A frame fires the timed jobs that are due, draws the canvases, copies them to the
 * mirror and passes rows to the link, whose bytes end up in ports->sent. Loads are only posted by
 * a frame, so test::runPostedJobs() has to follow before host.loads is read.
 */
#include "controller/FakePorts.h"
#include "controller/TestHost.h"
#include "controller/surface/Surface.h"
#include "processor/ProcessorFixture.h"
#include "sets/SetLibrary.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

// The frame cycle run by hand on the surface's clock: the timed jobs of the
// controller model, the meter copies, the published frames and what reaches
// the device through a link on stand-in ports.

namespace kv
{
namespace
{
// The test and the link's ports share one PortState, so the test can plug, unplug, inject input
// and read the sent bytes although the link owns the ports object.
class SurfaceFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetLibrary::get().rescanUser(); // this test's empty user folder
        // Plugged in before the link is built, so that the surface starts out connected; the two
        // ASSERTs below hold that as the precondition of the tests.
        ports->plugIn();
        link = std::make_shared<ControllerLink>(std::make_unique<test::FakePorts>(ports),
                                                [] { return juce::Time::currentTimeMillis() * 1.0; });
        // With the manual frame thread no frame runs unless a test asks for one, which is what
        // makes the exact millisecond checks possible.
        surface = std::make_unique<Surface>(host, link, Surface::FrameThread::manual);
        ASSERT_TRUE(link->isConnected());
        ASSERT_TRUE(surface->owner.load());
    }

    // Frames every `step` ms from the surface's time until `until`.
    void runUntil(double until, double step = 40.0)
    {
        // The start time itself gets no frame, while `until` is included: from 10000 to 12000 the
        // frames are at 10040, 10080 and so on up to 12000.
        for (double t = surface->now() + step; t <= until; t += step)
        {
            surface->manualTimeMs = t;
            surface->frameCycle();
        }
    }

    void cycleAt(double t)
    {
        surface->manualTimeMs = t;
        surface->frameCycle();
    }

    // A different byte pattern on every display; the next frame draws the pages over it.
    void draw(int seed)
    {
        // The sum wraps at 256 in the cast. With seed 1, byte 10 of display 2 is 1 + 14 + 30 = 45.
        for (size_t d = 0; d < (size_t) Surface::kNumDisplays; ++d)
            for (size_t i = 0; i < surface->canvases[d]->buffer.size(); ++i)
                surface->canvases[d]->buffer[i] = (uint8_t) (seed + 7 * d + 3 * i);
    }

    bool mirrorShowsTheCanvases()
    {
        // Held over the whole comparison, so the mirror cannot be replaced between two displays.
        const juce::SpinLock::ScopedLockType sl(surface->mirrorLock);
        for (size_t d = 0; d < (size_t) Surface::kNumDisplays; ++d)
        {
            const auto& buffer = surface->canvases[d]->buffer;
            if (std::memcmp(surface->mirror[d], buffer.data(), buffer.size()) != 0)
                return false;
            // Each mirror slot has room for kFrameBytes; where a canvas is smaller, the rest of
            // its slot must be zero.
            for (size_t i = buffer.size(); i < (size_t) Surface::kFrameBytes; ++i)
                if (surface->mirror[d][i] != 0)
                    return false;
        }
        return true;
    }

    // The row messages sent since `from`, as (display, row).
    std::set<std::pair<int, int>> rowsSent(size_t from = 0) const
    {
        // Row messages are told from the others by their length alone; byte 5 is the display and
        // byte 6 the row. The set folds repeats together, so its size says how many different rows
        // went out.
        std::set<std::pair<int, int>> rows;
        for (size_t i = from; i < ports->sent.size(); ++i)
            if (ports->sent[i].size() == (size_t) protocol::kRowMessageBytes)
                rows.emplace(ports->sent[i][5], ports->sent[i][6]);
        return rows;
    }

    size_t rowMessages(size_t from = 0) const
    {
        // Counts repeats too, unlike rowsSent().
        size_t n = 0;
        for (size_t i = from; i < ports->sent.size(); ++i)
            n += ports->sent[i].size() == (size_t) protocol::kRowMessageBytes;
        return n;
    }

    // Members are destroyed in reverse order, so the surface goes before its link, the ports and
    // the host, and the temporary home goes last. Keep that order when adding a member.
    test::TempHome home;
    test::TestHost host;
    std::shared_ptr<test::PortState> ports = std::make_shared<test::PortState>();
    std::shared_ptr<ControllerLink> link;
    std::unique_ptr<Surface> surface;
};

TEST_F(SurfaceFrameTest, RowsReachTheDeviceAsFramedPackedMessages)
{
    draw(1);
    surface->manualTimeMs = 10000.0;
    runUntil(12000.0);

    // Every row, and the old ones again every 150 ms; each message is the
    // packed row between F0 and F7.
    EXPECT_EQ(rowMessages(), 68u + 13u);
    // Each message is compared with the canvas as it is after the last frame, so this holds only
    // while the pages stay the same over the whole run. A row is 128 bytes of its display's
    // buffer, so row r starts at 128 * r.
    for (const auto& message : ports->sent)
    {
        if (message.size() != (size_t) protocol::kRowMessageBytes)
            continue;
        const int d = message[5], r = message[6];
        uint8_t body[protocol::kRowBodyBytes];
        protocol::packRow(d, r, surface->canvases[(size_t) d]->buffer.data() + 128 * r, body);
        std::vector<uint8_t> framed { protocol::kSysexStart };
        framed.insert(framed.end(), body, body + protocol::kRowBodyBytes);
        framed.push_back(0xF7);
        EXPECT_EQ(message, framed) << d << " " << r;
    }
    EXPECT_EQ(rowsSent().size(), 68u);
    // The first keep-alive goes out at once, then one a second.
    const std::vector<uint8_t> keepAlive { 0xF0, 0x7D, 0x54, 0x54, 0x02, 0xF7 };
    EXPECT_EQ(ports->sent.front(), keepAlive);
    // The next one would be due at 12040, after the last frame at 12000.
    EXPECT_EQ(std::count(ports->sent.begin(), ports->sent.end(), keepAlive), 2); // at 10040 and 11040 ms
}

TEST_F(SurfaceFrameTest, WithoutTheControllerFramesArePublishedButNothingIsSent)
{
    surface->manualTimeMs = 10000.0;
    surface->controllerOwnershipChanged(false);
    draw(2);
    runUntil(13000.0);
    EXPECT_TRUE(ports->sent.empty()); // not even a keep-alive
    EXPECT_TRUE(mirrorShowsTheCanvases());

    // Gaining the controller sends everything.
    surface->controllerOwnershipChanged(true);
    runUntil(15000.0);
    EXPECT_EQ(rowsSent().size(), 68u);

    // Gaining it again sends everything again, though nothing changed.
    const size_t before = ports->sent.size();
    // No frame runs between losing and gaining, so the full resend has to come from the change of
    // ownership itself and not from a frame that saw it missing.
    surface->controllerOwnershipChanged(false);
    surface->controllerOwnershipChanged(true);
    runUntil(17000.0);
    EXPECT_EQ(rowsSent(before).size(), 68u);
}

TEST_F(SurfaceFrameTest, AControllerPluggedInAgainGetsEveryRow)
{
    draw(3);
    surface->manualTimeMs = 10000.0;
    runUntil(12000.0);
    ASSERT_EQ(rowsSent().size(), 68u);

    // Emptying the port lists is the unplugging; the link notices it at the rescan.
    ports->inputs.clear();
    ports->outputs.clear();
    link->rescan();
    ASSERT_FALSE(link->isConnected());
    // Taken while unplugged and kept until after the replug, so the later rowsSent(before) counts
    // only what the returning device received.
    size_t before = ports->sent.size();
    draw(4);
    runUntil(14000.0);
    EXPECT_EQ(ports->sent.size(), before);
    EXPECT_TRUE(mirrorShowsTheCanvases());

    ports->plugIn();
    link->rescan();
    ASSERT_TRUE(link->isConnected());
    runUntil(16000.0);
    EXPECT_EQ(rowsSent(before).size(), 68u);

    // A redraw request from the device does the same.
    before = ports->sent.size();
    const uint8_t redraw[] = { 0xF0, 0x7D, 0x54, 0x54, 0x10, 0xF7 };
    ports->receive(juce::MidiMessage(redraw, (int) sizeof redraw));
    runUntil(18000.0);
    EXPECT_EQ(rowsSent(before).size(), 68u);
}

TEST_F(SurfaceFrameTest, ThePublishedFramesAreTheCanvases)
{
    surface->controllerOwnershipChanged(false);
    draw(5);
    cycleAt(100.0);
    EXPECT_TRUE(mirrorShowsTheCanvases());
    // Drawing after the frame must leave the mirror behind: it is a copy and changes only when the
    // next frame publishes.
    draw(6);
    EXPECT_FALSE(mirrorShowsTheCanvases());
    cycleAt(200.0);
    EXPECT_TRUE(mirrorShowsTheCanvases());
}

TEST_F(SurfaceFrameTest, APotFourteenChoiceLoadsOnceItHasRested)
{
    host.setCurrent(0, 3);
    surface->manualTimeMs = 1000.0;
    // The row has 16 sets, so the pot's range maps to 0 to 15 and 5/15 picks index 5. The choice
    // is made at 1000, which leaves it 259 ms old at the first frame below and 260 ms old, and
    // due, at the second.
    surface->setTargetNorm(surface->potTarget(14), 5.0f / 15.0f, true);
    ASSERT_EQ(surface->browseIndex.load(), 5);

    cycleAt(1259.0);
    ASSERT_TRUE(test::runPostedJobs());
    EXPECT_TRUE(host.loads.empty());
    EXPECT_EQ(surface->browseIndex.load(), 5);

    cycleAt(1260.0);
    // Cleared when the load is posted, so later frames do not post it again.
    EXPECT_EQ(surface->browseIndex.load(), -1);
    EXPECT_TRUE(host.loads.empty()); // posted, not run here
    ASSERT_TRUE(test::runPostedJobs());
    EXPECT_EQ(host.loads, (std::vector<std::pair<int, int>> { { 0, 5 } }));

    // The choice always counts, also when it is the set already loaded.
    surface->setTargetNorm(surface->potTarget(14), 5.0f / 15.0f, true);
    cycleAt(1600.0);
    ASSERT_TRUE(test::runPostedJobs());
    EXPECT_EQ(host.loads.size(), 2u);
}

TEST_F(SurfaceFrameTest, BrowseModeHoldsTheChoiceUntilItTimesOut)
{
    host.setCurrent(1, 0);
    surface->mode = Surface::Mode::Browse;
    surface->manualTimeMs = 2000.0;
    surface->browseMs = 2000.0;
    surface->setTargetNorm(surface->potTarget(14), 1.0f, true);

    // At 300 ms the choice would have loaded outside browse mode; here the mode holds it back.
    cycleAt(2300.0);
    cycleAt(6000.0);
    EXPECT_EQ(surface->mode.load(), Surface::Mode::Browse);
    EXPECT_EQ(surface->browseIndex.load(), 15);

    // Browse ends only after more than 4000 ms: 6000 - 2000 is exactly 4000 and still holds, 6001
    // is over. The timeout drops the choice, so the frame at 6400 has nothing left to load.
    cycleAt(6001.0);
    EXPECT_EQ(surface->mode.load(), Surface::Mode::Home);
    EXPECT_EQ(surface->browseIndex.load(), -1);
    cycleAt(6400.0);
    ASSERT_TRUE(test::runPostedJobs());
    EXPECT_TRUE(host.loads.empty());
}

TEST_F(SurfaceFrameTest, AChoiceInAnEmptyRowLoadsNothing)
{
    // Index 0 does not exist in the empty user row. The choice is long due at 500 and must still
    // be cleared, or it would come up again on each frame.
    surface->browseCategory = SetLibrary::kUserRow;
    surface->browseIndex = 0;
    surface->browseChangedMs = 0.0;
    cycleAt(500.0);
    EXPECT_EQ(surface->browseIndex.load(), -1);
    ASSERT_TRUE(test::runPostedJobs());
    EXPECT_TRUE(host.loads.empty());
}

TEST_F(SurfaceFrameTest, MetersAreCopiedEverySixtyAndHundredTwentyMilliseconds)
{
    auto& engine = host.shared;
    // Different values per track show a mixed-up index: track 2 has playhead 6 and hit count 12.
    for (size_t t = 0; t < (size_t) kNumTracks; ++t)
    {
        engine.playhead[t] = (int) t + 4;
        engine.hitCount[t] = (int) t + 10;
        engine.trackPeak[t] = 0.5f;
    }
    engine.positionBeats = 3.5;

    // Hits, playheads, position and the playing flag are due every 60 ms, peaks every 120 ms. The
    // frame at 59 is one short, the one at 100 is only 40 after the last copy, and at 120 both
    // copies are due.
    cycleAt(0.0);
    cycleAt(59.0);
    EXPECT_EQ(surface->meters.hits[2], 0);
    cycleAt(60.0);
    EXPECT_EQ(surface->meters.hits[2], 12);
    EXPECT_EQ(surface->meters.playheads[2], -1); // stopped
    EXPECT_FALSE(surface->meters.playing);
    EXPECT_EQ(surface->meters.position, 3.5);
    EXPECT_EQ(surface->meters.peaks[2], 0.0f); // not due yet

    engine.playing = true;
    engine.trackPeak[2] = 0.75f;
    cycleAt(100.0);
    EXPECT_EQ(surface->meters.playheads[2], -1);
    cycleAt(120.0);
    EXPECT_TRUE(surface->meters.playing);
    EXPECT_EQ(surface->meters.playheads[2], 6);
    EXPECT_EQ(surface->meters.peaks[2], 0.75f);
    engine.trackPeak[2] = 0.25f;
    cycleAt(180.0); // the fast copy only
    EXPECT_EQ(surface->meters.peaks[2], 0.75f);
    cycleAt(240.0);
    EXPECT_EQ(surface->meters.peaks[2], 0.25f);
}

TEST_F(SurfaceFrameTest, FramesComeFasterWhileTheControllerIsInUse)
{
    using Mode = Surface::Mode;
    // Input counts as recent for less than 3000 ms: at 10000 an input at 7001 is 2999 old and
    // gives 33, one at 7000 gives 90. An overlay must end after now, not at it. Playing, or one of
    // the modes tried here other than Home, is enough by itself for 33.
    struct Case
    {
        double lastInput;
        bool playing;
        double overlayUntil;
        Mode mode;
        int waitMs;
    };
    // At 10000 ms.
    const Case cases[] = {
        { 0.0, false, 0.0, Mode::Home, 90 },       { 7001.0, false, 0.0, Mode::Home, 33 },
        { 7000.0, false, 0.0, Mode::Home, 90 },    { 0.0, true, 0.0, Mode::Home, 33 },
        { 0.0, false, 10001.0, Mode::Home, 33 },   { 0.0, false, 10000.0, Mode::Home, 90 },
        { 0.0, false, 0.0, Mode::Menu, 33 },       { 0.0, false, 0.0, Mode::Browse, 33 },
        { 0.0, false, 0.0, Mode::Tempo, 33 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Surface::frameWaitMs(10000.0, c.lastInput, c.playing, c.overlayUntil, c.mode), c.waitMs)
            << c.lastInput << " " << c.playing << " " << c.overlayUntil << " " << (int) c.mode;

    // The surface's own state, on its clock: a control change counts as input.
    surface->manualTimeMs = 50000.0;
    EXPECT_EQ(surface->frameWaitMs(), 90);
    surface->handleMessage(juce::MidiMessage::controllerEvent(15, 72, 5));
    EXPECT_EQ(surface->lastInputMs.load(), 50000.0);
    EXPECT_EQ(surface->frameWaitMs(), 33);
    // Exactly 3000 ms after the control change, so the surface is idle again.
    surface->manualTimeMs = 53000.0;
    EXPECT_EQ(surface->frameWaitMs(), 90);
}

TEST_F(SurfaceFrameTest, PostedJobsRunOnlyWhileTheSurfaceLives)
{
    int ran = 0;
    surface->post([&ran] { ++ran; });
    ASSERT_TRUE(test::runPostedJobs());
    EXPECT_EQ(ran, 1);

    // The job is still queued when the surface goes. The queue is run all the same, and the job
    // must turn into nothing instead of touching a surface that no longer exists.
    surface->post([&ran] { ++ran; });
    surface.reset();
    ASSERT_TRUE(test::runPostedJobs());
    EXPECT_EQ(ran, 1);
}
} // namespace
} // namespace kv
