#include "editor/theme/KorvaneLookAndFeel.h"

#include <EditorFonts.h>

namespace kv
{
namespace
{
// The dark grey of popup menus and tooltips, a shade above the panel's black.
const juce::Colour kMenuBackground { 0xff141414u };
// Text fields sit a little darker than the plates around them.
const juce::Colour kFieldBackground { 0xff0a0a0au };

// Tooltip geometry: text margins, height, and the gap to the pointer on each side.
constexpr int kTipMargin = 12;
constexpr int kTipHeight = 28;
constexpr int kTipStrip = 3;
constexpr int kTipLeftGap = 12;
constexpr int kTipRightGap = 18;
constexpr int kTipAboveGap = 36;
constexpr int kTipBelowGap = 14;

// A scroll-bar thumb stands this far in from both sides of its bar.
constexpr int kThumbInset = 3;
} // namespace

// The faces behind the theme's three typeface names, made from the data
// compiled into the program while any KorvaneLookAndFeel exists. Typefaces are
// reference-counted, so fonts and the framework's cache may keep one longer.
struct EmbeddedFaces
{
    juce::Typeface::Ptr body = juce::Typeface::createSystemTypefaceFor(EditorFonts::InterMedium_otf,
                                                                        EditorFonts::InterMedium_otfSize);
    juce::Typeface::Ptr caps = juce::Typeface::createSystemTypefaceFor(
        EditorFonts::RobotoCondensedBold_ttf, EditorFonts::RobotoCondensedBold_ttfSize);
    juce::Typeface::Ptr number = juce::Typeface::createSystemTypefaceFor(EditorFonts::RobotoBold_ttf,
                                                                          EditorFonts::RobotoBold_ttfSize);
};

KorvaneLookAndFeel::KorvaneLookAndFeel() = default;
KorvaneLookAndFeel::~KorvaneLookAndFeel() = default;

juce::Typeface::Ptr KorvaneLookAndFeel::getTypefaceForFont(const juce::Font& font)
{
    const juce::String& name = font.getTypefaceName();
    if (name == theme::kBodyFace)
        return faces->body;
    if (name == theme::kCapsFace)
        return faces->caps;
    if (name == theme::kNumberFace)
        return faces->number;
    return LookAndFeel_V4::getTypefaceForFont(font);
}

void KorvaneLookAndFeel::drawScrollbar(juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                       bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                       bool isMouseOver, bool isMouseDown)
{
    // Only the thumb: a quiet bar that brightens under the mouse and more while dragged.
    const juce::uint8 alpha = isMouseDown ? 0x73 : isMouseOver ? 0x52 : 0x2e;
    g.setColour(theme::text.withAlpha(alpha));
    if (isScrollbarVertical)
        g.fillRect(juce::Rectangle<int>(x + kThumbInset, thumbStartPosition, width - 2 * kThumbInset, thumbSize)
                       .toFloat());
    else
        g.fillRect(juce::Rectangle<int>(thumbStartPosition, y + kThumbInset, thumbSize, height - 2 * kThumbInset)
                       .toFloat());
}

void KorvaneLookAndFeel::fillTextEditorBackground(juce::Graphics& g, int width, int height,
                                                  juce::TextEditor& editor)
{
    // Through the component, so a colour set on one editor wins.
    g.setColour(editor.findColour(juce::TextEditor::backgroundColourId));
    g.fillRect(0, 0, width, height);
}

void KorvaneLookAndFeel::drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // A field that cannot take typing never looks focused.
    const bool focused = editor.hasKeyboardFocus(true) && ! editor.isReadOnly() && editor.isEnabled();
    g.setColour(editor.findColour(focused ? juce::TextEditor::focusedOutlineColourId
                                          : juce::TextEditor::outlineColourId));
    g.drawRect(juce::Rectangle<int>(0, 0, width, height).toFloat(), focused ? 2.0f : 1.0f);
}

void KorvaneLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    g.fillAll(findColour(juce::PopupMenu::backgroundColourId));
    g.setColour(theme::plateEdge);
    g.drawRect(0, 0, width, height, 1);
}

juce::Font KorvaneLookAndFeel::getPopupMenuFont()
{
    return theme::body(14.0f);
}

juce::Rectangle<int> KorvaneLookAndFeel::getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                                          juce::Rectangle<int> parentArea)
{
    const int fullWidth = static_cast<int>(theme::body(13.0f).getStringWidthFloat(tipText)) + 2 * kTipMargin;
    const int centreX = parentArea.getX() + parentArea.getWidth() / 2;
    const int centreY = parentArea.getY() + parentArea.getHeight() / 2;
    const int x = screenPos.x > centreX ? screenPos.x - fullWidth - kTipLeftGap : screenPos.x + kTipRightGap;
    const int y = screenPos.y > centreY ? screenPos.y - kTipAboveGap : screenPos.y + kTipBelowGap;

    const int w = juce::jmin(fullWidth, parentArea.getWidth());
    const int h = juce::jmin(kTipHeight, parentArea.getHeight());
    // Inside the area; its left and top edges win over the right and bottom ones.
    return { juce::jmax(parentArea.getX(), juce::jmin(x, parentArea.getRight() - w)),
             juce::jmax(parentArea.getY(), juce::jmin(y, parentArea.getBottom() - h)), w, h };
}

void KorvaneLookAndFeel::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour(kMenuBackground);
    g.fillRect(0, 0, width, height);
    g.setColour(theme::red);
    g.fillRect(0, 0, kTipStrip, height);

    g.setColour(theme::text);
    g.setFont(theme::body(13.0f));
    g.drawText(text, juce::Rectangle<int>(kTipMargin, 0, juce::jmax(width - 2 * kTipMargin, 0), juce::jmax(height, 0)),
               juce::Justification::centredLeft, true);
}

namespace theme
{
void applyColours(juce::LookAndFeel& lookAndFeel)
{
    struct Entry
    {
        int id;
        juce::Colour colour;
    };
    const Entry entries[] = {
        { juce::TextEditor::textColourId, text },
        { juce::TextEditor::highlightColourId, red.withAlpha(juce::uint8(0x59)) },
        { juce::TextEditor::highlightedTextColourId, text },
        { juce::CaretComponent::caretColourId, red },
        { juce::TextEditor::backgroundColourId, kFieldBackground },
        { juce::TextEditor::outlineColourId, plateEdge },
        { juce::TextEditor::focusedOutlineColourId, red.withAlpha(juce::uint8(0xcc)) },
        { juce::ScrollBar::thumbColourId, text.withAlpha(juce::uint8(0x40)) },
        { juce::PopupMenu::backgroundColourId, kMenuBackground },
        { juce::PopupMenu::textColourId, text },
        { juce::PopupMenu::headerTextColourId, textDim },
        { juce::PopupMenu::highlightedBackgroundColourId, red.withAlpha(juce::uint8(0xd9)) },
        { juce::PopupMenu::highlightedTextColourId, white },
        { juce::TooltipWindow::backgroundColourId, kMenuBackground },
        { juce::TooltipWindow::textColourId, text },
    };
    for (const Entry& entry : entries)
        lookAndFeel.setColour(entry.id, entry.colour);
}

// The process-wide default look-and-feel; lives from the first scope to the last.
struct TypefaceScope::Default
{
    Default()
    {
        // Menus and other windows that no editor component owns draw with the
        // default look-and-feel, so it carries the theme's colours too.
        applyColours(lookAndFeel);
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
        juce::Typeface::clearTypefaceCache();
    }

    ~Default()
    {
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        juce::Typeface::clearTypefaceCache();
    }

    KorvaneLookAndFeel lookAndFeel;
};

TypefaceScope::TypefaceScope() = default;
TypefaceScope::~TypefaceScope() = default;

KorvaneLookAndFeel& TypefaceScope::lookAndFeel() const noexcept
{
    return shared->lookAndFeel;
}
} // namespace theme
} // namespace kv
