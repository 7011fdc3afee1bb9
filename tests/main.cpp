#include "support/TestCommandLine.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Tests run without a display or devices. A message manager exists for the
// whole run, so tests can post jobs and pump the loop.
int main(int argc, char** argv)
{
    if (const auto refused = kv::test::parseTestArguments(argc, argv))
        return *refused;
    juce::ScopedJuceInitialiser_GUI juce;
    return kv::test::runSelectedTests();
}
