// The tempo on screen with and without audio. The engine publishes its tempo
// from the audio callback only; with no audio device the monitor, the main
// display and the set display showed the 128 it starts with whatever set was
// loaded, and PLAY did nothing without saying why.
#include "editor/ManualSurface.h"
#include "editor/PixelChecks.h"
#include "editor/panel/ContentRig.h"
#include "editor/widgets/OledFrames.h"
#include "processor/ProcessorFixture.h"
#include "support/GoldenImage.h"

namespace kv::test
{
namespace
{
const juce::Colour kFace { 0xff0d0d0du };

class TempoWithoutAudioTest : public ContentTest
{
protected:
    // A user set saved at `bpm`, then the tempo knob turned away, then the
    // set loaded: its tempo comes back with it.
    void loadASetAt(float bpm)
    {
        processor->setValue(param::grvTempo, bpm, false);
        ASSERT_TRUE(processor->saveCurrentAsUser("At " + juce::String(bpm, 1), false));
        const CurrentSet saved = processor->currentSet();
        processor->setValue(param::grvTempo, 100.0f, false);
        processor->loadSet(saved.row, saved.index);
        ASSERT_EQ(processor->rawValues[param::grvTempo]->load(), bpm);
    }

    // One audio block; `hostBpm` > 0 gives the host a tempo (stopped).
    void audioBlock(double hostBpm = 0.0)
    {
        if (! prepared)
        {
            prepare(48000.0, 256);
            prepared = true;
        }
        if (hostBpm > 0.0)
        {
            playHead.set(hostBpm, 0.0, false);
            processor->setPlayHead(&playHead);
        }
        juce::MidiBuffer midi;
        render(2, 256, midi);
    }

    // The monitor's frame ticks for `seconds`, then its picture.
    juce::Image monitorAfter(float seconds)
    {
        for (float t = 0.0f; t < seconds; t += 0.05f)
            content->monitor.tick(0.05f);
        content->tick();
        content->monitor.setBounds(0, 0, 212, 260);
        return snapshot(content->monitor);
    }

    static testing::AssertionResult tempoIs(const juce::Image& monitor, const juce::String& bpm)
    {
        return showsTextOn(kFace, monitor, { 12, 10, 188, 40 }, bpm, theme::number(38.0f), theme::white,
                           juce::Justification::centredLeft);
    }

    static testing::AssertionResult transportReads(const juce::Image& monitor, const juce::String& text, juce::Colour colour)
    {
        return showsTextOn(kFace, monitor, { 134, 72, 66, 16 }, text, theme::number(13.0f), colour,
                           juce::Justification::centredRight);
    }

    // The controller's display `display` as the frame thread last drew it
    // shows `text` in the 5 x 7 font right-aligned at `baseline`.
    bool displayShows(int display, int baseline, const juce::String& text)
    {
        manualSurface().frameCycle();
        const Frame frame = copyMirror(manualSurface(), display);
        OledCanvas expected(display == Surface::kMainDisplay ? 64 : 32);
        expected.setFont(oled::u8g2_font_5x7_tf);
        const int width = expected.getUTF8Width(text);
        expected.drawUTF8(OledCanvas::width - width, baseline, text);
        for (int y = baseline - 7; y <= baseline; ++y)
            for (int x = OledCanvas::width - width - 1; x < OledCanvas::width; ++x)
            {
                if (bitSet(frame, x, y) != expected.pixel(x, y))
                    return false;
            }
        return true;
    }

    void SetUp() override
    {
        ContentTest::SetUp();
        manual = std::make_unique<ManualSurface>(*processor);
    }

    void TearDown() override
    {
        processor->setPlayHead(nullptr);
        manual.reset();
        ContentTest::TearDown();
    }

    Surface& manualSurface() { return manual->surface(); }

    std::unique_ptr<ManualSurface> manual;
    FakePlayHead playHead;
    bool prepared = false;
};
} // namespace

TEST_F(TempoWithoutAudioTest, WithoutAudioTheLoadedSetsTempoShowsEverywhere)
{
    loadASetAt(133.0f);
    ASSERT_EQ(processor->engine.shared.tempo.load(), 128.0f); // nothing published it
    EXPECT_TRUE(tempoIs(monitorAfter(0.1f), "133.0"));
    EXPECT_TRUE(displayShows(14, 31, "133.0 BPM"));
    EXPECT_TRUE(displayShows(Surface::kMainDisplay, 15, "133.0 BPM"));

    // Turning the tempo with no audio moves what is shown with it.
    processor->setValue(param::grvTempo, 90.0f, false);
    EXPECT_TRUE(tempoIs(monitorAfter(0.1f), "90.0"));
    EXPECT_TRUE(displayShows(14, 31, "90.0 BPM"));
}

TEST_F(TempoWithoutAudioTest, WithAudioTheEngineSTempoInUseShows)
{
    loadASetAt(133.0f);
    monitorAfter(0.1f);
    manualSurface().frameCycle();
    // The host gives its tempo while stopped: the engine runs at it.
    audioBlock(141.0);
    ASSERT_EQ(processor->engine.shared.tempo.load(), 141.0f);
    EXPECT_TRUE(tempoIs(monitorAfter(0.05f), "141.0"));
    audioBlock(141.0);
    EXPECT_TRUE(displayShows(14, 31, "141.0 BPM"));
    audioBlock(141.0);
    EXPECT_TRUE(displayShows(Surface::kMainDisplay, 15, "141.0 BPM"));
}

TEST_F(TempoWithoutAudioTest, NoAudioForASecondShowsAndGoesWhenAudioRuns)
{
    PanelButton& play = *content->performButtons[0];
    juce::Image monitor = monitorAfter(0.5f);
    EXPECT_TRUE(transportReads(monitor, "STOPPED", theme::textFaint));
    EXPECT_TRUE(play.getTooltip().isEmpty());

    monitor = monitorAfter(0.6f);
    EXPECT_TRUE(transportReads(monitor, "NO AUDIO", theme::red));
    EXPECT_TRUE(play.getTooltip().contains("Audio/MIDI Settings"));
    // Even when the engine last said it was playing: no beat runs.
    processor->engine.shared.playing = true;
    monitor = monitorAfter(0.05f);
    EXPECT_TRUE(transportReads(monitor, "NO AUDIO", theme::red));
    processor->engine.shared.playing = false;

    audioBlock();
    monitor = monitorAfter(0.05f);
    EXPECT_TRUE(transportReads(monitor, "STOPPED", theme::textFaint));
    EXPECT_TRUE(play.getTooltip().isEmpty());
}
} // namespace kv::test
