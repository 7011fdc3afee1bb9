// MIDI notes and controllers as a host delivers them, to the engine: live
// notes on every channel into every track, recording into the pattern, note
// releases and all-notes-off, in blocks of any size. The input is a list of
// events (a position step, a length, the bytes, however malformed). The output
// stays finite and within the limiter's ceiling, and the recordings it makes
// stay inside the pattern bank.

#include "FuzzSupport.h"
#include "bench/BusyPattern.h"
#include "dsp/Engine.h"
#include "dsp/blocks/Saturation.h"

#include <memory>
#include <vector>

namespace
{
constexpr int kBlock = 256;

struct Rig
{
    std::unique_ptr<kv::dsp::Engine> engine = std::make_unique<kv::dsp::Engine>();
    std::unique_ptr<kv::PatternBank> bank = std::make_unique<kv::PatternBank>();
    kv::Snapshot snapshot = kv::dsp::SnapshotSanitiser().defaults();
    std::vector<float> left = std::vector<float>(kBlock), right = std::vector<float>(kBlock);

    Rig() { kv::busy::fillPattern(*bank, snapshot); }
};

void render(Rig& rig, const juce::MidiBuffer& midi, int n)
{
    rig.engine->process(rig.left.data(), rig.right.data(), n, midi, rig.snapshot, {}, *rig.bank);
    for (int i = 0; i < n; ++i)
        kv::fuzz::check(std::abs(rig.left[static_cast<size_t>(i)]) <= kv::dsp::kClipCeiling
                            && std::abs(rig.right[static_cast<size_t>(i)]) <= kv::dsp::kClipCeiling,
                        "output finite and within the ceiling");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Rig rig;
    kv::fuzz::Bytes in(data, size);

    // The first byte sets the scene: channel mode, recording, transport,
    // the selected track, quality.
    const uint8_t scene = in.byte();
    rig.engine->prepare(48000.0, kBlock, (scene & 0x80) != 0);
    auto& shared = rig.engine->shared;
    shared.midiMode = scene & 1;
    shared.record = (scene & 2) != 0;
    shared.playRequest = (scene & 4) != 0;
    shared.followHost = false;
    shared.selectedTrack = (scene >> 3) & 7;

    juce::MidiBuffer midi;
    int at = 0;
    int blocks = 0;
    while (! in.empty() && blocks < 64)
    {
        at += in.byte();
        size_t length = 0;
        const uint8_t* bytes = in.take(1 + in.byte() % 48, length);
        while (at >= kBlock)
        {
            render(rig, midi, kBlock);
            midi.clear();
            at -= kBlock;
            ++blocks;
        }
        if (length > 0)
            midi.addEvent(bytes, static_cast<int>(length), at);
    }
    render(rig, midi, std::max(at, 1));

    kv::dsp::Recording r;
    while (rig.engine->popRecording(r))
        kv::fuzz::check(r.pattern >= 0 && r.pattern < kv::kNumPatterns && r.track >= 0 && r.track < kv::kNumTracks
                            && r.step >= 0 && r.step < kv::kMaxSteps,
                        "recording inside the bank");
    shared.panicRequest = true;
    return 0;
}
