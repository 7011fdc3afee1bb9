/*
 * Checks what a normalised write through the Surface does to a real processor: the calls a
 * listener hears, the raw value a parameter ends with, and the undo history a step edit leaves.
 * Each test builds a Target, hands it to setTargetNorm with a value from 0 to 1, and then reads
 * the outcome back.
 */
#include "controller/surface/Surface.h"
#include "model/Params.h"
#include "processor/ProcessorFixture.h"

#include <gtest/gtest.h>

// Pot targets written through a real processor: parameters by their objects,
// as the host hears them, and step fields as undoable pattern edits.

namespace kv
{
namespace
{
using test::HostEar;

class SurfaceOnProcessorTest : public test::ProcessorTest
{
protected:
    Surface& surface() { return *processor->surface; }

    Surface::Target parameter(int index)
    {
        Surface::Target t;
        t.kind = target::parameter;
        t.param = index;
        return t;
    }
};

TEST_F(SurfaceOnProcessorTest, AParameterWriteIsOneChangeInsideTheGestureAskedFor)
{
    HostEar ear;
    processor->addListener(&ear);
    surface().setTargetNorm(parameter(param::grvSwing), 0.25f, true);
    EXPECT_EQ(ear.log, "begin change end ");
    // Emptied so that the second write is judged alone: with false as the last argument, the
    // change arrives with no begin and end around it.
    ear.log.clear();
    surface().setTargetNorm(parameter(param::grvSwing), 0.75f, false);
    EXPECT_EQ(ear.log, "change ");
    // The listener is a local object, so it has to be unregistered before the test returns.
    processor->removeListener(&ear);
    EXPECT_NEAR(surface().targetNorm(parameter(param::grvSwing)), 0.75f, 1e-6f);
}

TEST_F(SurfaceOnProcessorTest, ChoiceValuesRoundHalvesAwayFromZero)
{
    // 0.25 of ACID..ROUND is 0.5: LADDER.
    surface().setTargetNorm(parameter(param::bassFilter), 0.25f, true);
    EXPECT_EQ(processor->rawValues[param::bassFilter]->load(), 1.0f);
    surface().setTargetNorm(parameter(param::bassFilter), 0.2f, true);
    EXPECT_EQ(processor->rawValues[param::bassFilter]->load(), 0.0f);
}

TEST_F(SurfaceOnProcessorTest, AFieldEditIsOneUndoStep)
{
    const int pattern = processor->engine.shared.currentPattern.load();
    const TrackData before = processor->bank.copyTrack(pattern, kTrackBass);
    // Starting from an empty history gives the last canUndo check its meaning: one undo must use
    // up the whole edit.
    processor->undoManager.clearUndoHistory();

    Surface::Target field;
    field.kind = target::field;
    field.track = kTrackBass;
    field.step = 6;
    field.field = slot::ratchet;
    // Ratchet runs from 1 to 8, so 1.0 lands on its last position, 8.
    surface().setTargetNorm(field, 1.0f, true);
    EXPECT_EQ(Step::fromWord(processor->bank.copyTrack(pattern, kTrackBass).steps[6]).ratchet, 8);
    EXPECT_EQ(processor->undoManager.getNumActionsInCurrentTransaction(), 1);

    ASSERT_TRUE(processor->undoManager.undo());
    EXPECT_TRUE(processor->bank.copyTrack(pattern, kTrackBass) == before);
    EXPECT_FALSE(processor->undoManager.canUndo());
}
} // namespace
} // namespace kv
