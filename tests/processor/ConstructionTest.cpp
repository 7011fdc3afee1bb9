/*
 * Checks what a processor holds straight after construction: its parameter order, first set,
 * buses, block sizes and loaded settings, and its entry in the link shared by all processors in
 * the process. The tests read the processor's fields directly instead of going through an editor.
 * Link state is read under `clientsLock`, and the entry counts hold only if no processor from an
 * earlier test is still registered. The settings tests delay construction, since a settings file
 * has to be on disk first.
 */
#include "ProcessorFixture.h"

#include "model/Params.h"
#include "sets/SetLibrary.h"

#include <thread>

namespace kv
{
namespace
{
using test::ProcessorTest;

TEST_F(ProcessorTest, BindsEveryParameterInCatalogueOrder)
{
    const auto& catalogue = params();
    const auto& hostParameters = processor->getParameters();
    // Equal sizes also rule out extra host parameters, which the loop below would never reach.
    ASSERT_EQ(hostParameters.size(), kNumParams);
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto ii = static_cast<size_t>(i);
        ASSERT_NE(processor->rawValues[ii], nullptr) << i;
        // Stops the test here because the next line dereferences the pointer.
        ASSERT_NE(processor->paramObjects[ii], nullptr) << i;
        EXPECT_EQ(processor->paramObjects[ii]->paramID, catalogue[ii].id);
        EXPECT_EQ(hostParameters[i], processor->paramObjects[ii]); // host index = catalogue index
    }
}

TEST_F(ProcessorTest, StartsOnTheFirstFactorySetWithOneStereoOutput)
{
    const CurrentSet current = processor->currentSet();
    EXPECT_EQ(current.row, 0);
    EXPECT_EQ(current.index, 0);
    EXPECT_EQ(current.name, SetLibrary::get().name(0, 0));
    // Loading the first set during construction already counts as one load, yet leaves the set
    // unedited.
    EXPECT_EQ(processor->setCounter.load(), 1);
    EXPECT_FALSE(processor->edited.load());

    const Set set = SetLibrary::get().copy(0, 0);
    for (int p = 0; p < kNumPatterns; ++p)
        EXPECT_EQ(processor->bank.copyPattern(p), set.patterns[static_cast<size_t>(p)]) << p;
    // A float taken through a parameter's 0 to 1 form and back can differ in its last digits,
    // hence the tolerance.
    EXPECT_NEAR(processor->rawValues[param::mstVolume]->load(), set.values[param::mstVolume], 1e-4f);

    EXPECT_EQ(processor->getBusCount(true), 0);
    ASSERT_EQ(processor->getBusCount(false), 1);
    EXPECT_EQ(processor->getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(processor->getBus(false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());

    // The surface is registered with the process's link.
    ASSERT_NE(processor->surface, nullptr);
    const auto& link = *processor->surface->link;
    const juce::ScopedLock sl(link.clientsLock);
    ASSERT_EQ(link.entries.size(), 1u);
    EXPECT_EQ(link.entries[0].client, processor->surface.get());
    EXPECT_EQ(link.preferred, processor->surface.get());
}

TEST_F(ProcessorTest, AcceptsStereoOrMonoOutputOnly)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* name;
        std::vector<Set> inputs;
        std::vector<Set> outputs;
        bool supported;
    };
    // The last two rows repeat the stereo output with different inputs: the inputs do not affect
    // the answer.
    const Case cases[] = {
        { "stereo", {}, { Set::stereo() }, true },
        { "mono", {}, { Set::mono() }, true },
        { "disabled output", {}, { Set::disabled() }, false },
        { "no output bus", {}, {}, false },
        { "5.1", {}, { Set::create5point1() }, false },
        { "stereo with a mono input", { Set::mono() }, { Set::stereo() }, true },
        { "stereo with a 5.1 input", { Set::create5point1() }, { Set::stereo() }, true },
    };
    for (const Case& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        // An empty vector passes a count of 0, so nothing is read through `data()`, which may then
        // be null.
        layout.inputBuses.addArray(c.inputs.data(), static_cast<int>(c.inputs.size()));
        layout.outputBuses.addArray(c.outputs.data(), static_cast<int>(c.outputs.size()));
        EXPECT_EQ(processor->isBusesLayoutSupported(layout), c.supported) << c.name;
    }
}

TEST_F(ProcessorTest, PreparesAtLeastSixteenSamplesAndReportsSixtyFourOfLatency)
{
    // Requests below 16 are raised to 16, while 17 stays 17 and is not rounded up to a multiple.
    // The same processor is prepared five times in a row, so a larger block must also work after a
    // smaller one.
    const std::pair<int, int> cases[] = { { 0, 16 }, { 1, 16 }, { 16, 16 }, { 17, 17 }, { 1024, 1024 } };
    for (const auto& [asked, prepared] : cases)
    {
        processor->prepareToPlay(44100.0, asked);
        EXPECT_EQ(processor->engine.getMaxBlock(), prepared) << asked;
        EXPECT_EQ(processor->engine.getSampleRate(), 44100.0);
        EXPECT_EQ(processor->getLatencySamples(), 64);
    }
}

TEST_F(ProcessorTest, TwoProcessorsShareOneLinkAndAClaimTakesTheController)
{
    auto second = std::make_unique<KorvaneProcessor>();
    ASSERT_EQ(second->surface->link, processor->surface->link);
    const auto link = processor->surface->link;
    {
        const juce::ScopedLock sl(link->clientsLock);
        EXPECT_EQ(link->entries.size(), 2u);
        EXPECT_EQ(link->preferred, processor->surface.get()); // the first keeps it
    }

    // What opening the second one's editor does (the editor's own tests
    // show that it claims).
    link->claim(*second->surface);
    {
        const juce::ScopedLock sl(link->clientsLock);
        EXPECT_EQ(link->preferred, second->surface.get());
        EXPECT_EQ(link->active, second->surface.get());
    }
    // Both `preferred` and `active` point at this processor's surface now, so its departure has to
    // move both or they would dangle.
    second.reset();

    // Leaving hands the controller back to the remaining instance.
    const juce::ScopedLock sl(link->clientsLock);
    ASSERT_EQ(link->entries.size(), 1u);
    EXPECT_EQ(link->preferred, processor->surface.get());
    EXPECT_EQ(link->active, processor->surface.get());
}

TEST_F(ProcessorTest, DeletedRightAfterConstructionLeavesTheLinkAndDropsPostedJobs)
{
    // Held by the test so the link can still be inspected once the processor is gone.
    const auto link = processor->surface->link;
    // An edit from another thread posts its undo record; the processor is
    // gone before the message loop runs it.
    std::thread([this] { processor->changeTrack(0, 0, [](TrackData& t) { t.length = 5; }); }).join();
    // `join()` has returned, so the edit is complete, but the message loop has not run since.
    processor.reset();
    // Gives a job left in the queue its chance to run, which would then touch the deleted
    // processor.
    test::pump(50);

    // Declared after `link`, so the lock is released before the test lets go of the link.
    const juce::ScopedLock sl(link->clientsLock);
    EXPECT_TRUE(link->entries.empty());
    EXPECT_EQ(link->preferred, nullptr);
    EXPECT_EQ(link->active, nullptr);
}

// The three settings the constructor reads, from a settings file written
// before the processor exists.
class ConstructionSettingsTest : public ProcessorTest
{
protected:
    // GoogleTest runs the fixture's constructor before `SetUp()`, so the flag is already false
    // when that runs.
    ConstructionSettingsTest() { buildInSetUp = false; }
};

TEST_F(ConstructionSettingsTest, ReadsQualityFollowHostAndChannelMode)
{
    struct Case
    {
        const char* attributes;
        bool highQuality;
        bool followHost;
        int midiMode;
    };
    // For the two switches, a missing key or exactly "1" gives true; "true", "01" and "0" give
    // false. `midiMode` is read as a leading number and limited to 0..1: "7abc" gives 7, then 1,
    // while "-1", "abc" and empty text give 0. A number too large for an int still ends at 1
    // instead of wrapping round.
    const Case cases[] = {
        { "", true, true, 0 },
        { R"(highQuality="1" followHost="1" midiMode="0")", true, true, 0 },
        { R"(highQuality="true" followHost="01")", false, false, 0 },
        { R"(highQuality="0" followHost="0" midiMode="2")", false, false, 1 },
        { R"(midiMode="7abc")", true, true, 1 },
        { R"(midiMode="-1")", true, true, 0 },
        { R"(midiMode="abc")", true, true, 0 },
        { R"(midiMode="")", true, true, 0 },
        { R"(midiMode="99999999999999999999999")", true, true, 1 },
        { R"(HighQuality="0" FollowHost="0")", true, true, 0 }, // keys are case-sensitive
    };
    for (const Case& c : cases)
    {
        test::writeSettingsFile(juce::String("<KorvaneSettings ") + c.attributes + "/>");
        build();
        EXPECT_EQ(processor->highQuality.load(), c.highQuality) << c.attributes;
        EXPECT_EQ(processor->engine.shared.followHost.load(), c.followHost) << c.attributes;
        EXPECT_EQ(processor->engine.shared.midiMode.load(), c.midiMode) << c.attributes;
        // Each row needs a new processor, because the settings are read during construction.
        processor.reset();
    }
}
} // namespace
} // namespace kv
