// The audio callback over every factory set with everything a live set throws
// at it: notes on every channel, the controller's messages arriving through the
// host (control changes and SysEx longer than a small MIDI message), the
// on-screen keys, recording, parameter moves and pattern changes between
// blocks, block sizes up to past the prepared one. Not one allocation may
// happen inside processBlock. In the real-time sanitizer build the same test
// runs with processBlock marked non-blocking, where any allocation, lock or
// blocking call aborts the test with a report.

#include "ProcessorFixture.h"
#include "bench/FactorySetPlayer.h"
#include "dsp/blocks/Rng.h"
#include "sets/SetLibrary.h"
#include "support/AllocationCounter.h"

#include <cmath>

namespace kv
{
namespace
{
using test::ProcessorTest;

constexpr int kPrepared = 256;
// Block sizes a host may use, one past the prepared size (the callback cuts it).
constexpr int kBlockSizes[] = { 256, 64, 1, 200, 300, 128, 17, 256 };

// The host MIDI of block b: notes, releases, all-notes-off and the
// controller's own messages, at positions spread over the block.
void fillMidi(juce::MidiBuffer& midi, int b, int n)
{
    static const juce::uint8 redraw[] = { 0xF0, 0x7D, 0x54, 0x54, 0x10, 0xF7 };
    static juce::uint8 positions[40];
    positions[0] = 0xF0;
    positions[1] = 0x7D;
    positions[2] = 0x54;
    positions[3] = 0x54;
    positions[4] = 0x11;
    for (int k = 5; k < 39; ++k)
        positions[k] = static_cast<juce::uint8>((k * 7 + b) & 0x7F);
    positions[39] = 0xF7;

    auto at = [n](int k) { return (k * 37) % std::max(n, 1); };
    midi.clear();
    midi.addEvent(juce::MidiMessage::noteOn(1 + b % 8, 36 + (b * 5) % 48, static_cast<juce::uint8>(1 + b % 127)), at(1));
    midi.addEvent(juce::MidiMessage::noteOff(1 + (b + 3) % 8, 36 + ((b + 3) * 5) % 48), at(2));
    midi.addEvent(juce::MidiMessage::noteOn(10, 35 + b % 20, static_cast<juce::uint8>(100)), at(3));
    midi.addEvent(juce::MidiMessage::controllerEvent(15, 70 + b % 30, (b * 11) & 0x7F), at(4)); // pot
    midi.addEvent(juce::MidiMessage::controllerEvent(15, 2 + b % 23, b % 2 == 0 ? 127 : 0), at(5)); // button
    midi.addEvent(juce::MidiMessage::controllerEvent(15, 25, 63 + b % 3), at(6));                  // encoder
    if (b % 5 == 0)
        midi.addEvent(positions, static_cast<int>(sizeof positions), at(7));
    if (b % 7 == 0)
        midi.addEvent(redraw, static_cast<int>(sizeof redraw), at(8));
    if (b % 50 == 49)
        midi.addEvent(juce::MidiMessage::controllerEvent(1 + b % 16, 123, 0), at(9));
}

// Loads one factory set through the processor's public paths, as a host and
// the controller would reach it.
void load(KorvaneProcessor& p, const Set& set)
{
    for (int i = 0; i < kNumParams; ++i)
        p.setValue(i, set.values[static_cast<size_t>(i)], false);
    for (int pattern = 0; pattern < kNumPatterns; ++pattern)
        p.bank.setPattern(pattern, set.patterns[static_cast<size_t>(pattern)]);
    p.engine.shared.currentPattern = bench::densestPattern(set);
    p.engine.shared.playRequest = true;
}

class RealtimeSafety : public ProcessorTest, public testing::WithParamInterface<int>
{
};

TEST_P(RealtimeSafety, ProcessBlockNeverAllocatesOverEveryFactorySetOfTheStyle)
{
    const int style = GetParam();
    prepare(48000.0, kPrepared);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize(8192);
    const SetLibrary& lib = SetLibrary::get();
    dsp::Rng random(977u + static_cast<uint32_t>(style));

    test::FakePlayHead hostPlayHead;
    for (int k = 0; k < kSetsPerStyle; ++k)
    {
        const Set& set = lib.factorySets[static_cast<size_t>(style * kSetsPerStyle + k)];
        load(*processor, set);
        // Every other set plays under a host's running transport, the rest on
        // the own one.
        const double hostBpm = 100.0 + 5.0 * k;
        double hostPpq = 0.0;
        processor->setPlayHead(k % 2 == 1 ? &hostPlayHead : nullptr);
        int64_t allocations = 0;
        // A little over half a second of the set.
        for (int b = 0; b < 120; ++b)
        {
            const int n = kBlockSizes[b % std::size(kBlockSizes)];
            fillMidi(midi, b, n);
            if (b % 9 == 4)
                processor->keyboardState.noteOn(1, 48 + b % 24, 0.8f); // the on-screen keys
            if (b % 9 == 8)
                processor->keyboardState.allNotesOff(1);
            if (b % 40 == 20)
                processor->engine.shared.record = ! processor->engine.shared.record.load();
            if (b % 30 == 29)
                processor->engine.shared.queuedPattern = static_cast<int>(random.next() % kNumPatterns);
            // Automation between blocks: any parameter anywhere in its range.
            const int index = static_cast<int>(random.next() % kNumParams);
            const ParamInfo& info = params()[static_cast<size_t>(index)];
            processor->setValue(index, info.min + (info.max - info.min) * random.uniform(), false);

            hostPlayHead.set(hostBpm, hostPpq, true);
            hostPpq += n * hostBpm / (60.0 * 48000.0);
            juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), 2, n);
            {
                test::AllocationCounter counter;
                processor->processBlock(block, midi);
                allocations += counter.count();
            }
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE(std::isfinite(block.getSample(ch, i))) << set.name << " block " << b;
        }
        EXPECT_EQ(allocations, 0) << set.name;
        processor->engine.shared.playRequest = false;
        processor->engine.shared.record = false;
        processor->engine.shared.panicRequest = true;
        // The message thread takes its share (recordings, the keys' display,
        // queued controller edits) between sets, as it would while playing.
        test::pump(5);
    }
    processor->setPlayHead(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Styles, RealtimeSafety, testing::Range(0, kNumStyles),
                         [](const testing::TestParamInfo<int>& info)
                         { return juce::String(kCategoryNames[info.param]).removeCharacters(" ").toStdString(); });
} // namespace
} // namespace kv
