#include "model/ParamLayout.h"

#include "model/Params.h"
#include "model/ValueText.h"

#include <algorithm>
#include <cmath>

namespace kv
{
juce::NormalisableRange<float> hostRange(const ParamInfo& info)
{
    // Both ways are computed in double and rounded once. A plain value taken
    // to its normalised form and back, or a normalised value to plain and
    // back, then comes out as the same float: in single precision a value
    // moved by a rounding step often enough (on a logarithmic range about one
    // time in six) that a restored state neither read back nor sounded as it
    // was saved.
    if (! info.logScale)
        return { info.min, info.max,
                 [](float start, float end, float x)
                 { return static_cast<float>(start + (static_cast<double>(end) - start) * x); },
                 [](float start, float end, float value)
                 { return static_cast<float>((static_cast<double>(value) - start) / (static_cast<double>(end) - start)); },
                 nullptr };

    // value = min (max/min)^x
    return { info.min, info.max,
             [](float start, float end, float x)
             { return static_cast<float>(start * std::pow(static_cast<double>(end) / start, static_cast<double>(x))); },
             [](float start, float end, float value)
             {
                 return static_cast<float>(std::log(std::max(static_cast<double>(value), static_cast<double>(start)) / start)
                                           / std::log(static_cast<double>(end) / start));
             },
             nullptr };
}

std::unique_ptr<juce::RangedAudioParameter> createParameter(int index)
{
    const ParamInfo& info = params()[static_cast<size_t>(index)];
    const juce::ParameterID pid { info.id, 0 };

    // Texts are looked up by index at call time, so the lambdas hold no copy of the entry.
    auto text = [index](float value, int) { return formatValue(params()[static_cast<size_t>(index)], value, false); };

    switch (info.kind)
    {
        case Kind::Choice:
            return std::make_unique<juce::AudioParameterChoice>(pid, info.name, info.choices, static_cast<int>(info.def));
        case Kind::Bool:
            return std::make_unique<juce::AudioParameterBool>(pid, info.name, info.def > 0.5f);
        case Kind::Int:
            return std::make_unique<juce::AudioParameterInt>(
                pid, info.name, static_cast<int>(info.min), static_cast<int>(info.max), static_cast<int>(info.def),
                juce::AudioParameterIntAttributes().withStringFromValueFunction(
                    [index](int value, int)
                    { return formatValue(params()[static_cast<size_t>(index)], static_cast<float>(value), false); }));
        case Kind::Float:
            break;
    }
    return std::make_unique<juce::AudioParameterFloat>(
        pid, info.name, hostRange(info), info.def, juce::AudioParameterFloatAttributes().withStringFromValueFunction(text));
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (int index = 0; index < kNumParams; ++index)
        layout.add(createParameter(index));
    return layout;
}
} // namespace kv
