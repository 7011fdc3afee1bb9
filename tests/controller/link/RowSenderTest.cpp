#include "RowRecorder.h"
#include "controller/link/RowSender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

// Traces of the display-row sender on a recorder. Frames are 40 ms apart
// unless said, which refills exactly 4 rows of budget each.

namespace kv
{
namespace
{
class RowSenderTest : public ::testing::Test
{
protected:
    RowSenderTest()
    {
        for (size_t d = 0; d < frames.size(); ++d)
            frames[d] = pixels[d];
    }

    // One frame `ms` after the last; `pot` was touched at this frame's time.
    // Returns the displays that got rows, in order, each once.
    std::vector<int> frame(double ms = 40.0, int pot = -1, bool mainFirst = false, bool redraw = false)
    {
        now += ms;
        const size_t before = sink.rows.size();
        sender.step(frames, now, { pot, now, mainFirst }, generation, redraw, sink);
        lastRows = (int) (sink.rows.size() - before);
        std::vector<int> shown;
        for (size_t i = before; i < sink.rows.size(); ++i)
            if (shown.empty() || shown.back() != sink.rows[i].display)
                shown.push_back(sink.rows[i].display);
        return shown;
    }

    // Every row of display d gets new bytes.
    void change(int d)
    {
        ++stamp;
        std::memset(pixels[d], stamp, (size_t) RowSender::rowsOf(d) * 128);
    }

    // Everything sent and 40 rows of budget saved up, at 4000 ms.
    void settle()
    {
        for (int i = 0; i < 100; ++i)
            frame();
        ASSERT_EQ(sender.tokens, 40.0);
        ASSERT_EQ(sender.nextDisplay, 0);
        sink.clear();
    }

    // Keeps the periodic re-sends out of a trace that counts budget rows.
    void withoutReSends() { sender.refreshMs = 1e300; }

    // Trace A: a redraw after everything was sent. Ends with no budget left.
    void redraw()
    {
        settle();
        withoutReSends();
        const std::vector<std::vector<int>> sent { { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }, { 10 }, { 11 }, { 12 }, { 13 },
                                                    { 14 },
                                                    { 15 },
                                                    {} };
        const int rows[] = { 40, 4, 4, 4, 4, 4, 8, 0 };
        for (size_t i = 0; i < sent.size(); ++i)
        {
            EXPECT_EQ(frame(40.0, -1, false, i == 0), sent[i]) << "frame " << i + 1;
            EXPECT_EQ(lastRows, rows[i]) << "frame " << i + 1;
            if (i == 6)
            {
                EXPECT_EQ(sender.tokens, -4.0);
            }
        }
        EXPECT_EQ(sink.rows.size(), 68u);
        EXPECT_EQ(sender.tokens, 0.0);
        EXPECT_EQ(sender.nextDisplay, 0);
    }

    uint8_t pixels[RowSender::kNumDisplays][1024] = {};
    RowSender::Frames frames {};
    RowSender sender;
    test::RowRecorder sink;
    double now = 0.0;
    int64_t generation = 0;
    uint8_t stamp = 0;
    int lastRows = 0;
};

TEST_F(RowSenderTest, ARedrawSpendsTheSavedBudgetThenWholeDisplaysAsItRefills)
{
    redraw();
}

TEST_F(RowSenderTest, ATouchedPotsDisplayGoesFirstTwiceThenYieldsATurn)
{
    redraw();
    const int sent[] = { 5, 5, 5, 5, 5, 9, 5 };
    const int next[] = { 0, 0, 6, 6, 6, 10, 10 };
    const int streak[] = { 1, 2, 0, 1, 2, 0, 1 };
    for (int i = 0; i < 7; ++i)
    {
        change(5);
        change(9);
        EXPECT_EQ(frame(40.0, 5), std::vector<int> { sent[i] }) << "frame " << i + 1;
        EXPECT_EQ(sender.nextDisplay, next[i]) << "frame " << i + 1;
        EXPECT_EQ(sender.priorityStreak, streak[i]) << "frame " << i + 1;
    }
}

TEST_F(RowSenderTest, PotsFifteenToTwentyNineLeadWithTheMainDisplay)
{
    settle();
    withoutReSends();
    change(3);
    change(15);
    EXPECT_EQ(frame(40.0, 22), (std::vector<int> { 15, 3 }));
    // Untouched, the round robin from display 0 comes to display 3 first.
    for (int i = 0; i < 10; ++i)
        frame();
    change(3);
    change(15);
    sender.nextDisplay = 0;
    EXPECT_EQ(frame(), (std::vector<int> { 3, 15 }));
    // A touch older than 1.5 s no longer counts.
    for (int i = 0; i < 10; ++i)
        frame();
    change(3);
    change(15);
    sender.nextDisplay = 0;
    now += 40.0;
    sender.step(frames, now, { 22, now - 1500.0, false }, generation, false, sink);
    EXPECT_EQ(sink.rows.back().display, 15);
    EXPECT_EQ(sink.rows[sink.rows.size() - 9].display, 3);
}

TEST_F(RowSenderTest, IdleFramesSendOnlyKeepAlivesAndOldRows)
{
    settle();
    for (int i = 0; i < 300; ++i)
        frame(10.0);
    const std::vector<uint8_t> keepAlive { 0x7D, 0x54, 0x54, 0x02 };
    EXPECT_EQ(sink.messages, (std::vector<std::vector<uint8_t>>(3, keepAlive)));
    EXPECT_EQ(sink.rows.size(), 20u); // one re-send every 150 ms, no budget rows
    EXPECT_EQ(sender.tokens, 40.0);
}

TEST_F(RowSenderTest, ReSendsWalkEveryRowAndRepeatWhatTheDeviceWasSent)
{
    settle();
    // No budget: only re-sends go out. Display 4 changes but is not sent;
    // one row of display 2 counts as never sent.
    sender.rowsPerSecond = 0.0;
    sender.tokens = 0.0;
    sender.refreshIndex = 67; // the next re-send starts the cycle
    const std::vector<uint8_t> sentBefore(pixels[4], pixels[4] + 128);
    change(4);
    sender.rowSent[2][1] = false;

    std::vector<std::pair<int, int>> cycle;
    for (int d = 0; d < 15; ++d)
        for (int r = 0; r < 4; ++r)
            cycle.emplace_back(d, r);
    for (int r = 0; r < 8; ++r)
        cycle.emplace_back(15, r);
    ASSERT_EQ(cycle.size(), 68u);

    for (int i = 0; i < 69; ++i)
        frame(150.0);
    std::vector<std::pair<int, int>> expected;
    for (int i = 0; i < 69; ++i)
        if (cycle[(size_t) i % 68] != std::make_pair(2, 1))
            expected.push_back(cycle[(size_t) i % 68]);
    std::vector<std::pair<int, int>> walked;
    for (const auto& row : sink.rows)
    {
        walked.emplace_back(row.display, row.row);
        if (row.display == 4)
        {
            EXPECT_EQ(row.bytes, sentBefore) << "row " << row.row;
        }
    }
    EXPECT_EQ(walked, expected);
}

TEST_F(RowSenderTest, ANewPortGenerationSendsEveryRowAgain)
{
    settle();
    withoutReSends();
    generation = 1;
    for (int i = 0; i < 40; ++i)
        frame();
    std::set<std::pair<int, int>> rows;
    for (const auto& row : sink.rows)
        rows.emplace(row.display, row.row);
    EXPECT_EQ(sink.rows.size(), 68u);
    EXPECT_EQ(rows.size(), 68u);
    // The same generation again changes nothing.
    sink.clear();
    for (int i = 0; i < 40; ++i)
        frame();
    EXPECT_TRUE(sink.rows.empty());
}

// A level turned for five seconds at 33 ms frames while every display changes
// whole on every frame. The main display leads, but every third turn goes
// to the round robin, so no pot display freezes. (Budget sets the pace: the
// sixteen displays are 68 rows a round from 100 rows a second, two turns in
// three of which are the main display's.)
TEST_F(RowSenderTest, TurningALevelLeavesTurnsForThePotDisplays)
{
    settle();
    withoutReSends();
    std::vector<double> lastSent(RowSender::kNumDisplays, now);
    std::vector<double> longestGap(RowSender::kNumDisplays, 0.0);
    const double end = now + 5000.0;
    while (now < end)
    {
        for (int d = 0; d < RowSender::kNumDisplays; ++d)
            change(d);
        const auto shown = frame(33.0, 22, true);
        EXPECT_LE(sender.priorityStreak, 2);
        for (int d : shown)
        {
            longestGap[(size_t) d] = std::max(longestGap[(size_t) d], now - lastSent[(size_t) d]);
            lastSent[(size_t) d] = now;
        }
    }
    for (int d = 0; d < RowSender::kNumDisplays; ++d)
    {
        const double gap = std::max(longestGap[(size_t) d], now - lastSent[(size_t) d]);
        EXPECT_LT(gap, d == 15 ? 150.0 : 3500.0) << "display " << d;
    }
}
} // namespace
} // namespace kv
