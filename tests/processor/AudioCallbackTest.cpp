#include "ProcessorFixture.h"

#include "bench/FactorySetPlayer.h"
#include "dsp/blocks/Rng.h"
#include "sets/SetLibrary.h"
#include "support/AllocationCounter.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <thread>

namespace kv
{
namespace
{
using test::DispatchLog;
using test::ProcessorTest;

constexpr int kKickNote = 36; // on the percussion channel

juce::MidiMessage kickAt(int) { return juce::MidiMessage::noteOn(10, kKickNote, (juce::uint8) 100); }

std::vector<int> liveOffsets(const DispatchLog& log)
{
    std::vector<int> offsets;
    for (const auto& r : log.records)
        if (r.hit.live && ! r.synthRelease)
            offsets.push_back(r.hit.offset);
    return offsets;
}

int releases(const DispatchLog& log)
{
    int n = 0;
    for (const auto& r : log.records)
        n += r.synthRelease ? 1 : 0;
    return n;
}

TEST_F(ProcessorTest, BeforePreparingOutputsSilenceAndTouchesNothing)
{
    juce::AudioBuffer<float> buffer(4, 256);
    for (int ch = 0; ch < 4; ++ch)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), 0.7f, 256);
    juce::MidiBuffer midi;
    midi.addEvent(kickAt(0), 0);
    processor->cpuLoad = 0.3f;

    processor->processBlock(buffer, midi);
    for (int ch = 0; ch < 4; ++ch)
        EXPECT_EQ(buffer.getMagnitude(ch, 0, 256), 0.0f) << ch;
    EXPECT_TRUE(midi.isEmpty());
    EXPECT_EQ(processor->cpuLoad.load(), 0.3f);
}

TEST_F(ProcessorTest, LongBlocksRunInChunksOfThePreparedSize)
{
    prepare(48000.0, 256);
    DispatchLog log;
    processor->engine.setDispatchTap(log.tap());
    test::FakePlayHead host;
    host.set(120.0, 10.0, true);
    processor->setPlayHead(&host);

    // 1000 samples = chunks of 256, 256, 256 and 232. Events past the block's
    // end belong to no chunk.
    juce::MidiBuffer midi;
    for (int at : { 255, 256, 600, 999, 1000, 5000 })
        midi.addEvent(kickAt(at), at);
    render(2, 1000, midi);

    EXPECT_EQ(liveOffsets(log), (std::vector<int> { 255, 0, 88, 231 }));
    // The last chunk started 768 samples into the block, at the host position of that sample.
    EXPECT_NEAR(processor->engine.shared.positionBeats.load(), 10.0 + 768.0 / 24000.0, 1e-9);
    EXPECT_TRUE(midi.isEmpty());
    processor->setPlayHead(nullptr);
}

TEST_F(ProcessorTest, ControllerMessagesGoToTheSurfaceAndTheRestToTheEngine)
{
    prepare();
    DispatchLog log;
    processor->engine.setDispatchTap(log.tap());
    Surface& surface = *processor->surface;
    surface.resendAll = false;

    const juce::uint8 redraw[] = { 0xF0, 0x7D, 0x54, 0x54, 0x10, 0xF7 };
    const juce::uint8 shortSysex[] = { 0xF0, 0x7D, 0x54, 0x54, 0xF7 };
    const juce::uint8 otherSysex[] = { 0xF0, 0x7E, 0x54, 0x54, 0x10, 0xF7 };
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(15, 70, 99), 0); // pot 0
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 71, 42), 1);  // not the controller's channel
    midi.addEvent(redraw, (int) sizeof(redraw), 2);
    midi.addEvent(shortSysex, (int) sizeof(shortSysex), 3);
    midi.addEvent(otherSysex, (int) sizeof(otherSysex), 4);
    midi.addEvent(juce::MidiMessage::controllerEvent(15, 123, 0), 5); // not a controller number: the engine's
    midi.addEvent(kickAt(6), 6);
    render(2, 512, midi);

    // The engine's share at once; the surface's on its own thread, soon after.
    EXPECT_EQ(releases(log), 1);
    EXPECT_EQ(liveOffsets(log), (std::vector<int> { 6 }));
    EXPECT_TRUE(midi.isEmpty());
    EXPECT_TRUE(test::waitUntil([&] { return surface.pots[0].raw.load() == 99 && surface.resendAll.load(); }));
    EXPECT_EQ(surface.pots[1].raw.load(), -1);

    // While the link holds the device's ports it gets the controller's
    // messages itself: copies in the host's MIDI are dropped.
    surface.link->inputOpen = true;
    surface.link->outputOpen = true;
    midi.addEvent(juce::MidiMessage::controllerEvent(15, 70, 5), 0);
    render(2, 512, midi);
    juce::Thread::sleep(3 * Surface::kInboxIdlePollMs);
    EXPECT_EQ(surface.pots[0].raw.load(), 99);
    surface.link->inputOpen = false;
    surface.link->outputOpen = false;
}

TEST_F(ProcessorTest, OnScreenKeysAndIncomingNotesMeetInTheKeyboardState)
{
    prepare();
    DispatchLog log;
    processor->engine.setDispatchTap(log.tap());
    processor->keyboardState.noteOn(1, 60, 0.8f); // the on-screen keys, into the selected track (KICK)
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(2, 64, (juce::uint8) 90), 100);
    render(2, 512, midi);

    EXPECT_EQ(liveOffsets(log).size(), 2u);
    // The key shows the note played from outside once the message thread has
    // had its turn (waited for, not timed: a loaded machine runs its timer late).
    EXPECT_TRUE(test::waitUntil([&] { return processor->keyboardState.isNoteOn(2, 64); }));
}

TEST_F(ProcessorTest, ControllerMessagesKeepTheirOrderAndLongSysexDecodesWhole)
{
    prepare();
    Surface& surface = *processor->surface;
    // Sixty moves of one pot in one block: the last one counts. Then the
    // positions message, longer than any the device sends, with its 30
    // positions first: taken as the device's positions.
    juce::MidiBuffer midi;
    for (int i = 0; i < 60; ++i)
        midi.addEvent(juce::MidiMessage::controllerEvent(15, 70 + 3, i), i);
    render(2, 512, midi);
    ASSERT_TRUE(test::waitUntil([&] { return surface.pots[3].raw.load() == 59; }));

    std::vector<juce::uint8> positions { 0xF0, 0x7D, 0x54, 0x54, 0x11 };
    for (int k = 0; k < 40; ++k)
        positions.push_back(static_cast<juce::uint8>(k + 1));
    positions.push_back(0xF7);
    midi.addEvent(positions.data(), static_cast<int>(positions.size()), 0);
    render(2, 512, midi);
    ASSERT_TRUE(test::waitUntil([&] { return surface.pots[29].raw.load() == 30; }));
    for (int k = 0; k < 30; ++k)
        EXPECT_EQ(surface.pots[static_cast<size_t>(k)].raw.load(), k + 1) << k;
}

// Renders one panned kick through a processor with `channels` outputs.
juce::AudioBuffer<float> kickThrough(int channels)
{
    KorvaneProcessor p;
    p.prepareToPlay(48000.0, 512);
    p.setValue(param::track(kTrackKick, param::pan), -0.6f, false);
    juce::AudioBuffer<float> out(channels, 4096);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill(out.getWritePointer(ch), 0.25f, 4096);
    juce::MidiBuffer midi;
    midi.addEvent(kickAt(0), 0);
    p.processBlock(out, midi);
    return out;
}

TEST_F(ProcessorTest, MapsTheEngineOutputToMonoStereoAndWiderBuses)
{
    const auto stereo = kickThrough(2);
    const auto mono = kickThrough(1);
    const auto six = kickThrough(6);

    ASSERT_GT(stereo.getMagnitude(0, 0, 4096), 0.01f);
    float difference = 0.0f;
    for (int i = 0; i < 4096; ++i)
    {
        const float l = stereo.getSample(0, i);
        const float r = stereo.getSample(1, i);
        difference = std::max(difference, std::abs(l - r));
        ASSERT_FLOAT_EQ(mono.getSample(0, i), 0.5f * l + 0.5f * r) << i;
        ASSERT_EQ(six.getSample(0, i), l) << i;
        ASSERT_EQ(six.getSample(1, i), r) << i;
    }
    EXPECT_GT(difference, 0.01f); // the pan made the channels differ
    for (int ch = 2; ch < 6; ++ch)
        EXPECT_EQ(six.getMagnitude(ch, 0, 4096), 0.0f) << ch;
}

TEST_F(ProcessorTest, FollowsTheHostTransportWhenAsked)
{
    prepare();
    test::FakePlayHead host;
    processor->setPlayHead(&host);
    juce::MidiBuffer midi;

    // Host playing at 128 BPM: the own transport's request is cleared every block.
    host.set(128.0, 32.0, true);
    processor->engine.shared.playRequest = true;
    render(2, 512, midi);
    EXPECT_FALSE(processor->engine.shared.playRequest.load());
    EXPECT_TRUE(processor->engine.shared.hostPlaying.load());
    EXPECT_NEAR(processor->engine.shared.positionBeats.load(), 32.0, 1e-9);
    EXPECT_FLOAT_EQ(processor->engine.shared.tempo.load(), 128.0f);

    // Following off: the own transport keeps its request and its position,
    // at the host's tempo.
    processor->setFollowHost(false);
    processor->engine.shared.playRequest = true;
    render(2, 512, midi);
    EXPECT_TRUE(processor->engine.shared.playRequest.load());
    EXPECT_FALSE(processor->engine.shared.hostPlaying.load());
    EXPECT_LT(processor->engine.shared.positionBeats.load(), 1.0);
    EXPECT_FLOAT_EQ(processor->engine.shared.tempo.load(), 128.0f);

    // A stopped host leaves the request alone.
    processor->setFollowHost(true);
    host.set(128.0, 0.0, false);
    render(2, 512, midi);
    EXPECT_TRUE(processor->engine.shared.playRequest.load());

    // A host that has given no position since the plug-in was prepared: 120
    // BPM is not claimed as the host's tempo, the set's own tempo runs. (One
    // that gave a position before and now says nothing keeps it: LV2 hosts
    // speak only on change.)
    host.position = {};
    prepare();
    render(2, 512, midi);
    EXPECT_FLOAT_EQ(processor->engine.shared.tempo.load(), processor->rawValues[param::grvTempo]->load());
    processor->setPlayHead(nullptr);
}

// A host that rolls its transport with no tempo (jalv with no timebase
// master) drives the transport all the same: at the set's own tempo while it
// never gave one, at the last tempo it gave once it has.
TEST_F(ProcessorTest, AHostRollingWithNoTempoDrivesTheTransport)
{
    prepare();
    test::FakePlayHead host;
    processor->setPlayHead(&host);
    juce::MidiBuffer midi;
    const auto rollingAt = [](juce::int64 frame, std::optional<double> bpm)
    {
        juce::AudioPlayHead::PositionInfo info;
        info.setIsPlaying(true);
        info.setTimeInSamples(frame);
        if (bpm)
            info.setBpm(*bpm);
        return info;
    };
    const float setTempo = processor->rawValues[param::grvTempo]->load();
    const auto& shared = processor->engine.shared;

    host.position = rollingAt(0, std::nullopt);
    render(2, 512, midi);
    EXPECT_TRUE(shared.hostPlaying.load() && shared.playing.load()) << "a fresh instance plays";
    EXPECT_FLOAT_EQ(shared.tempo.load(), setTempo);
    host.position = {}; // said only on change
    render(2, 512, midi);
    EXPECT_NEAR(shared.positionBeats.load(), 512 * setTempo / 60.0 / 48000.0, 1e-9);

    host.position = rollingAt(1024, 100.0);
    render(2, 512, midi);
    host.position = rollingAt(1536, std::nullopt);
    render(2, 512, midi);
    EXPECT_TRUE(shared.hostPlaying.load());
    EXPECT_FLOAT_EQ(shared.tempo.load(), 100.0f) << "the last tempo the host gave";
    processor->setPlayHead(nullptr);
}

TEST_F(ProcessorTest, LoadFigureIsSmoothedAndKeptOnEmptyBlocks)
{
    prepare();
    juce::MidiBuffer midi;
    processor->cpuLoad = 0.25f;
    render(2, 0, midi);
    EXPECT_EQ(processor->cpuLoad.load(), 0.25f);

    render(2, 512, midi);
    const float load = processor->cpuLoad.load();
    EXPECT_TRUE(std::isfinite(load));
    EXPECT_GE(load, 0.9f * 0.25f);
}

// The callback reads only the parameters that moved since the last block, so
// every way a value can change must still reach the very next block: a bare
// engine handed every parameter's current value each block plays the same
// bits. Every parameter moves, through the processor's own setter, from
// another thread, as a host's normalised value and through a state restore.
TEST_F(ProcessorTest, EveryParameterChangeReachesTheNextBlock)
{
    constexpr int kBlock = 64;
    prepare(48000.0, kBlock);
    const auto& sets = SetLibrary::get().factorySets;
    const Set& set = sets[41];
    processor->loadSet(41 / kSetsPerStyle, 41 % kSetsPerStyle);
    const int pattern = bench::densestPattern(set);
    processor->engine.shared.currentPattern = pattern;
    processor->engine.shared.playRequest = true;

    bench::SetPlayer bare; // its own bank is not played
    bare.start(set, pattern, 48000.0, kBlock, processor->highQuality.load());
    bare.engine->shared.followHost = processor->engine.shared.followHost.load();

    juce::MemoryBlock otherState;
    {
        // Another set's state, restored part way through.
        auto other = std::make_unique<KorvaneProcessor>();
        other->loadSet(5, 3);
        other->getStateInformation(otherState);
    }

    dsp::Rng random(31);
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    const int blocks = 3 * kNumParams + 50;
    for (int b = 0; b < blocks; ++b)
    {
        const int index = b % kNumParams;
        const ParamInfo& info = params()[static_cast<size_t>(index)];
        const float value = info.min + (info.max - info.min) * random.uniform();
        switch (b / kNumParams)
        {
            case 0: processor->setValue(index, value, false); break;
            case 1: std::thread([&] { processor->setValue(index, value, true); }).join(); break;
            case 2: processor->paramObjects[static_cast<size_t>(index)]->setValueNotifyingHost(random.uniform()); break;
            default:
                if (b == 3 * kNumParams)
                {
                    // A restore brings its own patterns too: both play the processor's bank.
                    processor->setStateInformation(otherState.getData(), static_cast<int>(otherState.getSize()));
                    bare.engine->shared.queuedPattern = processor->engine.shared.queuedPattern.load();
                    bare.engine->shared.currentPattern = processor->engine.shared.currentPattern.load();
                }
                break;
        }
        for (size_t i = 0; i < static_cast<size_t>(kNumParams); ++i)
            bare.snapshot.values[i] = processor->rawValues[i]->load();

        processor->processBlock(buffer, midi);
        {
            const juce::ScopedNoDenormals noDenormals;
            bare.engine->process(bare.left.data(), bare.right.data(), kBlock, bare.midi, bare.snapshot, {},
                                 processor->bank);
        }
        const auto bytes = static_cast<size_t>(kBlock) * sizeof(float);
        ASSERT_EQ(std::memcmp(buffer.getReadPointer(0), bare.left.data(), bytes), 0) << "block " << b;
        ASSERT_EQ(std::memcmp(buffer.getReadPointer(1), bare.right.data(), bytes), 0) << "block " << b;
    }
    EXPECT_GT(buffer.getMagnitude(0, kBlock) + bare.engine->shared.hitCount[0].load(), 0.0f) << "the set played";
}

TEST_F(ProcessorTest, ProcessBlockAllocatesNothingForAudioAndNotes)
{
    prepare(48000.0, 256);
    processor->engine.shared.playRequest = true; // the loaded set's pattern plays
    processor->engine.shared.selectedTrack = kTrackBass;
    juce::AudioBuffer<float> buffer(2, 1000);
    juce::MidiBuffer midi;
    midi.ensureSize(4096);

    test::AllocationCounter counter;
    for (int block = 0; block < 40; ++block)
    {
        midi.clear();
        midi.addEvent(juce::MidiMessage::noteOn(1, 40 + block % 12, (juce::uint8) 100), block * 7 % 1000);
        midi.addEvent(juce::MidiMessage::noteOff(1, 40 + (block + 6) % 12), 500);
        midi.addEvent(kickAt(0), 900);
        midi.addEvent(juce::MidiMessage::noteOff(10, kKickNote), 950);
        processor->processBlock(buffer, midi);
    }
    EXPECT_EQ(counter.count(), 0);
    EXPECT_GT(buffer.getMagnitude(0, 0, 1000), 0.0f);
}
} // namespace
} // namespace kv
