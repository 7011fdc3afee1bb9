#include "editor/FrameClock.h"
#include "editor/HeldKey.h"

#include <gtest/gtest.h>

namespace kv
{
TEST(EditorHeldKey, AReleaseStandsOnlyWhenTheKeyIsStillUpAtTwoTicksInARow)
{
    HeldKey key;
    EXPECT_FALSE(key.noteUp()); // not held: nothing to release
    EXPECT_FALSE(key.confirm(false));

    key.press();
    // An auto-repeat's false release: up, and down again by the tick.
    EXPECT_TRUE(key.noteUp());
    EXPECT_FALSE(key.confirm(true));
    EXPECT_TRUE(key.isHeld());
    EXPECT_FALSE(key.confirm(false)); // the tick settled it; nothing pending
    EXPECT_FALSE(key.confirm(false));
    EXPECT_TRUE(key.isHeld());

    // A false release whose repeat is read only after a tick: up at that
    // tick, down at the next.
    EXPECT_TRUE(key.noteUp());
    EXPECT_FALSE(key.confirm(false));
    EXPECT_FALSE(key.confirm(true));
    EXPECT_TRUE(key.isHeld());

    // A real release: up at two ticks in a row, released once.
    EXPECT_TRUE(key.noteUp());
    EXPECT_FALSE(key.confirm(false));
    EXPECT_TRUE(key.confirm(false));
    EXPECT_FALSE(key.isHeld());
    EXPECT_FALSE(key.confirm(false));

    // A press while a release is pending keeps the key held.
    key.press();
    key.noteUp();
    EXPECT_FALSE(key.confirm(false));
    key.press();
    EXPECT_FALSE(key.confirm(false));
    EXPECT_FALSE(key.confirm(false));
    EXPECT_TRUE(key.isHeld());

    // Focus lost: at once, once.
    key.noteUp();
    EXPECT_TRUE(key.releaseNow());
    EXPECT_FALSE(key.releaseNow());
    EXPECT_FALSE(key.confirm(false));
}

TEST(EditorTapKeys, AKeyIsLetGoOnlyWhenTwoTicksInARowFindItUp)
{
    TapKeys keys;
    bool down = true;
    const auto tick = [&] { keys.tick([&](int) { return down; }); };

    EXPECT_TRUE(keys.press('m'));
    EXPECT_FALSE(keys.press('m')); // an auto-repeat

    // A false release with a tick before the repeat's press is read.
    down = false;
    tick();
    down = true;
    EXPECT_FALSE(keys.press('m'));
    // Up, down and up again at three ticks: never two in a row.
    for (const bool state : { false, true, false })
    {
        down = state;
        tick();
    }
    EXPECT_TRUE(keys.isHeld('m'));

    // The real release: the second tick in a row lets it go, and the next
    // press is a press.
    tick();
    EXPECT_FALSE(keys.isHeld('m'));
    down = true;
    EXPECT_TRUE(keys.press('m'));

    // Beyond the keys it can hold, a press always counts.
    for (int code = 'a'; code < 'a' + TapKeys::kCapacity - 1; ++code)
        EXPECT_TRUE(keys.press(code));
    EXPECT_TRUE(keys.press('z'));
    EXPECT_TRUE(keys.press('z'));
    EXPECT_FALSE(keys.press('a'));
}

TEST(EditorFrameClock, AStallAdvancesByATenthOfASecondAndRefreshesOnce)
{
    FrameClock clock;
    clock.lastTickMs = 1000.0;
    FrameClock::Tick t = clock.tick(1200.0);
    EXPECT_FLOAT_EQ(t.dt, 0.1f);
    EXPECT_TRUE(t.refresh);
    t = clock.tick(1200.0); // no time at all still moves a little
    EXPECT_FLOAT_EQ(t.dt, 0.001f);
    EXPECT_EQ(clock.lastTickMs, 1200.0);
}

TEST(EditorFrameClock, SixteenMillisecondTicksRefreshAboutThirtyOneTimesASecond)
{
    for (const double periodMs : { 16.0, 16.7, 20.0 })
    {
        FrameClock clock;
        clock.lastTickMs = 0.0;
        int refreshes = 0;
        int ticks = 0;
        for (double now = periodMs; now <= 10000.0; now += periodMs, ++ticks)
            refreshes += clock.tick(now).refresh ? 1 : 0;
        EXPECT_NEAR(refreshes / 10.0, 31.0, 0.5) << periodMs;
        EXPECT_LT(refreshes, ticks);
    }
    // Ticks slower than the refresh rate refresh on every tick, never twice.
    FrameClock slow;
    int refreshes = 0;
    for (int i = 1; i <= 100; ++i)
        refreshes += slow.tick(i * 50.0).refresh ? 1 : 0;
    EXPECT_EQ(refreshes, 100);
}
} // namespace kv
