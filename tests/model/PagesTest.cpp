/*
 * Pins the page tables that tie pots, slots and toggles to parameters, for the eight tracks and
 * the FX section after them. fixedPages() and seqPages() take a section number and give back that
 * section's pages, which the tests compare with literal names, labels and parameter indices. In
 * both tables -1 stands for no parameter, so the range checks have to allow for it. The tests
 * share no state and can run in any order. Reordering pages, or parameters within the catalogue,
 * means updating the expectations here.
 */
#include "model/Pages.h"
#include "model/Params.h"
#include "model/Vocabulary.h"

#include <gtest/gtest.h>

#include <string>

namespace kv
{
namespace
{
// An empty pot holds -1, while 0 is a real parameter, so the test is p >= 0 and not p > 0.
int activePots(const PageDef& page)
{
    int count = 0;
    for (int p : page.potParams)
        count += p >= 0 ? 1 : 0;
    return count;
}

// Slots are counted by kind, not by parameter: a nudge or pitch slot is in use although its param
// is -1.
int activeSlots(const SeqPage& page)
{
    int count = 0;
    for (const auto& s : page.slots)
        count += s.kind != slot::none ? 1 : 0;
    return count;
}

// Addresses are compared, not contents, so a clamped section must give the very same list as the
// section at the end of the range. An equal copy would fail.
TEST(Pages, SectionsOutsideTheRangeClampToKickAndFx)
{
    EXPECT_EQ(&fixedPages(-3), &fixedPages(0));
    EXPECT_EQ(&fixedPages(12), &fixedPages(kFxSection));
    EXPECT_EQ(&seqPages(-3), &seqPages(0));
    EXPECT_EQ(&seqPages(12), &seqPages(kFxSection));
}

TEST(Pages, FixedPageNamesPerSection)
{
    // One row per section in section order, the FX section last. The index into it is unchecked,
    // so a further section needs a row here before the loop may reach it.
    const std::vector<std::vector<std::string>> expected = {
        { "KICK", "RUMBLE", "CHANNEL" }, { "CLAP", "CHANNEL" },          { "HAT", "CHANNEL" },
        { "OPEN", "CHANNEL" },           { "PERC", "CHANNEL" },          { "BASS", "FILTER", "CHANNEL" },
        { "STAB", "SHAPE", "CHANNEL" },  { "SIGNAL", "SHAPE", "CHANNEL" },
        { "HALLE", "ECHO", "DUCK", "MASTER", "STROBE", "GROOVE" },
    };
    for (int s = 0; s < kNumSections; ++s)
    {
        std::vector<std::string> names;
        for (const auto& page : fixedPages(s))
            names.push_back(page.name);
        // Comparing whole vectors checks the number and order of the pages as well as their names,
        // which lets other tests address pages by position.
        EXPECT_EQ(names, expected[(size_t) s]) << "section " << s;
    }
}

TEST(Pages, EveryFixedPageIsAParameterPageWithValidPots)
{
    const auto& catalogue = params();
    for (int s = 0; s < kNumSections; ++s)
        for (const auto& page : fixedPages(s))
        {
            SCOPED_TRACE(std::string(page.name) + " of section " + std::to_string(s));
            EXPECT_EQ(page.kind, 0);
            EXPECT_EQ(page.firstStep, 0);
            EXPECT_GT(std::string(page.title).size(), 0u);
            for (int p : page.potParams)
            {
                // These two are fatal because p indexes the catalogue just below; a failure ends
                // the whole test, not just this page.
                ASSERT_GE(p, -1);
                ASSERT_LT(p, kNumParams);
                // A track page edits only that track's own sound and strip.
                if (p >= 0)
                {
                    // Catalogue entries that belong to no track carry section -1, not kFxSection,
                    // so the FX pages are matched against -1.
                    EXPECT_EQ(catalogue[(size_t) p].section, s < kFxSection ? s : -1) << catalogue[(size_t) p].id;
                }
            }
            if (s < kFxSection)
            {
                // A track's pages all share that track's mute as their toggle. FX toggles differ
                // by page and are checked by value in ChannelAndFxPagesHoldTheirParameters.
                EXPECT_EQ(page.toggle, param::track(s, param::mute));
                EXPECT_TRUE(page.toggleIsMute);
            }
            else
            {
                EXPECT_FALSE(page.toggleIsMute);
            }
        }
}

TEST(Pages, ShortPagesLeaveTheirLastPotsEmpty)
{
    struct Case
    {
        int section;
        int page;
        int pots;      // number of pots with a parameter, all at the front
        int lastIndex; // parameter of the last such pot
    };
    // The last row is a full page for contrast: its eighth pot holds kickShape and no pot is left
    // over.
    const Case cases[] = {
        { kTrackKick, 1, 6, param::rumDelay },  // RUMBLE
        { kTrackBass, 1, 7, param::bassKtrk },  // FILTER
        { kFxSection, 4, 4, param::mstVolume }, // STROBE
        { kFxSection, 5, 5, param::grvQuant },  // GROOVE
        { kTrackKick, 0, 8, param::kickShape },
    };
    for (const Case& c : cases)
    {
        const PageDef& page = fixedPages(c.section)[(size_t) c.page];
        SCOPED_TRACE(page.name);
        // The count and the empty tail together rule out gaps: with 6 active pots and nothing from
        // pot 6 on, pots 0 to 5 must all be filled.
        EXPECT_EQ(activePots(page), c.pots);
        EXPECT_EQ(page.potParams[c.pots - 1], c.lastIndex);
        for (int i = c.pots; i < kPagePots; ++i)
            EXPECT_EQ(page.potParams[i], -1);
    }
}

TEST(Pages, ChannelAndFxPagesHoldTheirParameters)
{
    using namespace param;
    const PageDef& channel = fixedPages(kTrackHat)[1];
    // Hat is track 2, so its block starts at 2 * 15 = 30. The page takes offsets 0, 1, 4 to 8 and
    // 10, passing over mute (32), solo (33) and shift (39).
    const int expected[kPagePots] = { 30, 31, 34, 35, 36, 37, 38, 40 };
    for (int i = 0; i < kPagePots; ++i)
        EXPECT_EQ(channel.potParams[i], expected[i]);

    const auto& fx = fixedPages(kFxSection);
    // The DUCK page also borrows the duck and return parameters of the hall and echo blocks, so
    // its pots don't follow catalogue order.
    const int duck[kPagePots] = { duckDepth, duckAttack, duckRelease, duckCurve, halDuck, echDuck, halReturn, echReturn };
    for (int i = 0; i < kPagePots; ++i)
        EXPECT_EQ(fx[2].potParams[i], duck[i]);
    EXPECT_EQ(fx[0].potParams[0], halSize);
    EXPECT_EQ(fx[1].potParams[7], echTohalle);

    // In page order, with -1 for a page without a toggle. The array must keep one entry per FX
    // page, since the loop runs to the number of pages.
    const int toggles[] = { halOn, echOn, -1, -1, strOn, -1 };
    for (size_t i = 0; i < fx.size(); ++i)
        EXPECT_EQ(fx[i].toggle, toggles[i]) << fx[i].name;
}

TEST(Pages, SequencerPagesOfTracks)
{
    for (int t = 0; t < kNumTracks; ++t)
    {
        SCOPED_TRACE(kTrackNames[t]);
        const auto& pages = seqPages(t);
        ASSERT_EQ(pages.size(), 4u);
        EXPECT_STREQ(pages[0].name, "STEP");
        EXPECT_STREQ(pages[1].name, "TIMING");
        EXPECT_STREQ(pages[2].name, "PATTERN");
        EXPECT_STREQ(pages[3].name, "EUCLID");

        // Tracks from the bass on are the synths. Their pitch slot is labelled NOTE instead of
        // PITCH, but its kind is the same.
        const bool synth = t >= kTrackBass;
        EXPECT_STREQ(pages[0].slots[1].label, synth ? "NOTE" : "PITCH");
        EXPECT_EQ(pages[0].slots[1].kind, slot::pitch);
        // Drum voices have neither gate nor slide.
        EXPECT_EQ(activeSlots(pages[1]), synth ? 3 : 1);
        EXPECT_EQ(pages[1].slots[0].kind, slot::nudge);
        EXPECT_EQ(pages[1].slots[3].kind, slot::none);
        EXPECT_STREQ(pages[1].slots[3].label, "");

        EXPECT_EQ(pages[2].slots[0].kind, slot::length);
        EXPECT_EQ(pages[2].slots[1].kind, slot::rate);
        EXPECT_EQ(pages[2].slots[2].param, param::track(t, param::shift));
        EXPECT_EQ(pages[3].slots[0].param, param::track(t, param::pulses));
        EXPECT_EQ(pages[3].slots[3].param, param::track(t, param::chance));
        EXPECT_STREQ(pages[3].slots[3].label, "CHANCE");
    }
}

// Holds for all sections: a parameter slot has a valid index, other kinds have -1, and a label is
// empty exactly when the slot is unused.
TEST(Pages, SlotsCarryAParameterOnlyWhenTheyEditOne)
{
    for (int s = 0; s < kNumSections; ++s)
        for (const auto& page : seqPages(s))
            for (const auto& slot : page.slots)
            {
                SCOPED_TRACE(std::string(page.name) + " " + slot.label);
                // The loop variable hides the namespace of the same name, yet slot::parameter
                // still resolves, because lookup before :: ignores variables.
                if (slot.kind == slot::parameter)
                {
                    EXPECT_GE(slot.param, 0);
                    EXPECT_LT(slot.param, kNumParams);
                }
                else
                {
                    EXPECT_EQ(slot.param, -1);
                }
                EXPECT_EQ(slot.kind == slot::none, std::string(slot.label).empty());
            }
}

TEST(Pages, FxSequencerPages)
{
    const auto& pages = seqPages(kFxSection);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_STREQ(pages[0].name, "GROOVE");
    EXPECT_STREQ(pages[1].name, "LIVE");
    // Both arrays are in slot order. The last LIVE slot edits strRate but is labelled STROBE, so
    // its label is checked separately.
    const int groove[] = { param::grvTempo, param::grvSwing, param::grvRoot, param::grvScale };
    const int live[] = { param::mstFilter, param::mstFilterres, param::mstSpace, param::strRate };
    for (int i = 0; i < kSeqSlots; ++i)
    {
        EXPECT_EQ(pages[0].slots[i].param, groove[i]);
        EXPECT_EQ(pages[1].slots[i].param, live[i]);
    }
    EXPECT_STREQ(pages[1].slots[3].label, "STROBE");
}
} // namespace
} // namespace kv
