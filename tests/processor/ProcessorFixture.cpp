/*
 * Gives processor tests control of the message loop, the files on disk and the audio calls.
 * Waiting is built on running the loop in short slices, so timers and posted jobs go on while a
 * test polls. Files must be written before build() if the processor is to find them as it is
 * constructed, and prepare() comes before render().
 */
#include "ProcessorFixture.h"

#include "sets/SetLibrary.h"

#include <atomic>
#include <memory>

namespace kv::test
{
void pump(int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

bool waitUntil(const std::function<bool()>& done, int ms)
{
    const double until = juce::Time::getMillisecondCounterHiRes() + ms;
    while (! done())
    {
        // The last call catches a condition met since the previous poll, so `done` may run twice
        // in a row.
        if (juce::Time::getMillisecondCounterHiRes() > until)
            return done();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    }
    return true;
}

bool runPostedJobs()
{
    // Shared with the job, which may outlive a wait that gave up.
    auto ran = std::make_shared<std::atomic<bool>>(false);
    if (! juce::MessageManager::callAsync([ran] { *ran = true; }))
        return false;
    return waitUntil([ran] { return ran->load(); });
}

void writeSettingsFile(const juce::String& text)
{
    const juce::File file = KorvaneProcessor::settingsFile();
    // ASSERT leaves only this function; the calling test runs on.
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    ASSERT_TRUE(file.replaceWithText(text));
}

juce::File putUserSet(const juce::String& fileName, const Set& set)
{
    const juce::File folder = SetLibrary::userFolder();
    EXPECT_TRUE(folder.createDirectory());
    const juce::File file = folder.getChildFile(fileName);
    EXPECT_TRUE(writeSetFile(set, file));
    return file;
}

juce::File putUserSet(const juce::String& fileName, const juce::String& setName)
{
    Set set = Set::init();
    set.name = setName;
    return putUserSet(fileName, set);
}

void FakePlayHead::set(double bpm, double ppq, bool playing)
{
    // Starting from an empty PositionInfo drops fields left from an earlier call.
    PositionInfo info;
    info.setBpm(bpm);
    info.setPpqPosition(ppq);
    info.setIsPlaying(playing);
    position = info;
}

void ProcessorTest::SetUp()
{
    // Read before the test body, so a derived fixture must clear it in its constructor.
    if (buildInSetUp)
        build();
}

void ProcessorTest::TearDown()
{
    processor.reset();
    // Jobs the processor posted must find it gone and do nothing.
    pump(20);
}

void ProcessorTest::build()
{
    // On a second call the new processor is constructed before the old one is destroyed.
    processor = std::make_unique<KorvaneProcessor>();
}

void ProcessorTest::prepare(double sampleRate, int blockSize)
{
    processor->prepareToPlay(sampleRate, blockSize);
}

juce::AudioBuffer<float> ProcessorTest::render(int channels, int samples, juce::MidiBuffer& midi)
{
    juce::AudioBuffer<float> buffer(channels, samples);
    // AudioBuffer leaves its new samples uninitialised.
    buffer.clear();
    processor->processBlock(buffer, midi);
    return buffer;
}
} // namespace kv::test
