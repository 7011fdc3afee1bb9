// The plug-in state block as a host hands it back from a project: any bytes at
// all. Whatever it holds, every parameter comes out valid and every pattern
// playable, and the state saved after it restores to the same instance.

#include "FuzzSupport.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{
juce::MemoryBlock saved(kv::KorvaneProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

void restore(kv::KorvaneProcessor& processor, const void* data, size_t size)
{
    processor.setStateInformation(data, static_cast<int>(size));
}

// The parameter values after a restore, checked valid along with the patterns
// and the current pattern and track.
std::vector<float> checkRestored(kv::KorvaneProcessor& processor)
{
    std::vector<float> values;
    for (const auto& info : kv::params())
    {
        const auto* value = processor.apvts.getRawParameterValue(info.id);
        kv::fuzz::check(value != nullptr, "every parameter in the tree");
        kv::fuzz::checkValue(info, value->load());
        values.push_back(value->load());
    }
    for (int p = 0; p < kv::kNumPatterns; ++p)
        kv::fuzz::checkLayout(processor.bank.copyPattern(p));
    const int pattern = processor.engine.shared.currentPattern.load();
    const int track = processor.engine.shared.selectedTrack.load();
    kv::fuzz::check(pattern >= 0 && pattern < kv::kNumPatterns && track >= 0 && track < kv::kNumTracks,
                    "current pattern and track");
    return values;
}

std::unique_ptr<juce::XmlElement> xmlOf(const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
}

struct Rig
{
    std::unique_ptr<kv::KorvaneProcessor> processor = std::make_unique<kv::KorvaneProcessor>();
    juce::MemoryBlock fresh = saved(*processor);
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kv::fuzz::startMessageManager();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Rig rig;
    auto& processor = *rig.processor;

    // Every input starts from the same state, so a finding replays alone.
    restore(processor, rig.fresh.getData(), rig.fresh.getSize());
    const int64_t counter = processor.setCounter.load();
    restore(processor, data, size);
    // A block the restore refuses changes nothing at all, not only the set.
    if (processor.setCounter.load() == counter)
        kv::fuzz::check(saved(processor) == rig.fresh, "a refused block changes nothing");
    const auto values = checkRestored(processor);

    // What is saved of it restores to the same instance: the same values (up
    // to the rounding step of the host's normalised form), and the same set,
    // position and patterns to the byte.
    const juce::MemoryBlock first = saved(processor);
    restore(processor, first.getData(), first.getSize());
    const auto again = checkRestored(processor);
    const auto& catalogue = kv::params();
    for (size_t i = 0; i < catalogue.size(); ++i)
        kv::fuzz::check(std::abs(again[i] - values[i]) <= 1e-6f * (catalogue[i].max - catalogue[i].min),
                        "a saved value restores");
    const auto before = xmlOf(first);
    const auto after = xmlOf(saved(processor));
    kv::fuzz::check(before != nullptr && after != nullptr, "a saved state parses");
    kv::fuzz::check(before->getNumAttributes() == after->getNumAttributes(), "the same attributes");
    for (int a = 0; a < before->getNumAttributes(); ++a)
        kv::fuzz::check(before->getAttributeName(a) == after->getAttributeName(a)
                            && before->getAttributeValue(a) == after->getAttributeValue(a),
                        "a saved attribute restores");
    const auto* patternsBefore = before->getChildByName("Patterns");
    const auto* patternsAfter = after->getChildByName("Patterns");
    kv::fuzz::check(patternsBefore != nullptr && patternsAfter != nullptr
                        && patternsBefore->isEquivalentTo(patternsAfter, false),
                    "saved patterns restore");

    // A saved block cut short anywhere before its end is no complete
    // document any more and changes nothing, whether its stated length still
    // runs past the end or was rewritten to what is left.
    const juce::MemoryBlock whole = saved(processor);
    const size_t textEnd = whole.getSize() - 2; // before the root's final '>' and the zero byte
    const size_t cut = 9 + (size * 7919 + (size > 0 ? data[size / 2] : 0)) % (textEnd - 9);
    juce::MemoryBlock shorter(whole.getData(), cut);
    for (bool rewritten : { false, true })
    {
        if (rewritten)
        {
            const auto kept = static_cast<juce::uint32>(cut - 8);
            auto* header = static_cast<juce::uint8*>(shorter.getData());
            for (int b = 0; b < 4; ++b)
                header[4 + b] = static_cast<juce::uint8>(kept >> (8 * b));
        }
        const int64_t counterBefore = processor.setCounter.load();
        restore(processor, shorter.getData(), shorter.getSize());
        kv::fuzz::check(processor.setCounter.load() == counterBefore && saved(processor) == whole,
                        "a cut block changes nothing");
    }
    return 0;
}
