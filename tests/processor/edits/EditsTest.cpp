#include "processor/ProcessorFixture.h"

#include <cmath>
#include <limits>
#include <thread>

namespace kv
{
namespace
{
using test::HostEar;
using test::ProcessorTest;

// An action whose undo writes a pattern through the edit path, as a
// parameter undo could when something reacts to it.
class EditingAction final : public juce::UndoableAction
{
public:
    explicit EditingAction(KorvaneProcessor& p) : processor(p) {}
    bool perform() override { return true; }
    bool undo() override
    {
        processor.changeTrack(3, 3, [](TrackData& t) { t.length = 33; });
        return true;
    }

private:
    KorvaneProcessor& processor;
};

float value(const KorvaneProcessor& p, int index)
{
    return p.rawValues[static_cast<size_t>(index)]->load();
}

class EditsTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        // The parameter tree takes in the loaded set (a copy flushes it, as
        // its timer would), then the history starts empty.
        (void) processor->apvts.copyState();
        processor->undoManager.clearUndoHistory();
    }

    int undoSteps() const { return processor->undoManager.getUndoDescriptions().size(); }
};

TEST_F(EditsTest, SetValueMakesThePlainValueValid)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        int index;
        float given;
        float stored;
    };
    const Case cases[] = {
        { param::track(kTrackKick, param::shift), 2.5f, 3.0f },      // Int: halves away from zero
        { param::sigOctave, -2.5f, -3.0f },
        { param::grvScale, 2.5f, 3.0f },                             // Choice
        { param::track(kTrackHat, param::mute), 0.7f, 1.0f },        // Bool
        { param::grvSwing, 0.5625f, 0.5625f },                       // Float: not rounded
        { param::grvTempo, nan, params()[param::grvTempo].def },
        { param::grvTempo, inf, params()[param::grvTempo].def },
        { param::grvTempo, 1.0e6f, params()[param::grvTempo].max },
        { param::grvTempo, -5.0f, params()[param::grvTempo].min },
    };
    for (const Case& c : cases)
    {
        processor->setValue(c.index, c.given, false);
        EXPECT_NEAR(value(*processor, c.index), c.stored, 1e-4f) << params()[static_cast<size_t>(c.index)].id;
    }

    // Indices outside the catalogue change nothing.
    const float before = value(*processor, 0);
    processor->setValue(-1, 0.0f, false);
    processor->setValue(kNumParams, 0.0f, false);
    processor->setValue(1 << 30, 0.0f, true);
    EXPECT_EQ(value(*processor, 0), before);
}

TEST_F(EditsTest, AGestureWrapsExactlyOneNotification)
{
    HostEar ear;
    processor->addListener(&ear);
    processor->setValue(param::grvSwing, 0.6f, true);
    EXPECT_EQ(ear.log, "begin change end ");
    ear.log.clear();
    processor->setValue(param::grvSwing, 0.7f, false);
    EXPECT_EQ(ear.log, "change ");
    processor->removeListener(&ear);
}

TEST_F(EditsTest, ParameterChangesAreStampedUnlessLoading)
{
    processor->lastChangeMs = 0;
    processor->loading = true;
    processor->setValue(param::grvSwing, 0.61f, false);
    EXPECT_EQ(processor->lastChangeMs.load(), 0);
    processor->loading = false;
    const auto before = juce::Time::currentTimeMillis();
    processor->setValue(param::grvSwing, 0.62f, false);
    EXPECT_GE(processor->lastChangeMs.load(), before);
}

TEST_F(EditsTest, ChangeTrackClampsIndicesLengthAndRate)
{
    struct Case
    {
        int pattern, track, length, rate;
        int expectPattern, expectTrack, expectLength, expectRate;
    };
    const Case cases[] = {
        { -3, 9, 12, 2, 0, 7, 12, 2 },
        { 20, 2, 0, 9, 15, 2, 1, 5 },
        { 5, -1, 100, -4, 5, 0, 64, 0 },
    };
    for (const Case& c : cases)
    {
        processor->changeTrack(c.pattern, c.track, [&](TrackData& t) { t.length = c.length; t.rate = c.rate; });
        const TrackData t = processor->bank.copyTrack(c.expectPattern, c.expectTrack);
        EXPECT_EQ(t.length, c.expectLength);
        EXPECT_EQ(t.rate, c.expectRate);
    }
}

TEST_F(EditsTest, AnEditThatChangesNothingLeavesNoTrace)
{
    processor->changeTrack(9, 1, [](TrackData& t) { t.length = 1; });
    processor->undoManager.clearUndoHistory();
    const int revision = processor->bank.currentRevision();
    processor->lastChangeMs = 0;

    processor->changeTrack(9, 1, [](TrackData& t) { t.length = 0; }); // clamps to the 1 it already is
    processor->changeTrack(9, 1, [](TrackData&) {});
    EXPECT_EQ(processor->bank.currentRevision(), revision);
    EXPECT_EQ(processor->lastChangeMs.load(), 0);
    EXPECT_FALSE(processor->undoManager.canUndo());

    // A step beyond the length is a real change: it comes back when the track grows.
    processor->changeTrack(9, 1, [](TrackData& t) { t.steps[40] = Step { true }.pack(); });
    EXPECT_EQ(processor->bank.currentRevision(), revision + 1);
    EXPECT_GT(processor->lastChangeMs.load(), 0);
    EXPECT_TRUE(processor->undoManager.canUndo());
}

TEST_F(EditsTest, PatternEditsUndoAndRedoAndMergeWithinATransaction)
{
    // Patterns 8 to 15 of a factory set are empty 16-step tracks.
    const TrackData original = processor->bank.copyTrack(12, 5);
    processor->undoManager.beginNewTransaction();
    processor->changeTrack(12, 5, [](TrackData& t) { t.length = 7; });
    processor->changeTrack(12, 5, [](TrackData& t) { t.rate = 0; });
    processor->changeTrack(12, 6, [](TrackData& t) { t.length = 3; });
    EXPECT_EQ(processor->undoManager.getNumActionsInCurrentTransaction(), 1);

    ASSERT_TRUE(processor->undoManager.undo());
    EXPECT_EQ(processor->bank.copyTrack(12, 5), original);
    EXPECT_EQ(processor->bank.copyTrack(12, 6).length, 16);

    ASSERT_TRUE(processor->undoManager.redo());
    EXPECT_EQ(processor->bank.copyTrack(12, 5).length, 7);
    EXPECT_EQ(processor->bank.copyTrack(12, 5).rate, 0);
    EXPECT_EQ(processor->bank.copyTrack(12, 6).length, 3);
}

TEST_F(EditsTest, ParameterAndPatternEditsShareOneHistory)
{
    const float before = value(*processor, param::grvSwing);
    processor->changeTrack(12, 0, [](TrackData& t) { t.length = 9; });
    processor->timerCallback();
    processor->lastChangeMs = processor->lastChangeMs.load() - 1000; // as if the edit was a second ago
    processor->timerCallback();
    processor->setValue(param::grvSwing, 0.66f, true);
    processor->timerCallback(); // the pause cuts the history here
    // The parameter tree records the value on its own timer; taking a copy of
    // its state records it now, however late that timer runs on a busy machine.
    (void) processor->apvts.copyState();

    ASSERT_TRUE(processor->undoManager.undo());
    EXPECT_NEAR(value(*processor, param::grvSwing), before, 1e-6f);
    EXPECT_EQ(processor->bank.copyTrack(12, 0).length, 9);
    ASSERT_TRUE(processor->undoManager.undo());
    EXPECT_EQ(processor->bank.copyTrack(12, 0).length, 16);

    ASSERT_TRUE(processor->undoManager.redo());
    ASSERT_TRUE(processor->undoManager.redo());
    EXPECT_NEAR(value(*processor, param::grvSwing), 0.66f, 1e-6f);
    EXPECT_EQ(processor->bank.copyTrack(12, 0).length, 9);
}

// An undo can write back a value the parameter holds only to within its host
// range's rounding. The tree's timer must not then record the held value as
// a new action: that would drop the redo step.
TEST_F(EditsTest, AnUndoneValueTheParameterCannotHoldKeepsItsRedo)
{
    // A parameter and a value that do not survive the host range's round trip.
    int index = -1;
    float stored = 0.0f;
    for (int i = 0; i < kNumParams && index < 0; ++i)
    {
        const juce::RangedAudioParameter* parameter = processor->paramObjects[static_cast<size_t>(i)];
        const ParamInfo& info = params()[static_cast<size_t>(i)];
        if (parameter == nullptr || info.kind != Kind::Float)
            continue;
        for (int k = 1; k < 200 && index < 0; ++k)
        {
            const float v = info.min + (info.max - info.min) * static_cast<float>(k) / 201.0f;
            if (parameter->convertFrom0to1(parameter->convertTo0to1(v)) != v)
            {
                index = i;
                stored = v;
            }
        }
    }
    ASSERT_GE(index, 0);
    const ParamInfo& info = params()[static_cast<size_t>(index)];
    auto entry = processor->apvts.state.getChildWithProperty("id", info.id);
    ASSERT_TRUE(entry.isValid());

    // The tree holds the value as the change below starts from it (the tree's
    // timer has not run in between to write back what the parameter holds).
    entry.setProperty("value", stored, nullptr);
    processor->undoManager.clearUndoHistory();
    processor->undoManager.beginNewTransaction();
    processor->setValue(index, info.max, true);
    (void) processor->apvts.copyState(); // the tree records the value, as on its own timer
    ASSERT_TRUE(processor->undoManager.undo());
    (void) processor->apvts.copyState();

    EXPECT_TRUE(processor->undoManager.canRedo()) << info.id;
    ASSERT_TRUE(processor->undoManager.redo());
    EXPECT_EQ(value(*processor, index), info.max);
}

TEST_F(EditsTest, AnEditMadeByAnUndoIsNotRecordedAgain)
{
    processor->undoManager.perform(new EditingAction(*processor));
    processor->undoManager.beginNewTransaction();
    ASSERT_TRUE(processor->undoManager.undo());

    EXPECT_EQ(processor->bank.copyTrack(3, 3).length, 33); // stored
    EXPECT_FALSE(processor->undoManager.canUndo());        // but no new action
    EXPECT_TRUE(processor->undoManager.canRedo());
}

// The set the processor opens with is one undo step like any other.
TEST(EditsHistory, UndoingTheOpeningSetKeepsItsRedoStep)
{
    test::TempHome home;
    auto processor = std::make_unique<KorvaneProcessor>();
    (void) processor->apvts.copyState();
    while (processor->undoManager.canUndo())
        processor->undoManager.undo();
    (void) processor->apvts.copyState();
    EXPECT_TRUE(processor->undoManager.canRedo());
    EXPECT_FALSE(processor->undoManager.canUndo());
}

TEST_F(EditsTest, EditsFromAnotherThreadReachTheHistoryThroughTheMessageThread)
{
    std::thread([this] { processor->changeTrack(13, 1, [](TrackData& t) { t.length = 11; }); }).join();
    EXPECT_EQ(processor->bank.copyTrack(13, 1).length, 11); // in the bank at once
    EXPECT_FALSE(processor->undoManager.canUndo());        // in the history only after the job ran

    ASSERT_TRUE(test::waitUntil([this] { return processor->undoManager.canUndo(); }));
    processor->undoManager.undo();
    EXPECT_EQ(processor->bank.copyTrack(13, 1).length, 16);
}

TEST_F(EditsTest, SetStepWritesTheCurrentPattern)
{
    Step step;
    step.on = true;
    step.velocity = 300; // packing clamps
    Step clamped = step;
    clamped.velocity = 127;
    processor->engine.shared.currentPattern = 4;
    processor->setStep(3, 70, step);
    EXPECT_EQ(processor->bank.copyTrack(4, 3).steps[6], clamped.pack());

    processor->engine.shared.currentPattern = -1;
    processor->setStep(3, 70, step);
    EXPECT_EQ(processor->bank.copyTrack(0, 3).steps[6], clamped.pack());
}
} // namespace
} // namespace kv
