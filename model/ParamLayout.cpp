#include "model/ParamLayout.h"

#include "model/Params.h"
#include "model/ValueText.h"

#include <cmath>

namespace kv
{
juce::NormalisableRange<float> hostRange(const ParamInfo& info)
{
    if (! info.logScale)
        return { info.min, info.max };

    // value = min (max/min)^x, in single precision both ways.
    return { info.min, info.max,
             [](float start, float end, float x) { return start * std::pow(end / start, x); },
             [](float start, float end, float value)
             { return std::log(std::max(value, start) / start) / std::log(end / start); },
             nullptr };
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    const auto& list = params();

    for (int index = 0; index < static_cast<int>(list.size()); ++index)
    {
        const ParamInfo& info = list[static_cast<size_t>(index)];
        const juce::ParameterID pid { info.id, 0 };

        // Texts are looked up by index at call time, so the lambdas hold no copy of the entry.
        auto text = [index](float value, int) { return formatValue(params()[static_cast<size_t>(index)], value, false); };

        switch (info.kind)
        {
            case Kind::Float:
                layout.add(std::make_unique<juce::AudioParameterFloat>(
                    pid, info.name, hostRange(info), info.def,
                    juce::AudioParameterFloatAttributes().withStringFromValueFunction(text)));
                break;
            case Kind::Choice:
                layout.add(std::make_unique<juce::AudioParameterChoice>(pid, info.name, info.choices,
                                                                        static_cast<int>(info.def)));
                break;
            case Kind::Bool:
                layout.add(std::make_unique<juce::AudioParameterBool>(pid, info.name, info.def > 0.5f));
                break;
            case Kind::Int:
                layout.add(std::make_unique<juce::AudioParameterInt>(
                    pid, info.name, static_cast<int>(info.min), static_cast<int>(info.max), static_cast<int>(info.def),
                    juce::AudioParameterIntAttributes().withStringFromValueFunction(
                        [index](int value, int)
                        { return formatValue(params()[static_cast<size_t>(index)], static_cast<float>(value), false); })));
                break;
        }
    }
    return layout;
}
} // namespace kv
