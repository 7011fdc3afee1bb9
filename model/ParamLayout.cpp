#include "model/ParamLayout.h"

#include "model/Params.h"
#include "model/ValueText.h"

#include <cmath>
#include <atomic>
#include <functional>

namespace kv
{
namespace
{
// A continuous host parameter that keeps the normalised value it is given.
// The framework's float parameter keeps the plain value instead and derives
// the normalised one from it, and on a logarithmic range that round trip
// moves about one value in six by a rounding step: a host that sets (or a
// restore that re-sends) a value would then read back another one.
class ContinuousParameter final : public juce::RangedAudioParameter
{
public:
    using Text = std::function<juce::String(float, int)>;

    ContinuousParameter(const juce::ParameterID& id, const juce::String& name, juce::NormalisableRange<float> r,
                        float defaultPlain, Text textOfPlain)
        : juce::RangedAudioParameter(id, name),
          range(std::move(r)),
          defaultNormalised(range.convertTo0to1(defaultPlain)),
          normalised(defaultNormalised),
          text(std::move(textOfPlain))
    {
    }

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }
    float getValue() const override { return normalised.load(); }
    void setValue(float newValue) override { normalised = juce::jlimit(0.0f, 1.0f, newValue); }
    float getDefaultValue() const override { return defaultNormalised; }
    juce::String getText(float value, int length) const override { return text(convertFrom0to1(value), length); }
    float getValueForText(const juce::String& t) const override { return convertTo0to1(t.getFloatValue()); }

private:
    const juce::NormalisableRange<float> range;
    const float defaultNormalised;
    std::atomic<float> normalised;
    const Text text;
};
} // namespace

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
                layout.add(std::make_unique<ContinuousParameter>(pid, info.name, hostRange(info), info.def, text));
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
