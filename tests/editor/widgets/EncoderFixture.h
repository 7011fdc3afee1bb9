#pragma once

#include "editor/WidgetFixture.h"
#include "editor/widgets/EncoderView.h"

#include <memory>

namespace kv::test
{
// An on-screen encoder of 70 x 70 pixels on a real processor, gone before
// the processor.
class EncoderTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        encoder = std::make_unique<EncoderView>(*processor);
        encoder->setBounds(0, 0, 70, 70);
    }
    void TearDown() override
    {
        encoder.reset();
        WidgetTest::TearDown();
    }

    std::unique_ptr<EncoderView> encoder;
};
} // namespace kv::test
