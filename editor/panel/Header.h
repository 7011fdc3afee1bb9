#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace kv
{
class KorvaneProcessor;

// The bar along the top of the editor: the product mark, the current set
// between a previous and a next arrow, and small chips that each show a state
// of the processor, the controller link or the surface and change it when
// clicked. It keeps nothing but what it last showed: the content's refresh
// calls refresh(), and a chip repaints only when what it shows changed.
// Message thread only.
class Header final : public juce::Component
{
public:
    // What chips and arrows share: a click is a release inside the bounds
    // (a press does nothing), and the hover flag only changes the painting.
    class Clickable : public juce::Component
    {
    public:
        void mouseEnter(const juce::MouseEvent& e) override;
        void mouseExit(const juce::MouseEvent& e) override;
        void mouseUp(const juce::MouseEvent& e) override;

        std::function<void()> onClick;
        bool hover = false;
    };

    // A status chip: one line of text, or a caption over a second line.
    class Chip final : public Clickable, public juce::SettableTooltipClient
    {
    public:
        // Stores the four values and repaints when any of them differs; true then.
        bool setState(const juce::String& newText, const juce::String& newSubText, bool newLit, bool newDot);

        void paint(juce::Graphics& g) override;

        juce::String text;
        juce::String subText;
        bool lit = false;
        bool dot = false;
    };

    // The previous or next set.
    class Arrow final : public Clickable
    {
    public:
        explicit Arrow(bool right) : pointsRight(right) {}

        void paint(juce::Graphics& g) override;

        bool pointsRight = false;
    };

    static constexpr int kHeight = 52;
    // How long the set chip says that a setting could not be saved.
    static constexpr double kSettingsNoticeMs = 8000.0;

    // Builds the chips and arrows with their clicks (the set, SAVE and KEYS
    // chips' clicks are the content's) and shows the current state once.
    explicit Header(KorvaneProcessor& processor);

    // How many of the process's failed settings saves some header has said.
    // A header made later says those that happened while none was open (the
    // scale an editor saved as it closed, a save finished after its window
    // went), and only those.
    static std::atomic<juce::int64>& settingsFailuresSaid();

    // Reads the processor, the engine, the surface and the controller link
    // and updates the chips (all but KEYS, which the content sets). For a
    // while after a setting could not be saved (a full disk, a folder that
    // cannot be written), the set chip says so instead of naming the set:
    // the option still holds, but only until the program ends.
    void refresh();

    // The background noise: one white alpha (0..6) per pixel row from the
    // top, the same on every machine and every paint.
    static std::vector<juce::uint8> noiseAlphas(int rows);

    void paint(juce::Graphics& g) override;
    void resized() override;

    KorvaneProcessor& processor;
    Chip setChip;
    Chip saveChip;
    Chip keysChip;
    Chip controllerChip;
    Chip takeoverChip;
    Chip clockChip;
    Chip qualityChip;
    Chip cpuChip;
    Arrow prevArrow { false };
    Arrow nextArrow { true };
    juce::Image background;

private:
    // The settings saves that had failed when the header last looked, and
    // until when (message-thread milliseconds) the set chip says so.
    juce::int64 settingsFailuresSeen = 0;
    double settingsNoticeUntilMs = 0.0;

    void paintBackground();
};
} // namespace kv
