#pragma once

#include "editor/MouseEvents.h"
#include "editor/theme/KorvaneLookAndFeel.h"
#include "processor/ProcessorFixture.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kv::test
{
// The on-screen controls on a real processor: while the fixture lives the
// theme's typefaces resolve to the embedded faces, and `lookAndFeel` carries
// the theme's colours, as in the editor window. Widgets a test builds are
// destroyed before the processor.
class WidgetTest : public ProcessorTest
{
protected:
    WidgetTest() { theme::applyColours(lookAndFeel); }

    Surface& surface() { return *processor->surface; }

    theme::TypefaceScope typefaces;
    KorvaneLookAndFeel lookAndFeel;
};
} // namespace kv::test
