// Writes the seed corpus of every fuzz target: the program's own files and
// messages in their proper form, for the fuzzer to mutate from.
//
//   korvane_fuzz_seeds OUTDIR      (OUTDIR/<target>/seed-N, one folder per target)

#include "FuzzSupport.h"
#include "bench/tools/ToolArgs.h"
#include "controller/link/ControllerLink.h"
#include "model/pattern/PatternXml.h"
#include "processor/PluginProcessor.h"
#include "sets/SetLibrary.h"
#include "tests/controller/FakePorts.h"

#include <juce_events/juce_events.h>

#include <vector>

namespace
{
using Seed = std::vector<uint8_t>;

void save(const juce::File& folder, const std::vector<Seed>& seeds)
{
    folder.createDirectory();
    for (size_t i = 0; i < seeds.size(); ++i)
        folder.getChildFile("seed-" + juce::String(static_cast<int>(i))).replaceWithData(seeds[i].data(), seeds[i].size());
}

Seed ofText(const juce::String& text)
{
    const char* utf8 = text.toRawUTF8();
    return Seed(utf8, utf8 + std::strlen(utf8));
}

Seed ofFile(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    const auto* p = static_cast<const uint8_t*>(block.getData());
    return Seed(p, p + block.getSize());
}

Seed ofBlock(const juce::MemoryBlock& block)
{
    const auto* p = static_cast<const uint8_t*>(block.getData());
    return Seed(p, p + block.getSize());
}

// An event of the MIDI targets: a position step, a length, the bytes.
void event(Seed& s, uint8_t step, std::initializer_list<uint8_t> bytes)
{
    s.push_back(step);
    s.push_back(static_cast<uint8_t>(bytes.size() - 1));
    s.insert(s.end(), bytes.begin(), bytes.end());
}

// A message of the controller target: a length, the bytes.
void message(Seed& s, std::initializer_list<uint8_t> bytes)
{
    s.push_back(static_cast<uint8_t>(bytes.size() - 1));
    s.insert(s.end(), bytes.begin(), bytes.end());
}
} // namespace

int main(int argc, char** argv)
{
    kv::bench::ToolArgs args(argc, argv, "korvane_fuzz_seeds OUTDIR",
                             "Writes the seed corpus of every fuzz target, one folder per target: OUTDIR/<target>/seed-N.\n");
    const std::string folder = args.operands(1, 1, "OUTDIR").front();
    args.done();
    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(folder.c_str()));
    kv::fuzz::scratchHome();
    const juce::ScopedJuceInitialiser_GUI juce;
    const kv::SetLibrary& library = kv::SetLibrary::get();

    // Set files: one factory set of every style and the empty set.
    std::vector<Seed> sets;
    for (int style = 0; style < kv::kNumStyles; ++style)
    {
        const juce::File file = kv::fuzz::scratchHome().getChildFile("seed.kvset");
        kv::writeSetFile(library.factorySets[static_cast<size_t>(style * kv::kSetsPerStyle + style)], file);
        sets.push_back(ofFile(file));
    }
    {
        const juce::File file = kv::fuzz::scratchHome().getChildFile("init.kvset");
        kv::writeSetFile(kv::Set::init(), file);
        sets.push_back(ofFile(file));
    }
    save(out.getChildFile("setfile"), sets);

    // Pattern XML: single patterns and a whole "Patterns" element.
    std::vector<Seed> patterns;
    const kv::Set& set = library.factorySets[37];
    juce::XmlElement all("Patterns");
    for (int p = 0; p < 8; ++p)
    {
        auto xml = kv::patternToXml(set.patterns[static_cast<size_t>(p)], p);
        patterns.push_back(ofText(xml->toString()));
        all.addChildElement(xml.release());
    }
    patterns.push_back(ofText(all.toString()));
    save(out.getChildFile("pattern"), patterns);

    // The settings file as the program writes it.
    kv::KorvaneProcessor::saveSetting("highQuality", "0");
    kv::KorvaneProcessor::saveSetting("followHost", "1");
    kv::KorvaneProcessor::saveSetting("midiMode", "1");
    kv::KorvaneProcessor::saveSetting("takeover", "2");
    kv::KorvaneProcessor::saveSetting("editorScale", "1.25");
    kv::KorvaneProcessor::saveSetting("keysVisible", "1");
    save(out.getChildFile("settings"), { ofFile(kv::KorvaneProcessor::settingsFile()) });

    // Plug-in states: a fresh instance, then one playing a factory set with
    // another pattern, track and surface section chosen.
    {
        kv::KorvaneProcessor processor;
        std::vector<Seed> states;
        juce::MemoryBlock block;
        processor.getStateInformation(block);
        states.push_back(ofBlock(block));
        processor.setCurrentProgram(37);
        processor.engine.shared.currentPattern = 5;
        processor.engine.shared.selectedTrack = 6;
        processor.getStateInformation(block);
        states.push_back(ofBlock(block));
        save(out.getChildFile("state"), states);
    }

    // Owner files: a current owner and a stale one.
    {
        double now = 1.7e12;
        kv::ControllerLink link(std::make_unique<kv::test::FakePorts>(std::make_shared<kv::test::PortState>()),
                                [&now] { return now; });
        link.writeOwner("0123456789abcdef00000001", "Korvane");
        const Seed current = ofFile(kv::ControllerLink::ownerFile());
        now = 1.6e12;
        link.writeOwner("fedcba9876543210", "Other Host");
        save(out.getChildFile("owner"), { current, ofFile(kv::ControllerLink::ownerFile()) });
    }

    // MIDI streams: the scene byte, then events. Notes on the selected
    // track's channel and on the drum channel, releases, all notes off,
    // channel mode, a running recording.
    std::vector<Seed> midi;
    {
        Seed s { 0x04 }; // playing
        for (int i = 0; i < 16; ++i)
        {
            event(s, 40, { 0x90, static_cast<uint8_t>(36 + i * 3), 100 });
            event(s, 30, { 0x80, static_cast<uint8_t>(36 + i * 3), 0 });
            event(s, 10, { 0x99, static_cast<uint8_t>(35 + i % 12), 120 });
        }
        event(s, 5, { 0xB0, 123, 0 });
        midi.push_back(s);
    }
    {
        Seed s { 0x07 | (5 << 3) }; // channel mode, recording, playing, BASS selected
        for (int i = 0; i < 12; ++i)
        {
            event(s, 64, { static_cast<uint8_t>(0x90 | (i % 8)), static_cast<uint8_t>(48 + i), 90 });
            event(s, 64, { static_cast<uint8_t>(0x80 | (i % 8)), static_cast<uint8_t>(48 + i), 0 });
        }
        event(s, 1, { 0xB5, 120, 0 });
        event(s, 1, { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7 });
        event(s, 1, { 0xE0, 0x00, 0x40 });
        midi.push_back(s);
    }
    save(out.getChildFile("midi"), midi);

    // Controller input: pots, buttons, the encoder and its switch, a redraw
    // and all pot positions.
    Seed c;
    for (int k = 0; k < 30; ++k)
        message(c, { 0xBE, static_cast<uint8_t>(70 + k), static_cast<uint8_t>(k * 4) });
    for (int b = 2; b <= 24; ++b)
    {
        message(c, { 0xBE, static_cast<uint8_t>(b), 127 });
        message(c, { 0xBE, static_cast<uint8_t>(b), 0 });
    }
    message(c, { 0xBE, 25, 62 });
    message(c, { 0xBE, 26, 127 });
    message(c, { 0xF0, 0x7D, 0x54, 0x54, 0x10, 0xF7 });
    Seed positions { 0xF0, 0x7D, 0x54, 0x54, 0x11 };
    for (int k = 0; k < 30; ++k)
        positions.push_back(static_cast<uint8_t>(k * 4));
    positions.push_back(0xF7);
    c.push_back(static_cast<uint8_t>(positions.size() - 1));
    c.insert(c.end(), positions.begin(), positions.end());
    save(out.getChildFile("controller"), { c });

    kv::fuzz::scratchHome().deleteRecursively();
    return 0;
}
