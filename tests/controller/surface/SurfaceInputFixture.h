#pragma once

#include "controller/surface/Surface.h"
#include "model/Params.h"
#include "processor/ProcessorFixture.h"
#include "sets/SetLibrary.h"

#include <gtest/gtest.h>

namespace kv::test
{
// A real processor whose surface runs on a clock the test sets: presses and
// holds are timed exactly, and posted jobs run when the test pumps.
class SurfaceInputTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        SetLibrary::get().rescanUser(); // this test's empty user folder
        at(10000.0);
        // The loaded set's values reach the parameter tree on its timer; by the
        // time a player presses anything they have.
        (void) processor->apvts.copyState();
        processor->undoManager.clearUndoHistory();
    }

    Surface& surface() { return *processor->surface; }
    dsp::EngineShared& engine() { return processor->engine.shared; }

    void at(double ms) { surface().manualTimeMs = ms; }
    void later(double ms) { at(surface().manualTimeMs.load() + ms); }

    void press(int id) { surface().button(id, true); }
    void release(int id) { surface().button(id, false); }
    void tap(int id)
    {
        press(id);
        release(id);
    }
    // Holds button `id` for `ms` on the surface's clock.
    void hold(int id, double ms)
    {
        press(id);
        later(ms);
        release(id);
    }

    // Runs the jobs posted so far.
    void runJobs() { ASSERT_TRUE(runPostedJobs()); }

    Surface::Overlay shown() { return surface().liveOverlay(surface().now()); }
    void expectOverlay(const juce::String& title, const juce::String& text)
    {
        const Surface::Overlay o = shown();
        EXPECT_EQ(o.title, title);
        EXPECT_EQ(o.text, text);
    }
    void clearOverlay() { surface().overlayUntilMs = 0.0; }

    float raw(int index) { return processor->rawValues[(size_t) index]->load(); }
    int pattern() { return engine().currentPattern.load(); }
    TrackData track(int t) { return processor->bank.copyTrack(pattern(), t); }
    Step step(int t, int s) { return Step::fromWord(track(t).steps[(size_t) s]); }
    void setLength(int t, int length)
    {
        processor->changeTrack(pattern(), t, [length](TrackData& d) { d.length = length; });
    }
    void setStep(int t, int s, const Step& value)
    {
        processor->changeTrack(pattern(), t, [s, value](TrackData& d) { d.steps[(size_t) s] = value.pack(); });
    }
    // The first step page of section `s`.
    int firstStepPage(int s) { return (int) fixedPages(s).size(); }
};
} // namespace kv::test
