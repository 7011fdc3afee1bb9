#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's palette and its three typefaces. Every editor component draws
// with these; the controller's displays do not (they are 1-bit images).
namespace kv::theme
{
// ARGB, alpha first. juce::Colour has no constexpr constructor in the
// framework version we build against, so these are inline constants: one
// definition for the whole program, set before main runs.
inline const juce::Colour bg { 0xff0c0c0cu };
inline const juce::Colour concrete { 0xff1b1b1bu };
inline const juce::Colour plate { 0xff121212u };
inline const juce::Colour plateEdge { 0xff2c2c2cu };
inline const juce::Colour groove { 0xff070707u };
inline const juce::Colour cellOff { 0xff1e1e1eu };
inline const juce::Colour text { 0xffe9e7e2u };
inline const juce::Colour textDim { 0xff8c8a85u };
inline const juce::Colour textFaint { 0xff55534fu };
inline const juce::Colour white { 0xfff4f4f1u };
inline const juce::Colour red { 0xffff2b2bu };
inline const juce::Colour redDeep { 0xffa8000fu };
inline const juce::Colour oled { 0xffeceff2u };
inline const juce::Colour stencil { 0xd0dcd8cfu };
inline const juce::Colour pit { 0xff060607u };

// The typeface names the editor asks for. KorvaneLookAndFeel resolves each to
// a face compiled into the program; text drawn with them only comes out right
// while a theme::TypefaceScope exists (see KorvaneLookAndFeel.h).
inline constexpr const char* kBodyFace = "Helvetica Neue";
inline constexpr const char* kCapsFace = "DIN Condensed";
inline constexpr const char* kNumberFace = "DIN Alternate";

// Running text: labels, set names, menus, tooltips.
inline juce::Font body(float size)
{
    return juce::Font(kBodyFace, "Medium", size);
}

// Captions in capitals: drawn taller than asked and spaced out.
inline juce::Font caps(float size)
{
    return juce::Font(kCapsFace, size * 1.18f, juce::Font::bold).withExtraKerningFactor(0.14f);
}

// Figures: tempo, step numbers, values.
inline juce::Font number(float size)
{
    return juce::Font(kNumberFace, size, juce::Font::bold);
}
} // namespace kv::theme
