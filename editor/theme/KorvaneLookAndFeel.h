#pragma once

#include "editor/theme/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kv
{
struct EmbeddedFaces;

// Draws the framework's own widgets that the editor uses (text editors, scroll
// bars, popup menus, tooltips) in the theme's palette, and resolves the
// theme's typeface names to the faces compiled into the program.
// Message thread only. Never give one static storage: the base class's
// constructor needs the framework's colours to exist already.
class KorvaneLookAndFeel : public juce::LookAndFeel_V4
{
public:
    KorvaneLookAndFeel();
    ~KorvaneLookAndFeel() override;

    // The typeface for a font: the theme's three names map to their embedded
    // faces, anything else to the framework's choice.
    // The framework asks only the default look-and-feel (see TypefaceScope).
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;

    void drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                       bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                       bool isMouseDown) override;

    void fillTextEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    void drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;

    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    juce::Font getPopupMenuFont() override;

    // Beside the pointer, away from the nearer edges of `parentArea`, and kept inside it.
    juce::Rectangle<int> getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                          juce::Rectangle<int> parentArea) override;
    void drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height) override;

private:
    // The embedded faces, shared by every instance and released with the last
    // one (static storage would outlive the framework's leak checks).
    juce::SharedResourcePointer<EmbeddedFaces> faces;
};

namespace theme
{
// Sets the framework colour ids the editor's widgets read (text editors,
// caret, scroll bars, popup menus, tooltips) to the theme's values.
void applyColours(juce::LookAndFeel& lookAndFeel);

// While any scope lives, one process-wide KorvaneLookAndFeel (with the
// theme's colours) is the framework's default look-and-feel.
//
// The framework resolves every font through the default look-and-feel, never
// through a component's own, and caches the face it got per name and style.
// So text in the theme's fonts measures and draws in the embedded faces only
// while a scope exists: every editor holds one, and so does every test that
// measures or draws text. The first scope makes the look-and-feel the default
// and empties the typeface cache (a font used earlier would keep a fallback
// face); the last one restores the framework's default and empties it again.
// Message thread only.
class TypefaceScope
{
public:
    TypefaceScope();
    ~TypefaceScope();
    TypefaceScope(const TypefaceScope&) = delete;
    TypefaceScope& operator=(const TypefaceScope&) = delete;

    // The shared default look-and-feel.
    KorvaneLookAndFeel& lookAndFeel() const noexcept;

private:
    struct Default;
    juce::SharedResourcePointer<Default> shared;
};
} // namespace theme
} // namespace kv
