#pragma once

#include "editor/WidgetFixture.h"
#include "editor/panel/EditorContent.h"
#include "model/Params.h"

#include <memory>

namespace kv::test
{
// The editor's whole panel on a real processor in a temporary home, with the
// theme's typefaces and look-and-feel as the editor window gives them. Tests
// that write a settings file first clear `buildInSetUp` and call build() and
// makeContent() themselves.
class ContentTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        if (buildInSetUp)
            makeContent();
    }

    void TearDown() override
    {
        content.reset();
        WidgetTest::TearDown();
    }

    // Every pattern empty and 16 steps long, on pattern 0, nothing muted or
    // soloed, then the panel.
    void makeContent()
    {
        processor->bank.clearAll();
        for (int t = 0; t < kNumTracks; ++t)
        {
            processor->setValue(param::track(t, param::mute), 0.0f, false);
            processor->setValue(param::track(t, param::solo), 0.0f, false);
        }
        processor->engine.shared.currentPattern = 0;
        processor->surface->selectSection(0);
        content = std::make_unique<KorvaneEditor::Content>(*processor);
        content->setLookAndFeel(&lookAndFeel);
    }

    std::unique_ptr<KorvaneEditor::Content> content;
};
} // namespace kv::test
