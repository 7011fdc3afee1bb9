#include "CanvasPicture.h"
#include "DisplayStates.h"
#include "controller/display/DisplayDrawing.h"

#include <gtest/gtest.h>

// The pot displays' rules the golden frames cannot show on their own: rows of
// segments for every count of positions, the pot-position mark's threshold,
// and that every page is drawn afresh from the state.

namespace kv::test
{
namespace
{
// The runs of lit pixels on one row, as (first x, length).
std::vector<std::pair<int, int>> runs(const OledCanvas& canvas, int y)
{
    std::vector<std::pair<int, int>> found;
    for (int x = 0; x < OledCanvas::width; ++x)
        if (canvas.pixel(x, y))
        {
            if (found.empty() || found.back().first + found.back().second != x)
                found.emplace_back(x, 0);
            ++found.back().second;
        }
    return found;
}

bool blank(const OledCanvas& canvas)
{
    return std::all_of(canvas.buffer.begin(), canvas.buffer.end(), [](uint8_t b) { return b == 0; });
}

struct PotDisplays : testing::Test
{
    DisplayRig rig;
};

TEST_F(PotDisplays, APositionRowHasOneSegmentPerPositionAndNoneBeyond)
{
    // Sequencer pots with 2 to 20 positions: section, sequencer page, pot.
    struct Case
    {
        int positions, section, seqPage, pot;
    };
    const Case cases[] = {
        { 2, kTrackBass, 1, 11 },   // SLIDE
        { 6, kTrackBass, 2, 10 },   // RATE
        { 7, kFxSection, 1, 12 },   // the strobe's rate
        { 12, kFxSection, 0, 11 },  // KEY
        { 16, kTrackBass, 1, 10 },  // GATE
        { 17, kTrackKick, 3, 11 },  // ACCENTS 0..16
        { 20, kTrackKick, 0, 11 },  // CONDITION
    };
    for (const Case& c : cases)
    {
        rig.showSection(c.section, 0);
        rig.surface->seqPage = c.seqPage;
        ASSERT_EQ(rig.surface->potPositions(c.pot), c.positions);
        const auto canvas = rig.draw(c.pot);
        const auto segments = runs(*canvas, 28);
        ASSERT_EQ((int) segments.size(), c.positions) << c.positions;
        const int width = (126 - 2 * (c.positions - 1)) / c.positions;
        for (const auto& [x, length] : segments)
            EXPECT_EQ(length, width) << c.positions;
        // Nothing after the last segment, where the row used to draw phantoms.
        const int end = segments.back().first + segments.back().second;
        for (int x = end; x < OledCanvas::width; ++x)
            for (int y = 27; y <= 31; ++y)
                EXPECT_FALSE(canvas->pixel(x, y)) << c.positions << " at " << x << ", " << y;
    }
}

TEST_F(PotDisplays, AChoiceRowHasOneSegmentPerChoice)
{
    struct Case
    {
        int section, page, pot, segments, width;
    };
    const Case cases[] = {
        { kTrackBass, 1, 1, 3, 40 },  // bass_filter
        { kTrackStab, 0, 1, 16, 6 },  // stab_chord, the longest list
        { kTrackOpen, 0, 6, 2, 62 },  // open_choke, a Bool
    };
    for (const Case& c : cases)
    {
        rig.showSection(c.section, c.page);
        const auto segments = runs(*rig.draw(c.pot), 28);
        ASSERT_EQ((int) segments.size(), c.segments) << c.pot;
        for (size_t i = 0; i < segments.size(); ++i)
            EXPECT_EQ(segments[i], std::make_pair(1 + (int) i * (c.width + 2), c.width)) << c.pot;
    }
}

TEST_F(PotDisplays, ThePotMarkShowsWhereTheHardwarePotIsOnlyWhenItIsAwayFromTheValue)
{
    rig.showSection(kTrackClap, 0);
    auto markedPixels = [this](float value, int takeoverMode)
    {
        rig.setValue(param::clapTone, value);
        rig.surface->takeover = takeoverMode;
        rig.surface->pots[4].raw = -1;
        const auto without = rig.draw(4);
        rig.surface->pots[4].raw = 64;
        const auto with = rig.draw(4);
        std::vector<std::pair<int, int>> differ;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < OledCanvas::width; ++x)
                if (with->pixel(x, y) != without->pixel(x, y))
                    differ.emplace_back(x, y);
        return differ;
    };
    EXPECT_TRUE(markedPixels(62.0f / 127.0f, takeover::scale).empty()); // 2/127 away
    EXPECT_TRUE(markedPixels(66.0f / 127.0f, takeover::pickup).empty());
    for (float away : { 61.0f / 127.0f, 0.0f, 1.0f })
        EXPECT_TRUE(markedPixels(away, takeover::jump).empty()) << away;

    // 3/127 away: a 3 x 6 box inverted at x 63 (64/127 of 125 pixels).
    const auto box = markedPixels(61.0f / 127.0f, takeover::scale);
    ASSERT_EQ(box.size(), 18u);
    EXPECT_EQ(box.front(), std::make_pair(63, 26));
    EXPECT_EQ(box.back(), std::make_pair(65, 31));

    // Pages, patterns and sets are chosen directly: no mark on displays 0, 13, 14.
    for (int pot : { 0, 13, 14 })
    {
        rig.surface->takeover = takeover::scale;
        rig.surface->pots[(size_t) pot].raw = -1;
        const juce::String without = toPbm(*rig.draw(pot));
        rig.surface->pots[(size_t) pot].raw = 127;
        EXPECT_EQ(toPbm(*rig.draw(pot)), without) << pot;
    }
}

// The golden frames show only short condition names on a step pad's badge;
// the long ones are shortened to fit.
TEST(ConditionBadge, ShortensTheLongNamesAndLeavesAlwaysWithoutOne)
{
    const std::pair<int, const char*> cases[] = { { 0, "" },       { 3, "50%" },  { 15, "1:8" },
                                                  { 16, "FILL" },  { 17, "!FILL" }, { 18, "1ST" },
                                                  { 19, "!1ST" } };
    for (const auto& [cond, badge] : cases)
        EXPECT_EQ(display::conditionBadge(cond), juce::String(badge)) << cond;
}

TEST_F(PotDisplays, AStepPadBeyondTheTrackIsBlankWhateverElseIsSet)
{
    rig.setLength(kTrackClap, 12);
    rig.showSection(kTrackClap, 3); // STEPS 9-12
    rig.surface->focusStep = 12;
    rig.surface->pots[5].raw = 100;
    rig.setPlaying(true);
    rig.meters.playheads[kTrackClap] = 12;
    for (int pot = 5; pot <= 8; ++pot)
        EXPECT_TRUE(blank(*rig.draw(pot))) << pot;
    EXPECT_FALSE(blank(*rig.draw(4)));
}

TEST_F(PotDisplays, EveryPageIsDrawnAfreshOverWhateverTheCanvasHeld)
{
    rig.showSection(kTrackSignal, 1);
    rig.surface->showOverlay("FILL", "");
    for (int d = 0; d < Surface::kNumDisplays; ++d)
    {
        const auto clean = rig.draw(d);
        OledCanvas dirty(d == Surface::kMainDisplay ? 64 : 32);
        std::fill(dirty.buffer.begin(), dirty.buffer.end(), uint8_t { 0xA5 });
        dirty.setDrawColor(2);
        dirty.setFont(oled::u8g2_font_logisoso24_tf);
        rig.surface->render(d, dirty, rig.meters);
        EXPECT_EQ(dirty.buffer, clean->buffer) << d;
        // And drawing again gives the same frame: nothing carries over.
        EXPECT_EQ(rig.draw(d)->buffer, clean->buffer) << d;
    }
}

TEST_F(PotDisplays, TheFrameCycleDrawsEveryDisplay)
{
    rig.setLength(kTrackPerc, 20);
    rig.setStep(kTrackPerc, 3, Step::fromWord(defaultStepWord() | 1u));
    rig.showSection(kTrackPerc, 0);
    rig.surface->frameCycle();
    for (int d = 0; d < Surface::kNumDisplays; ++d)
    {
        EXPECT_EQ(rig.surface->canvases[(size_t) d]->buffer, rig.draw(d)->buffer) << d;
        EXPECT_FALSE(blank(*rig.draw(d))) << d;
    }
}

TEST_F(PotDisplays, TheSetDisplaysLoadingTagIsCutOutOfItsLitHeader)
{
    rig.host.setCurrent(5, 11, "Chroma");
    rig.surface->browseCategory = 5;
    rig.surface->browseIndex = 2;
    const auto canvas = rig.draw(14);
    const int left = 127 - [&]
    {
        OledCanvas measure(32);
        measure.setFont(oled::u8g2_font_5x7_tf);
        return measure.getUTF8Width("LOADING");
    }();
    int dark = 0;
    for (int x = 0; x < OledCanvas::width; ++x)
    {
        EXPECT_TRUE(canvas->pixel(x, 0)) << x; // the header is lit across
        for (int y = 1; y < 8; ++y)
            dark += x >= left && ! canvas->pixel(x, y);
    }
    EXPECT_GT(dark, 20);
}
} // namespace
} // namespace kv::test
