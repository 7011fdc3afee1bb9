// Renders the engine offline to a 24-bit stereo WAV file, for listening:
//
//   korvane_render OUT.wav [seconds] [tempo]
//
// Plays the busy pattern on the engine's own clock at 48 kHz with the
// catalogue's default sound.

#include "bench/BusyPattern.h"
#include "bench/tools/ToolArgs.h"
#include "dsp/Engine.h"
#include "model/Params.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <memory>

// Steps the engine through the requested length with one snapshot and one pattern bank, collecting
// the sound in a single buffer before the output file is touched. Arguments are range-checked
// first, so a bad one exits with code 2 before any rendering. A file that cannot be opened or
// written returns 1.
int main(int argc, char** argv)
{
    kv::bench::ToolArgs args(argc, argv, "korvane_render OUT.wav [seconds] [tempo]",
                             "Renders the engine's busy test pattern with the default sound to a 24-bit stereo\n"
                             "WAV file at 48 kHz, for listening to a change. seconds: 0.1 to 600, default 16;\n"
                             "tempo: 60 to 200 BPM, default the catalogue's.\n");
    const auto operands = args.operands(1, 3, "OUT.wav");
    args.done();
    const auto& tempo = kv::params()[kv::param::grvTempo];
    const double seconds = operands.size() > 1 ? args.toNumber(operands[1], "seconds", 0.1, 600.0) : 16.0;
    const double bpm = operands.size() > 2 ? args.toNumber(operands[2], "tempo", tempo.min, tempo.max) : tempo.def;
    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(operands[0].c_str()));
    constexpr double kRate = 48000.0;
    constexpr int kBlock = 512;

    auto engine = std::make_unique<kv::dsp::Engine>();
    auto bank = std::make_unique<kv::PatternBank>();
    kv::Snapshot snapshot = kv::dsp::SnapshotSanitiser().defaults();
    kv::busy::fillPattern(*bank, snapshot);
    snapshot.values[kv::param::rumAmount] = 0.5f;
    snapshot.values[kv::param::grvTempo] = static_cast<float>(bpm);
    engine->prepare(kRate, kBlock, true);
    engine->shared.followHost.store(false);
    engine->shared.playRequest.store(true);

    // A fraction of a frame is dropped. The longest render, 600 s, is 28,800,000 frames: it fits
    // an int and takes about 230 MB as two float channels.
    const auto total = static_cast<int>(seconds * kRate);
    juce::AudioBuffer<float> audio(2, total);
    const juce::MidiBuffer midi;
    for (int at = 0; at < total; at += kBlock)
    {
        // The last block may be shorter than the size given to prepare(), never longer: 0.1 s is
        // 4800 frames, nine blocks of 512 and one of 192.
        const int n = std::min(kBlock, total - at);
        engine->process(audio.getWritePointer(0, at), audio.getWritePointer(1, at), n, midi, snapshot, {}, *bank);
    }

    // A JUCE file stream opens an existing file at its end, so without this the new WAV would
    // follow the old data.
    out.deleteFile();
    std::unique_ptr<juce::OutputStream> stream = out.createOutputStream();
    if (stream == nullptr)
    {
        std::fprintf(stderr, "cannot write %s\n", out.getFullPathName().toRawUTF8());
        return 1;
    }
    juce::WavAudioFormat wav;
    // `stream` still owns the file here, so when no writer comes back it is closed on return.
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), kRate, 2, 24, {}, 0));
    if (writer == nullptr)
        return 1;
    stream.release(); // the writer owns it now
    if (! writer->writeFromAudioSampleBuffer(audio, 0, total))
        return 1;
    // The peak is linear and read from the float buffer, so it can exceed 1.0, the full scale of
    // the file.
    std::printf("%s: %.1f s, peak %.3f\n", out.getFullPathName().toRawUTF8(), seconds,
                static_cast<double>(audio.getMagnitude(0, total)));
    return 0;
}
