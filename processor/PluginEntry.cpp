#include "processor/PluginProcessor.h"

// The factory through which the standalone wrapper and plug-in hosts create
// the processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new kv::KorvaneProcessor();
}
