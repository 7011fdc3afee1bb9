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
    restore(processor, data, size);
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
    return 0;
}
