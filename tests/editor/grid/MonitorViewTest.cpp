/*
 * Checks the monitor in two layers: the level measurement, fed with hand-written rings and meter
 * values, and the painted view, read back pixel by pixel or against stored pictures. A test calls
 * levels.tick() with a frame time, a sample rate, a ring and four values (left, right, duck and
 * strobe), then looks at the resulting state or takes a snapshot. The transport is set through the
 * engine's shared state, which the next snapshot shows without a tick in between. Pixel positions
 * rest on the 212 x 260 size that the fixture gives the view.
 */
#include "editor/EditorFixture.h"
#include "editor/MouseEvents.h"
#include "editor/PixelChecks.h"
#include "editor/grid/MonitorView.h"
#include "processor/ProcessorFixture.h"
#include "support/AllocationCounter.h"
#include "support/GoldenImage.h"

#include <cmath>
#include <vector>

namespace kv::test
{
namespace
{
constexpr float kFrame = 1.0f / 64.0f; // 750 samples at 48 kHz, exact in binary
// Written out here instead of being read from the view, so a changed shade in the view fails the
// tests.
const juce::Colour kFace { 0xff0d0d0du };
const juce::Colour kBeatOff { 0xff1f1f1fu };
const juce::Colour kMeterFill { 0xff181818u };
const juce::Colour kChipOff { 0xff222222u };

// A ring of output samples the test writes itself.
struct TestRing
{
    // Starts silent, so a plain TestRing {} feeds a tick with silence.
    std::vector<float> samples = std::vector<float>(MonitorLevels::kRingSize, 0.0f);
    // One past the newest sample: a tick reads the samples that end just before it.
    int write = 0;

    int writeIndex() const noexcept { return write; }
    float sample(int index) const noexcept { return samples[static_cast<size_t>(index)]; }
};

// A full-scale sine at `hz` over the whole ring, sampled at 48 kHz.
TestRing sineRing(double hz, float amplitude = 1.0f)
{
    TestRing ring;
    // The phase is worked out from the index in double, so no rounding error builds up along the
    // ring.
    for (size_t i = 0; i < ring.samples.size(); ++i)
        ring.samples[i] = amplitude * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * hz * static_cast<double>(i) / 48000.0));
    return ring;
}

// Owns a processor that is never prepared for audio and a view on it, with the transport stopped
// at 128 BPM. The member order matters: the view is built from the processor, and the two
// references point into objects declared before them.
class MonitorTest : public EditorTest
{
protected:
    MonitorTest()
    {
        view->setBounds(0, 0, 212, 260);
        shared.playing = false;
        shared.hostPlaying = false;
        shared.tempo = 128.0f;
    }
    ~MonitorTest() override
    {
        // The view goes before the processor it refers to. After these resets `levels` and
        // `shared` dangle and must not be used.
        view.reset();
        processor.reset();
        pump(20);
    }

    TempHome home;
    std::unique_ptr<KorvaneProcessor> processor = std::make_unique<KorvaneProcessor>();
    std::unique_ptr<MonitorView> view = std::make_unique<MonitorView>(*processor);
    dsp::EngineShared& shared = processor->engine.shared;
    MonitorLevels& levels = view->levels;

    // The view's pixels with `text` drawn alone where the view draws it.
    static testing::AssertionResult showsText(const juce::Image& image, juce::Rectangle<float> box,
                                              const juce::String& text, const juce::Font& font, juce::Colour colour,
                                              juce::Justification justification)
    {
        // The comparison is made on the plain face colour, so this fits only text that has no
        // other fill behind it.
        return showsTextOn(kFace, image, box, text, font, colour, justification);
    }
};
} // namespace

TEST_F(MonitorTest, ATickCopiesTheSamplesDueFromBehindTheWriteIndexInOrder)
{
    TestRing ring;
    for (size_t i = 0; i < ring.samples.size(); ++i)
        ring.samples[i] = static_cast<float>(i);
    ring.write = 100;
    levels.tick(kFrame, 48000.0, ring, {});
    ASSERT_EQ(levels.measured, 750);
    // 750 samples ending before index 100 start at 100 - 750 = -650, which wraps to 7542 in the
    // ring of 8192. The first 650 therefore come from the ring's end and the last 100 from its
    // start.
    for (int k = 0; k < 650; ++k)
        ASSERT_EQ(levels.window[(size_t) k], 7542.0f + static_cast<float>(k)) << k;
    for (int k = 650; k < 750; ++k)
        ASSERT_EQ(levels.window[(size_t) k], static_cast<float>(k - 650)) << k;
    EXPECT_EQ(levels.pendingSamples, 0.0);
}

TEST_F(MonitorTest, ColumnsMeasureTheRmsLevelOnA42DecibelScale)
{
    levels.tick(kFrame, 48000.0, TestRing {}, {});
    // The position advances before the column is written, so the first tick fills slot 1, not slot
    // 0.
    EXPECT_EQ(levels.historyPos, 1);
    EXPECT_EQ(levels.levelHistory[1], 0.0f); // -100 dB

    // 640 Hz: ten whole cycles in 750 samples, mean square 0.5 (-3 dB).
    TestRing sine = sineRing(640.0);
    // With the write index at 1000 the window covers 250 to 999 and stays clear of the ring's
    // seam, where 640 Hz does not join up with itself.
    sine.write = 1000;
    levels.tick(kFrame, 48000.0, sine, {});
    EXPECT_EQ(levels.historyPos, 2);
    // (42 - 3.01) / 42 = 0.9283.
    EXPECT_NEAR(levels.levelHistory[2], 0.9283f, 1e-4f);

    // Full scale is the top of the column, and anything louder is held there. A level that is not
    // a number has to give an empty column.
    EXPECT_EQ(MonitorLevels::columnOfMeanSquare(1.0), 1.0f);
    EXPECT_EQ(MonitorLevels::columnOfMeanSquare(4.0), 1.0f);
    EXPECT_NEAR(MonitorLevels::columnOfMeanSquare(std::pow(10.0, -2.1)), 0.5f, 1e-5f); // -21 dB
    EXPECT_EQ(MonitorLevels::columnOfMeanSquare(std::pow(10.0, -4.3)), 0.0f);          // below -42 dB
    EXPECT_EQ(MonitorLevels::columnOfMeanSquare(std::nan("")), 0.0f);

    // The history wraps after 180 columns.
    for (int i = 0; i < 178; ++i)
        levels.tick(kFrame, 48000.0, TestRing {}, { 0, 0, static_cast<float>(i) / 200.0f, 0 });
    // The two ticks at the top and these 178 make 180, which brings the position back to slot 0.
    // The last duck value, 177 / 200, is stored there.
    EXPECT_EQ(levels.historyPos, 0);
    EXPECT_EQ(levels.duckHistory[0], 177.0f / 200.0f);
}

TEST_F(MonitorTest, TheSamplesDueFollowTheSampleRateWithinTheWindow)
{
    // Before audio is prepared the monitor measures as if at 48 kHz.
    levels.tick(kFrame, 0.0, TestRing {}, {});
    EXPECT_EQ(levels.measured, 750);
    // The processor has not been prepared, so the view's own tick takes the same fallback rate.
    ASSERT_EQ(processor->getSampleRate(), 0.0);
    view->tick(kFrame);
    EXPECT_EQ(levels.measured, 750);

    // A stalled frame measures the last 8192 samples; a backlog over a second is dropped.
    MonitorLevels stalled;
    for (int tick = 1; tick <= 17; ++tick)
    {
        // 0.1 s at 192 kHz makes 19200 samples due, of which 8192 are measured, so 11008 more are
        // left over on each tick.
        stalled.tick(0.1f, 192000.0, TestRing {}, {});
        ASSERT_EQ(stalled.measured, 8192);
        ASSERT_NEAR(stalled.pendingSamples, (19200.0 - 8192.0) * tick, 0.01) << tick;
    }
    // After 17 ticks the backlog is 187136 samples, still under the 192000 of one second. This
    // tick would raise it to 198144, so it is dropped to zero.
    stalled.tick(0.1f, 192000.0, TestRing {}, {});
    EXPECT_EQ(stalled.measured, 8192);
    EXPECT_EQ(stalled.pendingSamples, 0.0);

    // Less than a sample due: one is measured and the debt carried.
    MonitorLevels slow;
    // 32 Hz for 1/64 s is half a sample. Measuring one anyway leaves -0.5, and the next tick's
    // half brings that to 0 before another one is taken.
    slow.tick(kFrame, 32.0, TestRing {}, {});
    EXPECT_EQ(slow.measured, 1);
    EXPECT_EQ(slow.pendingSamples, -0.5);
    slow.tick(kFrame, 32.0, TestRing {}, {});
    EXPECT_EQ(slow.measured, 1);
    EXPECT_EQ(slow.pendingSamples, -1.0);
    slow.tick(kFrame * 5.0f, 32.0, TestRing {}, {}); // 2.5 due, 1.5 after the debt
    EXPECT_EQ(slow.measured, 1);
    EXPECT_EQ(slow.pendingSamples, 0.5);

    // Fractions carry.
    MonitorLevels fractional;
    fractional.tick(0.016f, 44100.0, TestRing {}, {});
    // 0.016 s at 44.1 kHz is 705.6 samples: 705 are measured and 0.6 waits for the next tick.
    EXPECT_EQ(fractional.measured, 705);
    EXPECT_NEAR(fractional.pendingSamples, 0.6, 1e-3);
}

TEST_F(MonitorTest, PeaksAndStrobeHoldAndFallOncePerTick)
{
    levels.tick(kFrame, 48000.0, TestRing {}, { 1.0f, 0.25f, 0.0f, 0.5f });
    EXPECT_EQ(levels.peakHoldLeft, 1.0f);
    EXPECT_EQ(levels.peakHoldRight, 0.25f);
    EXPECT_EQ(levels.strobeMeter, 0.5f);
    levels.tick(kFrame, 48000.0, TestRing {}, { 0.5f, 0.3f, 0.0f, 0.1f });
    // The held peak falls by a factor of 0.86 and gives way only to a higher value: 0.86 stays
    // above the new 0.5, while on the right 0.25 * 0.86 = 0.215 yields to 0.3.
    EXPECT_EQ(levels.peakHoldLeft, 0.86f);
    EXPECT_EQ(levels.peakHoldRight, 0.3f);
    // The strobe follows the same rule with a factor of 0.7: 0.35 stays above the new 0.1.
    EXPECT_EQ(levels.strobeMeter, 0.5f * 0.7f);
    levels.tick(kFrame, 48000.0, TestRing {}, {});
    EXPECT_EQ(levels.peakHoldLeft, 0.86f * 0.86f);
    EXPECT_EQ(levels.peakHoldRight, 0.3f * 0.86f);
    EXPECT_EQ(levels.strobeMeter, 0.5f * 0.7f * 0.7f);
}

TEST_F(MonitorTest, ATickAllocatesNothing)
{
    const TestRing sine = sineRing(440.0);
    // One tick of each kind runs before the counter exists, so anything set up on first use is not
    // counted.
    levels.tick(kFrame, 48000.0, sine, {});
    view->tick(kFrame);
    const AllocationCounter counter;
    for (int i = 0; i < 200; ++i)
    {
        // These values make more samples due than the window holds, so the longest measurement is
        // covered too.
        levels.tick(0.1f, 192000.0, sine, { 0.5f, 0.5f, 0.2f, 0.3f });
        view->tick(kFrame);
    }
    EXPECT_EQ(counter.count(), 0);
}

TEST_F(MonitorTest, MetersLightASegmentPerTwoDecibels)
{
    levels.tick(kFrame, 48000.0, TestRing {}, { 1.0f, 0.25f, 0.0f, 0.0f });
    const juce::Image image = snapshot(*view);
    // The bars start after the 14-pixel label, 24 segments of 174 / 24 pixels.
    const auto segmentPixel = [&](int meterY, int i) {
        // 26 is the 12-pixel margin plus the label, 7.25 is 174 / 24, and the 3 moves the probe
        // from the segment's edge into its body.
        return image.getPixelAt(26 + static_cast<int>(7.25f * static_cast<float>(i) + 3.0f), meterY + 5);
    };
    // The lower lit segments are drawn translucent over the meter's fill, so the expected colour
    // has to be blended the same way.
    const juce::Colour dim = kMeterFill.overlaidWith(theme::text.withAlpha(juce::uint8(0x99)));
    // Full scale lights the whole bar: 18 dim segments, four white ones and two red ones at the
    // top.
    for (int i = 0; i < 24; ++i)
        EXPECT_TRUE(colourNear(segmentPixel(202, i), i >= 22 ? theme::red : i >= 18 ? theme::white : dim)) << "left " << i;
    // A level of 0.25 is about -12 dB. At two decibels a segment the top six stay dark, which
    // leaves 0 to 17 lit.
    for (int i = 0; i < 24; ++i)
        EXPECT_TRUE(colourNear(segmentPixel(216, i), i < 18 ? dim : kMeterFill)) << "right " << i; // -12 dB
}

TEST_F(MonitorTest, TheStrobeBrightensTheBorderAndLightsItsChip)
{
    juce::Image image = snapshot(*view);
    EXPECT_EQ(image.getPixelAt(0, 130), theme::plateEdge);
    EXPECT_EQ(image.getPixelAt(1, 130), kFace);
    EXPECT_TRUE(colourNear(image.getPixelAt(141, 241), kChipOff));

    levels.tick(kFrame, 48000.0, TestRing {}, { 0.0f, 0.0f, 0.0f, 0.5f });
    image = snapshot(*view);
    const juce::Colour border = kFace.overlaidWith(theme::white.withAlpha(0.625f));
    // The lit border is two pixels wide, so pixels 0 and 1 change and pixel 2 is still the face.
    // At rest only pixel 0 belongs to the border.
    EXPECT_TRUE(colourNear(image.getPixelAt(0, 130), border));
    EXPECT_TRUE(colourNear(image.getPixelAt(1, 130), border));
    EXPECT_EQ(image.getPixelAt(2, 130), kFace);
    EXPECT_TRUE(colourNear(image.getPixelAt(141, 241), theme::white));
    const float third = 188.0f / 3.0f;
    // The row is split into three parts and the strobe has the last: 12 + 2 * 62.67 = 137.33. Its
    // chip is 8 pixels wide, which puts the probe at x 141 inside it, and the text starts 5 pixels
    // after the chip.
    const float chipX = 12.0f + 2.0f * third;
    EXPECT_TRUE(showsText(image, { chipX + 8.0f + 5.0f, 234.0f, 188.0f - 2.0f * third - 8.0f - 5.0f, 14.0f }, "STROBE",
                          theme::caps(10.0f), theme::text, juce::Justification::centredLeft));

    // The held level falls by 0.7 a tick: after eight ticks (0.029) the chip
    // is out and the border still bright, after ten (0.014) the border is thin.
    for (int i = 0; i < 8; ++i)
        levels.tick(kFrame, 48000.0, TestRing {}, {});
    image = snapshot(*view);
    EXPECT_TRUE(colourNear(image.getPixelAt(141, 241), kChipOff));
    EXPECT_NE(image.getPixelAt(1, 130), kFace);
    for (int i = 0; i < 2; ++i)
        levels.tick(kFrame, 48000.0, TestRing {}, {});
    ASSERT_LT(levels.strobeMeter, 0.02f);
    image = snapshot(*view);
    EXPECT_EQ(image.getPixelAt(0, 130), theme::plateEdge);
    EXPECT_EQ(image.getPixelAt(1, 130), kFace);
}

TEST_F(MonitorTest, BeatLightsAndTheBarFollowThePosition)
{
    // Boxes of 25.5 pixels, 29.5 apart, in the row at y 72.
    const auto boxPixel = [](const juce::Image& image, int k) { return image.getPixelAt(14 + k * 30, 80); };
    juce::Image image = snapshot(*view);
    // Painting sets this box, so it can be checked only after a snapshot.
    EXPECT_EQ(view->tempoBox, juce::Rectangle<float>(12.0f, 10.0f, 188.0f, 54.0f));
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(boxPixel(image, k), kBeatOff) << k;
    EXPECT_TRUE(showsText(image, { 134, 72, 66, 16 }, "STOPPED", theme::number(13.0f), theme::textFaint,
                          juce::Justification::centredRight));
    EXPECT_TRUE(showsText(image, { 12, 50, 188, 14 }, "BPM   OWN CLOCK", theme::caps(11.0f), theme::textDim,
                          juce::Justification::centredLeft));

    shared.playing = true;
    // Beat 2.5 is halfway through the third beat of the first bar, so box 2 is lit at a reduced
    // strength.
    shared.positionBeats = 2.5;
    image = snapshot(*view);
    EXPECT_TRUE(colourNear(boxPixel(image, 2), kFace.overlaidWith(theme::white.withAlpha(0.7f))));
    for (int k : { 0, 1, 3 })
        EXPECT_EQ(boxPixel(image, k), kBeatOff) << k;
    EXPECT_TRUE(showsText(image, { 134, 72, 66, 16 }, "BAR 1", theme::number(13.0f), theme::text,
                          juce::Justification::centredRight));

    // 4.0 is the very start of the second bar: box 0 at full strength, in red as the bar's first
    // beat.
    shared.positionBeats = 4.0;
    shared.hostPlaying = true;
    image = snapshot(*view);
    EXPECT_EQ(boxPixel(image, 0), theme::red);
    for (int k : { 1, 2, 3 })
        EXPECT_EQ(boxPixel(image, k), kBeatOff) << k;
    EXPECT_TRUE(showsText(image, { 134, 72, 66, 16 }, "BAR 2", theme::number(13.0f), theme::text,
                          juce::Justification::centredRight));
    EXPECT_TRUE(showsText(image, { 12, 50, 188, 14 }, "BPM   FROM THE HOST", theme::caps(11.0f), theme::red,
                          juce::Justification::centredLeft));

    // A position before the start counts as the start.
    shared.positionBeats = -3.0;
    image = snapshot(*view);
    // Wrapping -3 into the bar would light box 1, so red in box 0 shows that the position was held
    // at zero.
    EXPECT_EQ(boxPixel(image, 0), theme::red);
}

TEST_F(MonitorTest, AClickInTheTempoBoxRunsTheCallbackOnce)
{
    int clicks = 0;
    view->onTempoClick = [&clicks] { ++clicks; };
    const auto release = [&](juce::Point<float> at, bool dragged) {
        // The press position equals the release position, so only the `dragged` flag tells a drag
        // from a click here.
        view->mouseUp(mouseEvent(*view, at, at, juce::ModifierKeys(), dragged));
    };
    release({ 50.0f, 30.0f }, false); // before the first paint there is no box
    EXPECT_EQ(clicks, 0);

    snapshot(*view);
    release({ 50.0f, 30.0f }, false);
    EXPECT_EQ(clicks, 1);
    release({ 50.0f, 30.0f }, true); // a drag is no click
    release({ 12.0f, 10.0f }, false); // the top left corner is inside
    EXPECT_EQ(clicks, 2);
    // The box spans x 12 to 200 and y 10 to 64 without its right and bottom edges, so 200 and 64
    // are already outside.
    for (const juce::Point<float> outside : { juce::Point(200.0f, 30.0f), juce::Point(50.0f, 64.0f),
                                              juce::Point(11.9f, 30.0f), juce::Point(50.0f, 100.0f) })
        release(outside, false);
    EXPECT_EQ(clicks, 2);

    // With no callback set, a click in the box must pass without calling anything.
    view->onTempoClick = nullptr;
    release({ 50.0f, 30.0f }, false);
}

TEST_F(MonitorTest, PicturesStoppedAndPlaying)
{
    // Audio runs: the engine counts a block between frames.
    for (int i = 0; i < 200; ++i)
    {
        ++shared.blocks;
        // 200 ticks are more than the 180 columns of the history, so no column keeps its starting
        // value.
        view->tick(kFrame);
    }
    EXPECT_TRUE(matchesGolden(snapshot(*view), "editor/monitor-stopped"));

    // Two bars of a kick-like level with the duck following it.
    TestRing ring = sineRing(100.0);
    for (int i = 0; i < MonitorLevels::kColumns; ++i)
    {
        // The decay restarts every 30 columns: the amplitude begins at 0.71 and has fallen to
        // about 0.016 by the last column before the next hit.
        const float sinceBeat = static_cast<float>(i % 30) / 30.0f;
        const float amplitude = 0.7f * std::exp(-5.0f * sinceBeat) + 0.01f;
        TestRing frame = sineRing(100.0 + i, amplitude);
        // The window then covers 3250 to 3999, clear of the ring's seam.
        frame.write = 4000;
        levels.tick(kFrame, 48000.0, frame, { amplitude, amplitude * 0.8f, 0.8f * std::exp(-5.0f * sinceBeat), 0.0f });
    }
    // The last tick sets the peaks and lights the strobe, which the loop left at zero.
    levels.tick(kFrame, 48000.0, ring, { 0.9f, 0.5f, 0.4f, 0.5f });
    shared.playing = true;
    shared.hostPlaying = true;
    shared.tempo = 124.5f;
    // 6.25 lies in the second bar, a quarter of the way through its third beat.
    shared.positionBeats = 6.25;
    shared.limiterReduction = 0.05f;
    shared.duckLevel = 0.4f;
    EXPECT_TRUE(matchesGolden(snapshot(*view), "editor/monitor-playing"));
}
} // namespace kv::test
