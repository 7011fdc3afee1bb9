#pragma once

#include "editor/panel/Header.h"
#include "editor/theme/KorvaneLookAndFeel.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace kv::test
{
// Editor tests: while the fixture lives the theme's typefaces resolve to the
// embedded faces, and `lookAndFeel` carries the theme's colours, as the
// editor window's own does. Components a test builds are destroyed before it.
class EditorTest : public ::testing::Test
{
protected:
    EditorTest()
    {
        theme::applyColours(lookAndFeel);
        // What earlier tests in this process failed to save is not this test's
        // to say.
        Header::settingsFailuresSaid() = KorvaneProcessor::settingsSaveFailures().load();
    }

    theme::TypefaceScope typefaces;
    KorvaneLookAndFeel lookAndFeel;
};
} // namespace kv::test
