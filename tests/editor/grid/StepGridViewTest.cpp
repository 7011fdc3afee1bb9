#include "editor/EditorFixture.h"
#include "editor/grid/GridRig.h"
#include "support/GoldenImage.h"
#include "editor/PixelChecks.h"

#include "model/Params.h"

namespace kv::test
{
namespace
{
using Hit = StepGrid::Hit;
using Repainted = StepGrid::Repainted;

class StepGridTest : public EditorTest
{
protected:
    GridRig rig;
    StepGrid& grid = *rig.grid;
    dsp::EngineShared& shared = rig.processor->engine.shared;

    Repainted tick() { return grid.tick(GridRig::kFrame); }
};

struct HitCase
{
    int x, y;
    Hit expected;
};

void expectHits(const StepGrid& grid, std::initializer_list<HitCase> cases)
{
    for (const HitCase& c : cases)
    {
        const Hit h = grid.hitAt({ c.x, c.y });
        EXPECT_EQ(h, c.expected) << "at " << c.x << ", " << c.y << ": row " << h.row << " step " << h.step << " kind "
                                 << h.kind << " index " << h.index;
    }
}

constexpr int kRow0 = 50;   // a y inside row 0
constexpr int kCellX = 180; // an x inside column 0
const Hit kNothing {};
Hit cellHit(int row, int step) { return { row, step, StepGrid::cell, -1 }; }
Hit inRow(int row, int kind = StepGrid::nothing) { return { row, -1, kind, -1 }; }
Hit slotHit(int i) { return { -1, -1, StepGrid::slot, i }; }
Hit pageHit(int i) { return { -1, -1, StepGrid::pageButton, i }; }
} // namespace

TEST_F(StepGridTest, ThirtyTwoColumnsHitTheirCellsAndLeaveTheGroupGapsEmpty)
{
    rig.setAllLengths(0, 32);
    tick();
    ASSERT_EQ(grid.visibleSteps, 32);
    EXPECT_EQ(grid.cellWidth, 31.9375f);
    EXPECT_EQ(grid.rowHeight, 28.0f);
    expectHits(grid, {
        { 172, kRow0, cellHit(0, 0) }, { 203, kRow0, cellHit(0, 0) }, { 204, kRow0, cellHit(0, 1) },
        { 299, kRow0, cellHit(0, 3) }, { 300, kRow0, inRow(0) },      { 303, kRow0, inRow(0) },
        { 304, kRow0, cellHit(0, 4) }, { 1190, kRow0, cellHit(0, 30) }, { 1191, kRow0, cellHit(0, 31) },
        { 1221, kRow0, cellHit(0, 31) },
        // Rows: the four pixels above the first row are row 0, but not its cells.
        { kCellX, 31, kNothing }, { kCellX, 32, inRow(0) }, { kCellX, 35, inRow(0) }, { 10, 32, inRow(0, StepGrid::nameBox) },
        { 110, 35, inRow(0, StepGrid::muteBox) }, { 130, 35, inRow(0, StepGrid::soloBox) },
        { kCellX, 36, cellHit(0, 0) }, { kCellX, 63, cellHit(0, 0) }, { kCellX, 64, cellHit(1, 0) },
        { kCellX, 259, cellHit(7, 0) },
        // The boxes left of the cells.
        { 0, kRow0, inRow(0, StepGrid::nameBox) }, { 95, kRow0, inRow(0, StepGrid::nameBox) }, { 96, kRow0, inRow(0) },
        { 99, kRow0, inRow(0) }, { 100, kRow0, inRow(0, StepGrid::muteBox) }, { 121, kRow0, inRow(0, StepGrid::muteBox) },
        { 122, kRow0, inRow(0) }, { 125, kRow0, inRow(0) }, { 126, kRow0, inRow(0, StepGrid::soloBox) },
        { 147, kRow0, inRow(0, StepGrid::soloBox) }, { 150, kRow0, inRow(0) }, { 171, kRow0, inRow(0) },
        // Pattern slots without page buttons: 71.75 wide.
        { 75, 10, kNothing }, { 76, 10, slotHit(0) }, { 144, 10, slotHit(0) }, { 145, 10, kNothing },
        { 147, 10, kNothing }, { 148, 10, slotHit(1) }, { 100, 1, kNothing }, { 100, 2, slotHit(0) },
        { 100, 29, slotHit(0) }, { 100, 30, kNothing }, { 1200, 10, slotHit(15) }, { 1130, 10, slotHit(14) },
    });
}

TEST_F(StepGridTest, SixteenColumnsAreWiderAndPageButtonsComeWithLongTracks)
{
    tick();
    ASSERT_EQ(grid.visibleSteps, 16);
    EXPECT_EQ(grid.cellWidth, 64.875f);
    expectHits(grid, {
        { 236, kRow0, cellHit(0, 0) }, { 237, kRow0, cellHit(0, 1) }, { 431, kRow0, cellHit(0, 3) },
        { 432, kRow0, inRow(0) }, { 435, kRow0, inRow(0) }, { 436, kRow0, cellHit(0, 4) },
        { 1157, kRow0, cellHit(0, 14) }, { 1158, kRow0, cellHit(0, 15) }, { 1221, kRow0, cellHit(0, 15) },
        { 1160, 10, slotHit(15) }, // no page buttons yet
    });

    rig.setLength(0, 2, 64);
    tick();
    ASSERT_EQ(grid.visibleSteps, 32);
    expectHits(grid, {
        // Slots are 65.25 wide: slot 15 ends at 1116.5.
        { 1051, 10, slotHit(14) }, { 1052, 10, kNothing }, { 1054, 10, kNothing }, { 1055, 10, slotHit(15) }, { 1116, 10, slotHit(15) }, { 1117, 10, kNothing },
        { 1121, 10, kNothing }, { 1122, 10, pageHit(0) }, { 1169, 10, pageHit(0) }, { 1170, 10, kNothing },
        { 1171, 10, kNothing }, { 1172, 10, pageHit(1) }, { 1219, 10, pageHit(1) }, { 1220, 10, kNothing },
        { 1130, 4, kNothing }, { 1130, 5, pageHit(0) }, { 1130, 26, pageHit(0) }, { 1130, 27, kNothing },
        // Tracks of 16 steps hit nothing past their length.
        { 760, kRow0, inRow(0) }, { 760, 36 + 2 * 28 + 5, cellHit(2, 17) },
    });

    grid.firstStep = 32;
    expectHits(grid, { { kCellX, 36 + 2 * 28 + 5, cellHit(2, 32) }, { 1200, 36 + 2 * 28 + 5, cellHit(2, 63) },
                       { kCellX, kRow0, inRow(0) } });
}

TEST_F(StepGridTest, ATrackOfFiveStepsHitsNothingFromItsSixthColumn)
{
    rig.setLength(0, 3, 5);
    tick();
    const int y = 36 + 3 * 28 + 10;
    expectHits(grid, { { rig.cellCentre(3, 4).x, y, cellHit(3, 4) }, { rig.cellCentre(3, 5).x, y, inRow(3) },
                       { rig.cellCentre(3, 15).x, y, inRow(3) } });
}

TEST_F(StepGridTest, TickRepaintsOnlyWhatChanged)
{
    tick();
    EXPECT_EQ(tick(), Repainted::nothing);

    // A queued pattern: the first tick shows it everywhere, then only the
    // strip pulses.
    shared.queuedPattern = 3;
    EXPECT_EQ(tick(), Repainted::all);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tick(), Repainted::header);
    shared.queuedPattern = -1;
    EXPECT_EQ(tick(), Repainted::all);
    EXPECT_EQ(tick(), Repainted::nothing);

    // A hit flashes the light, and the grid repaints while the flash fades:
    // 7 per second, ten ticks of 1/64 s.
    shared.hitCount[2].fetch_add(1);
    EXPECT_EQ(tick(), Repainted::all);
    EXPECT_EQ(grid.flash[2], 1.0f);
    for (int i = 1; i <= 10; ++i)
    {
        EXPECT_EQ(tick(), Repainted::all) << "fading tick " << i;
        EXPECT_EQ(grid.flash[2], std::max(1.0f - 7.0f * GridRig::kFrame * static_cast<float>(i), 0.0f));
    }
    EXPECT_EQ(grid.flash[2], 0.0f);
    EXPECT_EQ(tick(), Repainted::nothing);

    struct Change
    {
        const char* what;
        std::function<void()> make;
    };
    const Change changes[] = {
        { "mute above 0.5", [&] { rig.processor->setValue(param::track(4, param::mute), 1.0f, false); } },
        { "solo above 0.5", [&] { rig.processor->setValue(param::track(6, param::solo), 1.0f, false); } },
        { "a new bank revision", [&] { rig.put(5, 1, 3, Step { true }); } },
        { "another pattern", [&] { shared.currentPattern = 2; } },
        { "another selected row", [&] { rig.processor->surface->selectSection(5); } },
        { "FX selects the engine's track", [&] { rig.processor->surface->selectSection(8); shared.selectedTrack = 2; } },
        { "another focus step", [&] { rig.processor->surface->focusStep = 9; } },
        { "a playhead while playing", [&] { shared.playing = true; shared.playhead[1] = 4; } },
        { "stopping hides the playheads", [&] { shared.playing = false; } },
    };
    for (const Change& change : changes)
    {
        change.make();
        EXPECT_EQ(tick(), Repainted::all) << change.what;
        EXPECT_EQ(tick(), Repainted::nothing) << change.what;
    }
    EXPECT_EQ(grid.seenRow, 2);
    EXPECT_EQ(grid.playheads[1], -1);
}

TEST_F(StepGridTest, TheLongestTrackChoosesTheColumnsAndThePages)
{
    tick();
    EXPECT_EQ(grid.longest, 16);
    EXPECT_EQ(grid.visibleSteps, 16);

    rig.setLength(0, 4, 17);
    EXPECT_EQ(tick(), Repainted::all);
    EXPECT_EQ(grid.visibleSteps, 32);
    EXPECT_EQ(grid.cellWidth, 31.9375f);
    EXPECT_EQ(grid.hitAt({ 1200, 10 }), slotHit(15)); // no page buttons at 32 steps

    rig.setLength(0, 4, 33);
    tick();
    EXPECT_EQ(grid.visibleSteps, 32);
    EXPECT_EQ(grid.hitAt({ 1200, 10 }), pageHit(1));
    EXPECT_EQ(grid.hitAt({ 1116, 10 }), slotHit(15));

    // Page 2 stays while the tracks still need it, and goes once all fit.
    grid.firstStep = 32;
    rig.setLength(0, 4, 48);
    tick();
    EXPECT_EQ(grid.firstStep, 32);
    rig.setLength(0, 4, 16);
    tick();
    EXPECT_EQ(grid.visibleSteps, 16);
    EXPECT_EQ(grid.firstStep, 0);
    EXPECT_EQ(grid.cellWidth, 64.875f);
}

TEST_F(StepGridTest, WhilePlayingThePageFollowsTheSelectedPlayheadButNotDuringAGesture)
{
    rig.setLength(0, 0, 64);
    tick();
    shared.playing = true;
    shared.playhead[0] = 40;
    shared.playhead[1] = 3; // not the selected row
    tick();
    EXPECT_EQ(grid.firstStep, 32);

    shared.playhead[0] = 2;
    grid.dragRow = 1; // a gesture holds the page
    tick();
    EXPECT_EQ(grid.firstStep, 32);
    grid.dragRow = -1;
    tick();
    EXPECT_EQ(grid.firstStep, 0);

    // Stopped, the page is the player's choice.
    shared.playing = false;
    grid.firstStep = 32;
    tick();
    EXPECT_EQ(grid.firstStep, 32);
}

TEST_F(StepGridTest, HoverFollowsTheMouseAndLeavesWithIt)
{
    rig.setAllLengths(0, 32);
    tick();
    const juce::Point<int> at = rig.cellCentre(2, 5);
    grid.mouseMove(mouseEvent(grid, at));
    EXPECT_EQ(grid.hover, cellHit(2, 5));
    grid.mouseExit(mouseEvent(grid, at));
    EXPECT_EQ(grid.hover, kNothing);
}

//==============================================================================
// Pictures

namespace
{
Step onStep(int velocity = 100)
{
    Step s;
    s.on = true;
    s.velocity = velocity;
    return s;
}

// One pattern with every mark the grid draws.
void putShowcase(GridRig& rig)
{
    auto& bank = rig.processor->bank;
    auto& shared = rig.processor->engine.shared;

    // KICK: 64 steps, four on the floor; an accent, a ratchet.
    rig.setLength(0, 0, 64);
    for (int s = 0; s < 64; s += 4)
        rig.put(0, 0, s, onStep());
    rig.put(0, 0, 0, onStep(127));
    Step ratchet = onStep(90);
    ratchet.ratchet = 3;
    rig.put(0, 0, 6, ratchet);
    rig.put(0, 0, 44, onStep(60));

    // CLAP: a chance condition (red corner) and a loop condition (dark).
    Step chance = onStep();
    chance.cond = 5;
    rig.put(0, 1, 4, chance);
    Step loop = onStep();
    loop.cond = 6;
    rig.put(0, 1, 12, loop);

    // HAT: 32 steps, velocities from quiet to loud, one nudged early and one late.
    rig.setLength(0, 2, 32);
    for (int s = 0; s < 16; ++s)
        rig.put(0, 2, 2 * s, onStep(8 * s + 7));
    Step early = onStep(110);
    early.nudge = -24;
    rig.put(0, 2, 9, early);
    Step late = onStep(110);
    late.nudge = 24;
    rig.put(0, 2, 11, late);

    // OPEN: five steps, then only the small marks.
    rig.setLength(0, 3, 5);
    rig.put(0, 3, 2, onStep());

    // PERC: muted.
    for (int s = 1; s < 32; s += 3)
        rig.put(0, 4, s, onStep(s % 2 == 0 ? 120 : 90));
    rig.processor->setValue(param::track(4, param::mute), 1.0f, false);

    // BASS: notes, a slide within a group and one across the gap after it.
    const int notes[] = { 0, 3, 7, 10, 12, -5, 0, 5 };
    for (int i = 0; i < 8; ++i)
    {
        Step n = onStep(i == 2 ? 120 : 100);
        n.pitch = notes[i];
        n.slide = i == 1 || i == 3;
        rig.put(0, 5, i, n);
    }
    rig.processor->setValue(param::track(5, param::solo), 1.0f, false);

    // STAB and SIGNAL: a few chords' worth of notes.
    for (int s = 0; s < 32; s += 6)
    {
        Step n = onStep(70 + s);
        n.pitch = s % 12;
        rig.put(0, 6, s, n);
        n.pitch = -12 + s;
        rig.put(0, 7, s + 1, n);
    }

    bank.setName(0, "GROUND");
    bank.setName(2, "BREAK DOWN LONGER NAME");
    for (int p : { 1, 2, 3, 9 })
        rig.put(p, 0, 0, onStep());

    // Playing pattern 1's successor queued, the playheads on step 8 with a
    // fresh hit on the kick, the STAB selected with its focus on step 5.
    shared.playing = true;
    shared.queuedPattern = 3;
    for (int t = 0; t < kNumTracks; ++t)
        shared.playhead[(size_t) t] = 8;
    rig.processor->surface->selectSection(6);
    rig.processor->surface->focusStep = 5;
}
} // namespace

TEST_F(StepGridTest, PicturesShowEveryMark)
{
    putShowcase(rig);
    tick();
    rig.processor->engine.shared.hitCount[0].fetch_add(1);
    tick(); // the kick's flash at 1, its halo on step 8
    grid.mouseMove(mouseEvent(grid, rig.cellCentre(2, 10)));
    grid.elapsed = 0.25f; // the queued slot's pulse, mid-way
    ASSERT_EQ(grid.visibleSteps, 32);
    ASSERT_EQ(grid.firstStep, 0);
    EXPECT_TRUE(matchesGolden(snapshot(grid), "editor/step-grid-page-1"));

    // Page 2, where the selected track's playhead went: steps 33 to 64, no overflow mark.
    for (int t = 0; t < kNumTracks; ++t)
        rig.processor->engine.shared.playhead[(size_t) t] = 44;
    tick();
    ASSERT_EQ(grid.firstStep, 32);
    EXPECT_TRUE(matchesGolden(snapshot(grid), "editor/step-grid-page-2"));
}

TEST_F(StepGridTest, PictureOfSixteenStepsStopped)
{
    putShowcase(rig);
    rig.setLength(0, 0, 16);
    rig.setLength(0, 2, 16);
    rig.processor->engine.shared.playing = false;
    rig.processor->engine.shared.queuedPattern = -1;
    tick();
    ASSERT_EQ(grid.visibleSteps, 16);
    EXPECT_TRUE(matchesGolden(snapshot(grid), "editor/step-grid-stopped"));
}

TEST_F(StepGridTest, AMutedTracksCellsAreFadedAndItsLabelFaint)
{
    rig.put(0, 4, 1, onStep(127));
    rig.put(0, 3, 1, onStep(127));
    rig.processor->setValue(param::track(4, param::mute), 1.0f, false);
    tick();
    const juce::Image image = snapshot(grid);
    const juce::Point<int> muted = rig.cellCentre(4, 1);
    const juce::Point<int> open = rig.cellCentre(3, 1);
    EXPECT_EQ(image.getPixelAt(open.x, open.y), theme::white);
    // 0.45 of the full alpha: 115.
    EXPECT_TRUE(colourNear(image.getPixelAt(muted.x, muted.y),
                           grid.background.overlaidWith(theme::white.withAlpha(juce::uint8(115))), 2));
}
} // namespace kv::test
