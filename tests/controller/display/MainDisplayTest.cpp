#include "CanvasPicture.h"
#include "DisplayStates.h"

#include "controller/display/DisplayDrawing.h"
#include "controller/surface/MenuItems.h"

#include <gtest/gtest.h>

// The main display's rules beyond its golden frames: which screen shows, the
// pattern line giving way, the meters' widths, the step keys' notch, the
// menu's value column, and overlay records that point nowhere.

namespace kv::test
{
namespace
{
constexpr int kMain = Surface::kMainDisplay;

struct MainDisplay : testing::Test
{
    // A text drawn on an empty main display in `font`, as a reference for a line.
    static std::unique_ptr<OledCanvas> reference(const oled::OledFont& font, int x, int baseline,
                                                 const juce::String& text)
    {
        auto canvas = std::make_unique<OledCanvas>(64);
        canvas->setFont(font);
        canvas->drawUTF8(x, baseline, text);
        return canvas;
    }

    // Rows `from` .. `to` of two canvases are alike.
    static bool sameRows(const OledCanvas& a, const OledCanvas& b, int from, int to)
    {
        for (int y = from; y <= to; ++y)
            for (int x = 0; x < OledCanvas::width; ++x)
                if (a.pixel(x, y) != b.pixel(x, y))
                    return false;
        return true;
    }

    // The lit columns of a row between x `from` and `to`.
    static int litIn(const OledCanvas& canvas, int y, int from, int to)
    {
        int n = 0;
        for (int x = from; x <= to; ++x)
            n += canvas.pixel(x, y);
        return n;
    }

    DisplayRig rig;
};

TEST_F(MainDisplay, HomeWhileStoppedShowsOnlyTheStopBadge)
{
    const auto home = rig.draw(kMain);
    // The outline STOP at x 109..127 over rows 0..6, nothing else at the top right.
    for (int x = 109; x <= 127; ++x)
    {
        EXPECT_TRUE(home->pixel(x, 0)) << x;
        EXPECT_TRUE(home->pixel(x, 6)) << x;
    }
    for (int y = 0; y <= 6; ++y)
    {
        EXPECT_TRUE(home->pixel(109, y));
        EXPECT_TRUE(home->pixel(127, y));
    }
    for (int y = 0; y <= 7; ++y)
        EXPECT_EQ(litIn(*home, y, 42, 108), 0) << y;
}

TEST_F(MainDisplay, ThePatternLineCutsThePatternNameSoTheBeatStays)
{
    struct Case
    {
        int pattern, queued;
        double beats;
        const char* name;
        const char* line; // as drawn
    };
    const Case cases[] = {
        { 0, 2, 5.5, "INTRO", "PATTERN 1 INTR  > 3   2.2" },            // 129 px in full
        { 11, 12, 45.5, "ABCDEFGHIJKLMNOP", "PATTERN 12 A  > 13   12.2" },
        { 2, -1, 0.0, "DROP", "PATTERN 3 DROP" },                         // fits: unchanged
        { 15, 14, 1.0e9 - 0.5, "", "PATTERN 16  > 15   250000000.4" },     // no name to cut: fitted whole
    };
    for (const Case& c : cases)
    {
        rig.host.shared.currentPattern = c.pattern;
        rig.host.shared.queuedPattern = c.queued;
        rig.host.bank.setName(c.pattern, c.name);
        rig.setPlaying(c.queued >= 0);
        rig.meters.position = c.beats;
        OledCanvas measure(64);
        measure.setFont(oled::u8g2_font_5x7_tf);
        const juce::String line = measure.fit(c.line, 128);
        const int width = measure.getUTF8Width(line);
        const auto expected = reference(oled::u8g2_font_5x7_tf, 64 - width / 2, 47, line);
        EXPECT_TRUE(sameRows(*rig.draw(kMain), *expected, 39, 48)) << c.line;
    }
    OledCanvas measure(64);
    measure.setFont(oled::u8g2_font_5x7_tf);
    EXPECT_EQ(measure.getUTF8Width("PATTERN 1 INTR  > 3   2.2"), 124);
}

TEST_F(MainDisplay, MetersShowPeaksFromAFloorPixelToFullWidthAndMutedTracksHollow)
{
    const float peaks[kNumTracks] = { 0.0f, 0.0005f, 0.01f, 1.0f, 0.7f, 0.0f, 0.0f, 0.0f };
    for (size_t t = 0; t < (size_t) kNumTracks; ++t)
        rig.meters.peaks[t] = peaks[t];
    rig.setValue(param::track(kTrackPerc, param::mute), 1.0f);
    const auto home = rig.draw(kMain);
    const int widths[] = { 0, 0, 3, 14 }; // peaks 0 and 0.0005 show no bar
    for (int t = 0; t < 4; ++t)
    {
        const int x = 1 + 16 * t;
        for (int y = 58; y <= 62; ++y)
            EXPECT_EQ(litIn(*home, y, x, x + 15), widths[t]) << t;
        EXPECT_EQ(litIn(*home, 63, x, x + 15), 1) << t; // the floor pixel under every playing track
    }
    // PERC, muted: a hollow 14 x 5 frame, no floor pixel of its own.
    EXPECT_EQ(litIn(*home, 58, 65, 80), 14);
    EXPECT_EQ(litIn(*home, 60, 65, 80), 2);
    EXPECT_EQ(litIn(*home, 62, 65, 80), 14);
    EXPECT_EQ(litIn(*home, 63, 65, 80), 0);
}

TEST_F(MainDisplay, AnOverlayShowsOnlyOverHomeAndOnlyForItsTime)
{
    rig.host.setCurrent(1, 4, "Tunnel");
    const juce::String home = toPbm(*rig.draw(kMain));
    rig.surface->mode = Surface::Mode::Menu;
    const juce::String menu = toPbm(*rig.draw(kMain));

    rig.surface->showOverlay("UNDO", "");
    EXPECT_EQ(toPbm(*rig.draw(kMain)), menu); // hidden by the menu
    rig.surface->mode = Surface::Mode::Home;
    rig.surface->manualTimeMs = DisplayRig::kTime + 1000.0;
    const juce::String shown = toPbm(*rig.draw(kMain));
    EXPECT_NE(shown, home);
    EXPECT_NE(shown, menu);
    rig.surface->manualTimeMs = DisplayRig::kTime + Surface::kOverlayMs;
    EXPECT_EQ(toPbm(*rig.draw(kMain)), home);
}

TEST_F(MainDisplay, ALongOverlayTextWrapsOntoThreeLinesOfTheSmallFont)
{
    rig.surface->showOverlay("MUTE", "the track buttons mute and unmute; FX: all on");
    const auto drawn = rig.draw(kMain);
    auto expected = std::make_unique<OledCanvas>(64);
    expected->setFont(oled::u8g2_font_helvB08_tf);
    display::drawCentred(*expected, 11, "MUTE");
    expected->setFont(oled::u8g2_font_6x10_tf);
    display::drawCentred(*expected, 29, "the track buttons");
    display::drawCentred(*expected, 40, "mute and unmute; FX:");
    display::drawCentred(*expected, 51, "all on");
    EXPECT_EQ(toPbm(*drawn), toPbm(*expected));
}

TEST_F(MainDisplay, TheStepKeysNotchOnlyDrumAccents)
{
    auto notched = [](const OledCanvas& keys, int key)
    {
        const int x = 16 * key;
        return ! keys.pixel(x + 6, 22) && ! keys.pixel(x + 9, 23) && keys.pixel(x + 5, 22) && keys.pixel(x + 10, 23);
    };
    rig.surface->stepPressMs = DisplayRig::kTime;
    for (int track : { kTrackKick, kTrackBass })
    {
        for (const auto& [step, velocity] : { std::pair { 0, 112 }, std::pair { 1, 111 }, std::pair { 2, 127 } })
        {
            Step s;
            s.on = true;
            s.velocity = velocity;
            rig.setStep(track, step, s);
        }
        rig.showSection(track, (int) fixedPages(track).size());
        const auto keys = rig.draw(kMain);
        const bool drum = track == kTrackKick;
        EXPECT_EQ(notched(*keys, 0), drum);
        EXPECT_FALSE(notched(*keys, 1));
        EXPECT_EQ(notched(*keys, 2), drum);
    }
}

TEST_F(MainDisplay, TheMenuShowsTheSettingsEndingAtX124AndTheTempoInUse)
{
    rig.surface->mode = Surface::Mode::Menu;
    rig.host.shared.tempo = 133.0f;
    rig.setValue(param::grvTempo, 90.0f);
    auto rightmost = [this](int cursor, int row)
    {
        rig.surface->menuCursor = cursor;
        const auto menu = rig.draw(kMain);
        int right = -1;
        for (int y = 17 + 11 * row; y < 28 + 11 * row; ++y)
            for (int x = 64; x < OledCanvas::width; ++x)
                if (menu->pixel(x, y))
                    right = std::max(right, x);
        return right;
    };
    // The cursor sits on the second row: cursor c shows items c - 1 .. c + 2.
    struct Row
    {
        int cursor, row;
        const char* item;
    };
    for (const Row& r : { Row { 10, 0, "TEMPO" }, Row { 11, 0, "SYNC" }, Row { 12, 0, "MIDI IN" },
                          Row { 11, 2, "QUALITY" }, Row { 11, 3, "TAKEOVER" } })
        EXPECT_EQ(rightmost(r.cursor, r.row), 124) << r.item;

    // While audio runs (the engine counts its blocks), TEMPO shows the
    // engine's tempo in use, whatever the tempo parameter says.
    rig.surface->menuCursor = 10;
    ++rig.host.shared.blocks;
    const auto menu = rig.draw(kMain);
    OledCanvas tempoRow(64);
    display::drawListRow(tempoRow, 26, kMenuItemNames[menu::tempo], false, "133.0", 125);
    EXPECT_TRUE(sameRows(*menu, tempoRow, 17, 27));
    rig.setValue(param::grvTempo, 150.0f);
    ++rig.host.shared.blocks;
    EXPECT_EQ(rig.draw(kMain)->buffer, menu->buffer);
}

TEST_F(MainDisplay, TheSaveDialogOfAFactorySetIgnoresTheSaveChoice)
{
    rig.host.setCurrent(2, 5, "Piston");
    rig.surface->mode = Surface::Mode::Save;
    const auto saveAsNew = rig.draw(kMain);
    for (int choice : { 1, 5, -3 })
    {
        rig.surface->saveChoice = choice;
        EXPECT_EQ(rig.draw(kMain)->buffer, saveAsNew->buffer) << choice;
    }
    EXPECT_EQ(litIn(*saveAsNew, 34, 0, 127), 128); // the highlighted row
    EXPECT_EQ(litIn(*saveAsNew, 45, 0, 127), 0);   // no OVERWRITE row
}

TEST_F(MainDisplay, OverlaysAndListsThatPointNowhereDrawNothingFromOutsideTheirTables)
{
    // A strip overlay for a pot that does not exist: five plain columns, no value.
    rig.showSection(kTrackBass, 0);
    for (int index : { 7, -5 })
    {
        rig.surface->showOverlay("CHANNEL", "", overlay::strip, index);
        const auto strip = rig.draw(kMain);
        EXPECT_EQ(litIn(*strip, 17, 0, 127), 0) << index;     // no column framed as selected
        for (int y = 0; y <= 11; ++y)
            EXPECT_EQ(litIn(*strip, y, 64, 127), 0) << index; // no value text
        EXPECT_GT(litIn(*strip, 18, 0, 127), 0) << index;     // the columns
    }
    // The mixer names anything past the filter SPACE; a negative index names nothing.
    rig.surface->showOverlay("MIXER", "", overlay::mixer, 12);
    const auto mixer = rig.draw(kMain);
    EXPECT_GT(litIn(*mixer, 5, 64, 127), 0);
    EXPECT_EQ(litIn(*mixer, 17, 0, 127), 0);
    rig.surface->showOverlay("MIXER", "", overlay::mixer, -1);
    EXPECT_EQ(litIn(*rig.draw(kMain), 5, 64, 127), 0);

    // A browse row outside the library reads as the nearest label and lists nothing.
    rig.surface->mode = Surface::Mode::Browse;
    for (int row : { 12, -3 })
    {
        rig.surface->browseCategory = row;
        rig.surface->browseIndex = 0;
        const auto list = rig.draw(kMain);
        EXPECT_GT(litIn(*list, 5, 0, 60), 0) << row;
        for (int y = 17; y < 64; ++y)
            EXPECT_EQ(litIn(*list, y, 0, 127), 0) << row;
    }

    // A cursor past the end shows the last items, none highlighted; a
    // takeover mode past the table reads as its last name.
    rig.surface->mode = Surface::Mode::Menu;
    rig.surface->menuCursor = 40;
    rig.surface->takeover = 9;
    const auto past = rig.draw(kMain);
    rig.surface->menuCursor = 15;
    rig.surface->takeover = takeover::pickup;
    const auto last = rig.draw(kMain);
    EXPECT_TRUE(sameRows(*past, *last, 0, 49)); // QUALITY, TAKEOVER, PANIC
    for (int row = 0; row < 4; ++row)
        EXPECT_LT(litIn(*past, 17 + 11 * row, 0, 127), 128) << row;
}
} // namespace
} // namespace kv::test
