#include "window/WindowTest.h"

#include "processor/ProcessorFixture.h"
#include "support/GoldenImage.h"

namespace kv::test
{
namespace
{
const juce::Colour kFieldBackground { 0xff0a0a0au };

// The outline's width in the picture: how many pixels in from the left edge,
// along the middle row, differ from the field's background.
int outlineWidth(const juce::Image& image)
{
    const int y = image.getHeight() / 2;
    int x = 0;
    while (x < image.getWidth() && image.getPixelAt(x, y) != kFieldBackground)
        ++x;
    return x;
}
} // namespace

// Focus needs a window: a focused, editable field shows a 2-pixel red outline;
// read-only or disabled it keeps the thin one even while it has the focus.
TEST_F(WindowTest, TextEditorOutlineShowsFocusOnlyWhileItCanBeTyped)
{
    juce::TextEditor editor;
    editor.setLookAndFeel(&lookAndFeel);
    editor.setText("Deep Room", false);
    ASSERT_TRUE(show(editor, { 200, 200, 240, 32 }));
    ASSERT_TRUE(editor.hasKeyboardFocus(true));

    const juce::Colour focusedRed = kFieldBackground.overlaidWith(theme::red.withAlpha(juce::uint8(0xcc)));
    juce::Image image = snapshot(editor);
    EXPECT_EQ(outlineWidth(image), 2);
    for (const auto& [x, y] : { std::pair(0, 0), std::pair(1, 1), std::pair(239, 31), std::pair(238, 30) })
    {
        const juce::Colour pixel = image.getPixelAt(x, y);
        EXPECT_NEAR(pixel.getRed(), focusedRed.getRed(), 1) << x << ", " << y;
        EXPECT_NEAR(pixel.getGreen(), focusedRed.getGreen(), 1) << x << ", " << y;
        EXPECT_NEAR(pixel.getBlue(), focusedRed.getBlue(), 1) << x << ", " << y;
    }
    EXPECT_EQ(image.getPixelAt(2, 2), kFieldBackground);

    editor.setReadOnly(true);
    ASSERT_TRUE(editor.hasKeyboardFocus(true));
    image = snapshot(editor);
    EXPECT_EQ(outlineWidth(image), 1);
    EXPECT_EQ(image.getPixelAt(0, 0), theme::plateEdge);
    EXPECT_EQ(image.getPixelAt(1, 1), kFieldBackground);

    // Disabling takes the focus away; the outline is the thin one whatever holds it.
    editor.setReadOnly(false);
    editor.setEnabled(false);
    image = snapshot(editor);
    EXPECT_EQ(outlineWidth(image), 1);
    EXPECT_EQ(image.getPixelAt(0, 0), theme::plateEdge);

    editor.setEnabled(true);
    editor.grabKeyboardFocus();
    ASSERT_TRUE(waitUntil([&] { return editor.hasKeyboardFocus(true); }));
    EXPECT_EQ(outlineWidth(snapshot(editor)), 2);
    editor.setLookAndFeel(nullptr);
}
} // namespace kv::test
