#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kv
{
// The host parameters, one per catalogue entry in index order, so that the
// host's parameter index equals the catalogue index.
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

// The host parameter of catalogue entry `index` (0 .. kNumParams - 1), as the layout holds it.
std::unique_ptr<juce::RangedAudioParameter> createParameter(int index);

// The host range of a Float entry: linear, or exponential for logarithmic entries.
juce::NormalisableRange<float> hostRange(const struct ParamInfo& info);
} // namespace kv
