#pragma once

#include "editor/widgets/PanelButton.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace kv
{
class KorvaneProcessor;

// The on-screen piano keys along the bottom of the editor. Notes played with
// the mouse go into the processor's keyboard state on MIDI channel 1, as an
// external keyboard's would; two buttons shift the keys by an octave.
// Message thread only.
class KeysPanel final : public juce::Component
{
public:
    static constexpr int kFirstKey = 36;      // C2, where the keys start
    static constexpr int kLowestKey = 24;     // C1
    static constexpr int kHighestFirstKey = 60; // C4
    static constexpr int kShownSemitones = 48;  // four octaves and the next C
    static constexpr int kWhiteKeys = 29;       // the white keys of those

    explicit KeysPanel(KorvaneProcessor& processor);
    // Ends the notes the mouse still holds: the keyboard's own destructor
    // leaves them sounding.
    ~KeysPanel() override;

    KeysPanel(const KeysPanel&) = delete;
    KeysPanel& operator=(const KeysPanel&) = delete;

    // An octave down (OCT -) or up (OCT +), between C1 and C4.
    void stepOctaveDown();
    void stepOctaveUp();

    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::MidiKeyboardComponent keyboard;
    PanelButton octaveDown;
    PanelButton octaveUp;
    int lowestKey = kFirstKey;

private:
    // The keyboard shows exactly the keys from `lowestKey`: with its scroll
    // buttons hidden it pins its first key to the start of its range, so the
    // range itself is moved.
    void showLowestKey();
};
} // namespace kv
