#include "editor/WidgetFixture.h"
#include "editor/widgets/KnobView.h"
#include "support/GoldenImage.h"

#include "model/Params.h"
#include "sets/SetLibrary.h"

#include <cmath>
#include <memory>

// The on-screen knobs on a real processor: they read and write whatever the
// pot controls on the surface's current page.

namespace kv::test
{
namespace
{
constexpr int kKickLevelPot = 20;
constexpr int kPagePot1 = 1;
constexpr int kVelocityPot = 9; // the focus step's velocity on the STEP sequencer page
constexpr int kRatchetPot = 12;
constexpr int kSetPot = 14;
// KICK's fixed pages, then its step pages.
constexpr int kKickPage = 0;
constexpr int kRumblePage = 1;
constexpr int kChannelPage = 2;
constexpr int kFirstStepPage = 3;

class KnobViewTest : public WidgetTest
{
protected:
    std::unique_ptr<KnobView> makeKnob(int pot, int diameter = 56)
    {
        auto knob = std::make_unique<KnobView>(*processor, pot, diameter, true);
        knob->setSize(172, 86);
        return knob;
    }

    Surface::Target targetOf(int pot) { return surface().potTarget(pot); }
    float norm(int pot) { return surface().targetNorm(targetOf(pot)); }
    void setNorm(int pot, float x) { surface().setTargetNorm(targetOf(pot), x, false); }

    static void press(KnobView& knob)
    {
        knob.mouseDown(mouseEvent(knob, kDown, kDown));
    }
    static void dragBy(KnobView& knob, float dx, float dy, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        knob.mouseDrag(mouseEvent(knob, kDown + juce::Point<float>(dx, dy), kDown, mods, true));
    }
    static void release(KnobView& knob)
    {
        knob.mouseUp(mouseEvent(knob, kDown, kDown, {}, true));
    }
    static void turnWheel(KnobView& knob, float deltaY, juce::ModifierKeys mods = {})
    {
        knob.mouseWheelMove(mouseEvent(knob, kDown, kDown, mods), wheel(deltaY));
    }

    Step stepOf(int track, int step)
    {
        const int pattern = processor->engine.shared.currentPattern.load();
        return Step::fromWord(processor->bank.copyTrack(pattern, track).steps[(size_t) step]);
    }

    static inline const juce::Point<float> kDown { 86.0f, 30.0f };
};

TEST_F(KnobViewTest, ADragCoversTheRangeOverItsLength)
{
    struct Case
    {
        const char* what;
        int section, page, pot;
        float dx, dy;
        bool shift;
        float expected;
    };
    const Case cases[] = {
        { "200 px up", 0, kKickPage, kKickLevelPot, 0, -200, false, 1.0f },
        { "199 px up", 0, kKickPage, kKickLevelPot, 0, -199, false, 0.995f },
        { "400 px right", 0, kKickPage, kKickLevelPot, 400, 0, false, 1.0f },
        { "100 px up and 200 right", 0, kKickPage, kKickLevelPot, 200, -100, false, 1.0f },
        { "900 px up with shift", 0, kKickPage, kKickLevelPot, 0, -900, true, 1.0f },
        { "450 px up with shift", 0, kKickPage, kKickLevelPot, 0, -450, true, 0.5f },
        { "down past the end", 0, kKickPage, kKickLevelPot, 0, 50, false, 0.0f },
        // Three filter types: 140 px cover them.
        { "140 px up, 3 choices", 5, 1, kPagePot1, 0, -140, false, 1.0f },
        { "104 px up, 3 choices", 5, 1, kPagePot1, 0, -104, false, 0.5f },
    };
    for (const Case& c : cases)
    {
        surface().selectSection(c.section);
        surface().selectPage(c.page);
        setNorm(c.pot, 0.0f);
        auto knob = makeKnob(c.pot);
        press(*knob);
        dragBy(*knob, c.dx / 2, c.dy / 2, c.shift ? juce::ModifierKeys::shiftModifier : juce::ModifierKeys());
        dragBy(*knob, c.dx, c.dy, c.shift ? juce::ModifierKeys::shiftModifier : juce::ModifierKeys());
        EXPECT_NEAR(norm(c.pot), c.expected, 1e-5f) << c.what;
        EXPECT_NEAR(knob->shownNorm, norm(c.pot), 1e-6f) << c.what << ": at once while dragging";
        release(*knob);
    }
}

TEST_F(KnobViewTest, TheWheelMovesOnePositionOrAFixedStep)
{
    auto ratchet = makeKnob(kRatchetPot);
    ASSERT_EQ(surface().potPositions(kRatchetPot), 8);
    turnWheel(*ratchet, 50.0f / 256.0f);
    EXPECT_NEAR(norm(kRatchetPot), 1.0f / 7.0f, 1e-6f);
    EXPECT_EQ(stepOf(0, 0).ratchet, 2);
    turnWheel(*ratchet, 0.0f); // a horizontal wheel lowers
    EXPECT_EQ(stepOf(0, 0).ratchet, 1);
    turnWheel(*ratchet, -1.0f);
    EXPECT_EQ(stepOf(0, 0).ratchet, 1);
    EXPECT_EQ(surface().lastPot.load(), kRatchetPot);

    auto level = makeKnob(kKickLevelPot);
    setNorm(kKickLevelPot, 0.5f);
    turnWheel(*level, 0.2f);
    EXPECT_NEAR(norm(kKickLevelPot), 0.52f, 1e-5f);
    turnWheel(*level, -0.2f, juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR(norm(kKickLevelPot), 0.516f, 1e-5f);
}

TEST_F(KnobViewTest, ADoubleClickRestoresTheDefaultOfAParameterOnly)
{
    auto level = makeKnob(kKickLevelPot);
    setNorm(kKickLevelPot, 0.1f);
    for (KnobView* knob : { level.get() })
    {
        // The order the framework sends them in: the second release comes first.
        press(*knob);
        knob->mouseUp(mouseEvent(*knob, kDown, kDown));
        press(*knob);
        knob->mouseUp(mouseEvent(*knob, kDown, kDown));
        knob->mouseDoubleClick(mouseEvent(*knob, kDown, kDown, {}, false, 2));
    }
    EXPECT_EQ(processor->rawValues[param::track(0, param::level)]->load(),
              params()[param::track(0, param::level)].def);

    auto velocity = makeKnob(kVelocityPot);
    setNorm(kVelocityPot, 0.2f);
    const int revision = processor->bank.revision.load();
    press(*velocity);
    velocity->mouseUp(mouseEvent(*velocity, kDown, kDown));
    press(*velocity);
    velocity->mouseUp(mouseEvent(*velocity, kDown, kDown));
    velocity->mouseDoubleClick(mouseEvent(*velocity, kDown, kDown, {}, false, 2));
    EXPECT_EQ(processor->bank.revision.load(), revision);
}

TEST_F(KnobViewTest, TheHostHearsOneGesturePerDragOfAParameterAndNothingOfSteps)
{
    HostEar ear;
    processor->addListener(&ear);
    auto level = makeKnob(kKickLevelPot);
    setNorm(kKickLevelPot, 0.2f);
    ear.log.clear();
    press(*level);
    for (const float dy : { -10.0f, -20.0f, -30.0f })
        dragBy(*level, 0.0f, dy);
    release(*level);
    EXPECT_EQ(ear.log, "begin change change change end ");

    ear.log.clear();
    auto velocity = makeKnob(kVelocityPot);
    press(*velocity);
    dragBy(*velocity, 0.0f, -40.0f);
    release(*velocity);
    EXPECT_EQ(ear.log, "");
    EXPECT_GT(stepOf(0, 0).velocity, 100);
    processor->removeListener(&ear);
}

TEST_F(KnobViewTest, TheGhostShowsAKnownHardwarePositionAwayFromTheValueUnlessJumping)
{
    struct Case
    {
        int mode, raw;
        float ghost; // -1: none
    };
    // The value is 0.5; 2.5/127 either side is 0.4803 .. 0.5197.
    const Case cases[] = {
        { 0, 0, -1.0f },   { 0, 127, -1.0f },     // JUMP never
        { 1, -1, -1.0f },                          // position not known
        { 1, 64, -1.0f },  { 1, 62, -1.0f },       // near the value
        { 1, 67, 67.0f / 127.0f }, { 1, 60, 60.0f / 127.0f },
        { 2, 0, 0.0f },    { 2, 127, 1.0f },
    };
    auto level = makeKnob(kKickLevelPot);
    setNorm(kKickLevelPot, 0.5f);
    for (const Case& c : cases)
    {
        surface().takeover = c.mode;
        surface().pots[kKickLevelPot].raw = c.raw;
        level->refresh();
        EXPECT_EQ(level->ghostVisible, c.ghost >= 0.0f) << c.mode << " " << c.raw;
        EXPECT_NEAR(level->ghostNorm, c.ghost, 1e-6f) << c.mode << " " << c.raw;
    }

    // The page pot is no value target: its position is the page.
    surface().takeover = 1;
    surface().pots[0].raw = 127;
    auto pages = makeKnob(0, 60);
    EXPECT_FALSE(pages->ghostVisible);
}

TEST_F(KnobViewTest, ANewKnobShowsItsValueAtOnceAndLaterChangesEaseIn)
{
    setNorm(kKickLevelPot, 0.5f);
    auto level = makeKnob(kKickLevelPot);
    EXPECT_EQ(level->shownNorm, 0.5f);
    EXPECT_FALSE(level->refresh());

    setNorm(kKickLevelPot, 1.0f);
    EXPECT_TRUE(level->refresh());
    EXPECT_NEAR(level->shownNorm, 0.675f, 1e-6f);
    int refreshes = 1;
    float previous = level->shownNorm;
    while (level->refresh())
    {
        ++refreshes;
        EXPECT_GT(level->shownNorm, previous);
        EXPECT_LE(level->shownNorm, 1.0f);
        previous = level->shownNorm;
        ASSERT_LT(refreshes, 100);
    }
    EXPECT_EQ(level->shownNorm, 1.0f);
    // 0.5 shrinks by 0.65 a refresh until it is within 0.001.
    EXPECT_EQ(refreshes, 15);
}

TEST_F(KnobViewTest, TheTooltipIsTheLabelAndTheValue)
{
    auto level = makeKnob(kKickLevelPot);
    EXPECT_EQ(level->getTooltip(), "KICK: " + surface().potValueText(kKickLevelPot, false));
    surface().selectPage(kRumblePage);
    auto empty = makeKnob(8);
    EXPECT_FALSE(empty->hasTarget);
    EXPECT_EQ(empty->getTooltip(), empty->label);
}

// A knob keeps its texts while what they show holds still; each change
// below must reach the caption, the value text and the centring at the next
// refresh, whether the target stays (a value, the mute mode) or moves (a page).
TEST_F(KnobViewTest, TheTextsFollowEveryChangeOfWhatTheyShow)
{
    auto pagePot = makeKnob(kPagePot1);
    auto level = makeKnob(kKickLevelPot);
    auto expectShown = [this](KnobView& knob, int pot, const char* after)
    {
        SCOPED_TRACE(after);
        knob.refresh();
        EXPECT_EQ(knob.label, surface().potLabel(pot));
        EXPECT_EQ(knob.valueText, surface().potValueText(pot, false));
        EXPECT_EQ(knob.bipolar, surface().potBipolar(pot));
    };
    expectShown(*pagePot, kPagePot1, "built");

    setNorm(kPagePot1, 0.9f);
    expectShown(*pagePot, kPagePot1, "a new value");
    setNorm(kKickLevelPot, 0.2f);
    expectShown(*level, kKickLevelPot, "a new level");

    const juce::String soundLabel = pagePot->label;
    surface().muteMode = true;
    expectShown(*pagePot, kPagePot1, "mute mode on");
    EXPECT_NE(pagePot->label, soundLabel);
    surface().muteMode = false;
    expectShown(*pagePot, kPagePot1, "mute mode off");

    for (const int page : { kRumblePage, kChannelPage, kFirstStepPage, kKickPage })
    {
        surface().selectPage(page);
        expectShown(*pagePot, kPagePot1, "another page");
    }
}

// Ticks, pointer and ghost by their pixels. A 56-pixel knob in 172 x 86
// centres at (86, 30) with its ticks between radius 21 and 26.
class KnobPictureTest : public KnobViewTest
{
protected:
    static juce::Point<int> at(float angle, float radius)
    {
        return { (int) std::floor(86.0f + radius * std::sin(angle)), (int) std::floor(30.0f - radius * std::cos(angle)) };
    }
    static float tickAngle(int i) { return (float) i * 1.5f * juce::MathConstants<float>::pi / 22.0f - 0.75f * juce::MathConstants<float>::pi; }

    // Lit ticks, one bit each.
    static uint32_t litTicks(const juce::Image& picture)
    {
        uint32_t lit = 0;
        for (int i = 0; i < 23; ++i)
        {
            const juce::Point<int> p = at(tickAngle(i), 23.5f);
            if (picture.getPixelAt(p.x, p.y).getBrightness() > 0.5f)
                lit |= 1u << i;
        }
        return lit;
    }

    static uint32_t ticks(int from, int to)
    {
        uint32_t bits = 0;
        for (int i = from; i <= to; ++i)
            bits |= 1u << i;
        return bits;
    }

    // Whether the pointer shows at value `v`: white along its middle.
    static bool pointerAt(const juce::Image& picture, float v)
    {
        const float a = v * 1.5f * juce::MathConstants<float>::pi - 0.75f * juce::MathConstants<float>::pi;
        const juce::Point<int> p = at(a, 10.0f);
        return picture.getPixelAt(p.x, p.y).getBrightness() > 0.8f;
    }
};

TEST_F(KnobPictureTest, TicksLightFromTheStartOrFromTheMiddle)
{
    setNorm(kKickLevelPot, 0.5f);
    auto level = makeKnob(kKickLevelPot);
    juce::Image picture = snapshot(*level);
    EXPECT_EQ(litTicks(picture), ticks(0, 11));
    EXPECT_TRUE(pointerAt(picture, 0.5f));

    surface().selectPage(kChannelPage); // pot 2 is the pan, centred
    auto pan = makeKnob(2);
    ASSERT_TRUE(pan->bipolar);
    EXPECT_EQ(litTicks(snapshot(*pan)), ticks(11, 11));
    setNorm(2, 0.0f);
    pan->shownNorm = -1.0f; // show the new value at once
    pan->refresh();
    EXPECT_EQ(litTicks(snapshot(*pan)), ticks(0, 11));
    setNorm(2, 1.0f);
    pan->shownNorm = -1.0f;
    pan->refresh();
    EXPECT_EQ(litTicks(snapshot(*pan)), ticks(11, 22));
}

TEST_F(KnobPictureTest, WithoutATargetNothingIsLitAndTheCaptionIsFaint)
{
    surface().selectPage(kRumblePage); // six parameters: pots 7 and 8 have none
    auto empty = makeKnob(8);
    const juce::Image picture = snapshot(*empty);
    EXPECT_EQ(litTicks(picture), 0u);
    EXPECT_FALSE(pointerAt(picture, 0.0f));
    // The caption "—" below the knob, drawn but faint.
    bool ink = false;
    for (int y = 59; y < 73; ++y)
        for (int x = 60; x < 112; ++x)
        {
            const juce::Colour c = picture.getPixelAt(x, y);
            EXPECT_LE(c.getGreen(), theme::textFaint.getGreen() + 1) << x << ", " << y;
            ink = ink || c.getGreen() > 0x30;
        }
    EXPECT_TRUE(ink);
}

TEST_F(KnobPictureTest, TheGhostIsRed)
{
    auto level = makeKnob(kKickLevelPot);
    setNorm(kKickLevelPot, 0.5f);
    surface().takeover = 1;
    surface().pots[kKickLevelPot].raw = 127;
    level->refresh();
    const juce::Point<int> p = at(0.75f * juce::MathConstants<float>::pi, 22.5f);
    EXPECT_EQ(snapshot(*level).getPixelAt(p.x, p.y), theme::red);
}

TEST_F(KnobPictureTest, Pictures)
{
    // No target; a plain value; centred at its middle; a ghost; hovered with
    // its value text; the small set knob without a caption.
    juce::Image picture(juce::Image::ARGB, 6 * 172, 86, true);
    juce::Graphics g(picture);
    g.fillAll(theme::bg);
    auto draw = [&](KnobView& knob, int slot) { g.drawImageAt(snapshot(knob), slot * 172, 0); };

    surface().selectPage(kRumblePage);
    auto empty = makeKnob(8);
    draw(*empty, 0);
    surface().selectPage(kKickPage);
    setNorm(kKickLevelPot, 0.5f);
    auto level = makeKnob(kKickLevelPot, 54);
    draw(*level, 1);
    surface().selectPage(kChannelPage);
    auto pan = makeKnob(2);
    pan->accent = theme::red;
    draw(*pan, 2);
    surface().takeover = 2;
    surface().pots[kKickLevelPot].raw = 20;
    level->refresh();
    draw(*level, 3);
    level->mouseEnter(mouseEvent(*level, kDown, kDown));
    draw(*level, 4);
    auto set = std::make_unique<KnobView>(*processor, kSetPot, 42, false);
    set->setSize(46, 46);
    draw(*set, 5);
    EXPECT_TRUE(matchesGolden(picture, "editor/knobs"));
}

// What the decisions mend.

TEST_F(KnobViewTest, TheWheelSwitchesAnOffDrumPadOnAtTheFirstOnVelocity)
{
    const int pattern = processor->engine.shared.currentPattern.load();
    processor->changeTrack(pattern, 0, [](TrackData& track) {
        Step off = Step::fromWord(track.steps[0]);
        off.on = false;
        track.steps[0] = off.pack();
    });
    surface().selectPage(kFirstStepPage); // STEPS 1-8: pot 1 is step 1
    auto pad = makeKnob(kPagePot1);
    const int revision = processor->bank.revision.load();
    turnWheel(*pad, -50.0f / 256.0f); // down on an off pad: nothing
    EXPECT_EQ(processor->bank.revision.load(), revision);

    turnWheel(*pad, 50.0f / 256.0f);
    EXPECT_TRUE(stepOf(0, 0).on);
    EXPECT_EQ(stepOf(0, 0).velocity, 3);
    turnWheel(*pad, 50.0f / 256.0f);
    turnWheel(*pad, 50.0f / 256.0f);
    EXPECT_EQ(stepOf(0, 0).velocity, 5);

    turnWheel(*pad, -50.0f / 256.0f);
    turnWheel(*pad, -50.0f / 256.0f);
    turnWheel(*pad, -50.0f / 256.0f); // 3 down to 2: off, the velocity kept
    EXPECT_FALSE(stepOf(0, 0).on);
    EXPECT_EQ(stepOf(0, 0).velocity, 3);
}

TEST_F(KnobViewTest, TheSetKnobCountsFromThePendingChoice)
{
    processor->loadSet(0, 3);
    ASSERT_EQ(SetLibrary::get().count(0), 16);
    auto set = std::make_unique<KnobView>(*processor, kSetPot, 42, false);
    surface().manualTimeMs = 5000.0;
    for (int notch = 0; notch < 3; ++notch)
    {
        surface().manualTimeMs = 5000.0 + 30.0 * notch;
        turnWheel(*set, 50.0f / 256.0f);
    }
    EXPECT_EQ(surface().browseIndex.load(), 6);
    EXPECT_NEAR(set->valueNorm, 6.0f / 15.0f, 1e-6f);
    // The frame thread loads the choice once it has rested.
    surface().manualTimeMs = 5400.0;
    EXPECT_TRUE(waitUntil([&] { return processor->currentSet().index == 6; }));
    EXPECT_EQ(processor->currentSet().row, 0);
}

TEST_F(KnobViewTest, ADragGoesOnFromTheNewTargetWhenThePotChangesTarget)
{
    HostEar ear;
    processor->addListener(&ear);
    setNorm(kPagePot1, 0.25f); // TUNE
    auto knob = makeKnob(kPagePot1);
    ear.log.clear();

    press(*knob);
    dragBy(*knob, 0.0f, -14.0f);
    EXPECT_NEAR(norm(kPagePot1), 0.32f, 1e-5f);
    surface().selectPage(kRumblePage); // the controller turns the page meanwhile
    const float rumble = norm(kPagePot1);
    dragBy(*knob, 0.0f, -20.0f);
    EXPECT_EQ(norm(kPagePot1), rumble) << "the move that finds a new target writes nothing";
    dragBy(*knob, 0.0f, -34.0f);
    EXPECT_NEAR(norm(kPagePot1), rumble + 0.07f, 1e-5f);
    release(*knob);
    processor->removeListener(&ear);

    EXPECT_NEAR(surface().targetNorm({ target::parameter, param::kickTune }), 0.32f, 1e-5f);
    EXPECT_EQ(ear.log, "begin change end begin change end ");
}

TEST_F(KnobViewTest, AKnobGoneMidDragEndsItsGesture)
{
    HostEar ear;
    processor->addListener(&ear);
    auto level = makeKnob(kKickLevelPot);
    press(*level);
    dragBy(*level, 0.0f, -30.0f);
    level.reset();
    processor->removeListener(&ear);
    EXPECT_TRUE(ear.log.endsWith("change end ")) << ear.log;
}
} // namespace
} // namespace kv::test
