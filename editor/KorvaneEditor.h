#pragma once

#include "editor/Header.h"
#include "editor/KorvaneLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace kv
{
class KorvaneProcessor;

// The processor's editor: the whole panel, laid out once on a 1480 x 920
// canvas and scaled as a unit to the window, with the computer-keyboard
// shortcuts and the frame timer that animates and refreshes it.
// Message thread only.
class KorvaneEditor final : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    using Header = kv::Header;
    class Content;

    explicit KorvaneEditor(KorvaneProcessor& owner);
    ~KorvaneEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;
    bool keyPressed(const juce::KeyPress& key) override;
    bool keyStateChanged(bool isKeyDown) override;
    void focusLost(FocusChangeType cause) override;

    KorvaneProcessor& processor;
    KorvaneLookAndFeel lookAndFeel;
    std::unique_ptr<Content> content;
    juce::TooltipWindow tooltips { this, 700 };
    bool claimedOnShow = false;
    bool fillKeyDown = false;
    bool stepKeyDown = false;
    double lastTickMs = 0.0;
    float sinceRefresh = 0.0f;

private:
    void timerCallback() override;
};
} // namespace kv
