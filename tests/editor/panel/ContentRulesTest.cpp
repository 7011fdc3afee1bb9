/*
 * Pins the panel's text and geometry rules by calling plain functions, with no processor or
 * component behind them. The labels are checked through a table of titles and some direct calls.
 * The page strip is checked by the positions and sizes of its bars, for few pages, many pages and
 * none.
 */
#include "editor/panel/ContentRules.h"

#include <gtest/gtest.h>

namespace kv::test
{
TEST(ContentRules, TheSectionLabelNamesTheTrackAndThePage)
{
    struct Case
    {
        bool muteMode;
        int section;
        const char* title;
        const char* label;
    };
    // Mute mode wins over section and title. Otherwise a prefix that is the track's own name, in
    // either case, goes with its colon, and a rest that is empty or only repeats the track's name
    // becomes SOUND.
    const Case cases[] = {
        { true, 5, "Bass: oscillators", "MUTE  /  THE EIGHT TRACKS" },
        { true, 8, "Master", "MUTE  /  THE EIGHT TRACKS" },
        { false, 5, "Bass: oscillators", "BASS  /  OSCILLATORS" },
        { false, 5, "bass:filter, envelope", "BASS  /  FILTER, ENVELOPE" },
        { false, 0, "KICK", "KICK  /  SOUND" },
        { false, 0, "kick:", "KICK  /  SOUND" },
        { false, 0, "KICK:  ", "KICK  /  SOUND" },
        { false, 0, "Kick: kick", "KICK  /  SOUND" },
        { false, 0, "Kickdrum", "KICK  /  KICKDRUM" }, // no colon: the whole title
        { false, 0, "", "KICK  /  SOUND" },
        { false, 1, "Kick: tune", "CLAP  /  KICK: TUNE" }, // another track's prefix stays
        { false, 8, "Halle: the concrete hall", "FX  /  HALLE: THE CONCRETE HALL" },
        { false, 2, "Steps 9 to 16", "HAT  /  STEPS 9 TO 16" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(panel::sectionLabel(c.muteMode, c.section, c.title), c.label) << c.title;
}

TEST(ContentRules, TheSequenceAndChannelLabels)
{
    EXPECT_EQ(panel::seqPageName(0, 0), "STEP");
    EXPECT_EQ(panel::seqPageName(0, 3), "EUCLID");
    EXPECT_EQ(panel::seqPageName(0, 9), "EUCLID"); // past the end: the last page
    EXPECT_EQ(panel::seqPageName(0, -2), "STEP");
    EXPECT_EQ(panel::seqPageName(8, 1), "LIVE");
    EXPECT_EQ(panel::seqPageName(8, 3), "LIVE");

    EXPECT_EQ(panel::channelLabel(0), "CHANNEL  /  KICK");
    EXPECT_EQ(panel::channelLabel(7), "CHANNEL  /  SIGNAL");
    EXPECT_EQ(panel::channelLabel(8), "MASTER");
}

TEST(ContentRules, ThePageStripSharesItsWidthUpToFourteenUnitsAPage)
{
    // Twelve pages share 160 units: 160 / 12 = 13.33 a page, 3 of them the gap, which leaves a bar
    // of 10.33.
    const auto twelve = panel::pageStrip(12);
    ASSERT_EQ(twelve.size(), 12u);
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_NEAR(twelve[(size_t) i].getX(), 24.0f + 13.333333f * (float) i, 1e-4f) << i;
        EXPECT_NEAR(twelve[(size_t) i].getWidth(), 10.333333f, 1e-4f);
        EXPECT_EQ(twelve[(size_t) i].getY(), 625.0f);
        EXPECT_EQ(twelve[(size_t) i].getHeight(), 4.0f);
    }

    const auto five = panel::pageStrip(5);
    ASSERT_EQ(five.size(), 5u);
    // 160 / 5 = 32 is over the limit, so the pages stand 14 apart with bars of 11, and the last
    // one ends at 24 + 4 * 14 + 11 = 91.
    EXPECT_EQ(five[1].getX() - five[0].getX(), 14.0f);
    EXPECT_EQ(five[0].getWidth(), 11.0f);
    EXPECT_EQ(five.back().getRight(), 91.0f);

    EXPECT_EQ(panel::pageStrip(1).front().getWidth(), 11.0f);
    EXPECT_TRUE(panel::pageStrip(0).empty());
    EXPECT_TRUE(panel::pageStrip(-4).empty());
}
} // namespace kv::test
