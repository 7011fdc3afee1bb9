/*
 * Places a piano keyboard beside two octave buttons and moves its range when they are clicked.
 * Both buttons change lowestKey and then call showLowestKey(), which passes it to the keyboard.
 * resized() splits the width between buttons and keys and applies the range again after the new
 * bounds.
 */
#include "editor/panel/KeysPanel.h"

#include "editor/theme/Theme.h"
#include "processor/PluginProcessor.h"

#include <algorithm>

namespace kv
{
namespace
{
const juce::Colour kPanel { 0xff111111u };

struct KeyColour
{
    int id;
    juce::Colour colour;
};

const KeyColour kKeyColours[] = {
    { juce::MidiKeyboardComponent::whiteNoteColourId, juce::Colour(0xffd8d6d0u) },
    { juce::MidiKeyboardComponent::blackNoteColourId, juce::Colour(0xff080808u) },
    { juce::MidiKeyboardComponent::keySeparatorLineColourId, juce::Colour(0xff6a6862u) },
    { juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, theme::red.withAlpha(static_cast<juce::uint8>(0x24)) },
    { juce::MidiKeyboardComponent::keyDownOverlayColourId, theme::red.withAlpha(static_cast<juce::uint8>(0xd9)) },
    { juce::MidiKeyboardComponent::shadowColourId, juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x73)) },
    { juce::MidiKeyboardComponent::textLabelColourId, juce::Colour(0xff5f5d58u) },
};

constexpr float kVelocity = 0.85f;
constexpr int kMidiChannel = 1;
constexpr int kMiddleCOctave = 4;
constexpr int kOctave = 12;
} // namespace

KeysPanel::KeysPanel(KorvaneProcessor& processor)
    : keyboard(processor.keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard),
      octaveDown(processor, "OCT -", 0, {}),
      octaveUp(processor, "OCT +", 0, {})
{
    keyboard.setScrollButtonsVisible(false);
    // With the second argument true, JUCE scales the velocity by where on the key the mouse
    // strikes, so 0.85 is the upper limit.
    keyboard.setVelocity(kVelocity, true);
    keyboard.setMidiChannel(kMidiChannel);
    keyboard.setOctaveForMiddleC(kMiddleCOctave);
    // Typed keys belong to the editor's shortcuts.
    keyboard.setWantsKeyboardFocus(false);
    for (const KeyColour& c : kKeyColours)
        keyboard.setColour(c.id, c.colour);
    showLowestKey();

    octaveDown.onClick = [this] { stepOctaveDown(); };
    octaveUp.onClick = [this] { stepOctaveUp(); };
    addAndMakeVisible(keyboard);
    addAndMakeVisible(octaveDown);
    addAndMakeVisible(octaveUp);
}

KeysPanel::~KeysPanel()
{
    // Releases only the notes this keyboard started.
    keyboard.focusLost(juce::Component::focusChangedDirectly);
}

void KeysPanel::stepOctaveDown()
{
    // Steps 60, 48, 36, 24 and then stays. A first key of 36 or less goes straight to 24; from 37
    // up it drops by 12, so the result stays at 24 or above.
    lowestKey = std::min(lowestKey < kFirstKey + 1 ? kLowestKey : lowestKey - kOctave, kHighestFirstKey);
    showLowestKey();
    repaint();
}

void KeysPanel::stepOctaveUp()
{
    // Limits the key to 12..48 before adding 12, so the result lies within 24..60: 24, 36, 48, 60
    // and then no further.
    lowestKey = std::min(std::max(lowestKey, kOctave), kHighestFirstKey - kOctave) + kOctave;
    showLowestKey();
    repaint();
}

void KeysPanel::showLowestKey()
{
    // Both ends are included: 24 shows keys 24 to 72. The highest start, 60, ends at 108, inside
    // MIDI's 127.
    keyboard.setAvailableRange(lowestKey, lowestKey + kShownSemitones);
    keyboard.setLowestVisibleKey(lowestKey);
}

void KeysPanel::resized()
{
    const int a = std::max(getWidth() - 24, 0);
    const int buttonWidth = std::min(a, 86);
    const int b = std::max(getHeight() - 16, 0);
    // At a height of 116, b is 100: the buttons span 11 to 55 and 61 to 105, 6 units apart.
    const int half = b / 2;
    octaveDown.setBounds(12, 11, buttonWidth, std::max(half - 6, 0));
    octaveUp.setBounds(12, half + 11, buttonWidth, std::max(b - half - 6, 0));

    // The gap gives way before the key width can go negative. At a width of 116, a is 92 and the
    // buttons take 86, so the gap shrinks to 6 and the keys get 0.
    const int gap = a - buttonWidth - 12 < 0 ? a - buttonWidth : 12;
    const int keysWidth = a - buttonWidth - gap;
    // A width of 0 is refused by the keyboard: a panel too narrow for keys keeps the last width.
    const float keyWidth = static_cast<float>(keysWidth) / kWhiteKeys;
    if (keysWidth > 0 && keyWidth != keyboard.getKeyWidth())
        keyboard.setKeyWidth(keyWidth);
    keyboard.setBounds(buttonWidth + gap + 12, 8, keysWidth, b);
    // The keyboard can shift its first visible key when its size changes, so it is set again after
    // the bounds.
    showLowestKey();
}

void KeysPanel::paint(juce::Graphics& g)
{
    g.fillAll(kPanel);
    g.setColour(theme::plateEdge);
    g.drawRect(getLocalBounds(), 1);
    g.setColour(theme::red);
    // Drawn last to cover the outline's top edge.
    g.fillRect(0, 0, getWidth(), 2);
}
} // namespace kv
