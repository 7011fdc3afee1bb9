#pragma once

// The editor in a window of its own on the display, over a processor of its
// own in a temporary home: the fixture of the window tests that drive the
// whole editor.
#include "window/WindowTest.h"

#include "editor/KorvaneEditor.h"
#include "processor/ProcessorFixture.h"

#include <memory>

namespace kv::test
{
class EditorOnScreen : public WindowTest
{
protected:
    void TearDown() override
    {
        editor.reset();
        processor.reset();
        pump(20);
    }

    // The window as the standalone shows it on a 1440 x 900 screen.
    const juce::Rectangle<int> kWindow { 72, 57, 1303, 810 };

    TempHome home;
    std::unique_ptr<KorvaneProcessor> processor = std::make_unique<KorvaneProcessor>();
    std::unique_ptr<KorvaneEditor> editor = std::make_unique<KorvaneEditor>(*processor);
};
} // namespace kv::test
