#pragma once

#include "editor/FrameClock.h"
#include "editor/HeldKey.h"
#include "editor/panel/Header.h"
#include "editor/theme/KorvaneLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace kv
{
class KorvaneProcessor;

// The processor's editor: the whole panel, laid out once on a 1480 x 920
// canvas and scaled as a unit to the window, with the computer-keyboard
// shortcuts and the frame timer that animates and refreshes it. It remembers
// the window's scale in the setting "editorScale" and claims the hardware
// controller when it is created and when it first shows. It takes the
// keyboard focus whenever its window shows or is activated, so its keys work
// without a click. Message thread only.
class KorvaneEditor final : public juce::AudioProcessorEditor,
                            private juce::Timer,
                            private juce::FocusChangeListener,
                            private juce::KeyListener
{
public:
    using Header = kv::Header;
    class Content;

    explicit KorvaneEditor(KorvaneProcessor& owner);
    ~KorvaneEditor() override;

    // The factory the plug-in installs (processor/EditorFactory.h).
    static juce::AudioProcessorEditor* create(KorvaneProcessor& owner) { return new KorvaneEditor(owner); }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;
    bool keyPressed(const juce::KeyPress& key) override;
    bool keyStateChanged(bool isKeyDown) override;
    void focusLost(FocusChangeType cause) override;
    // The frame tick, every 16 ms, or 32 ms while nothing moves (public so tests
    // can run one).
    void timerCallback() override;

    KorvaneProcessor& processor;
    // The theme's typefaces resolve to the embedded faces while an editor is
    // open (the framework asks only the default look-and-feel for a face):
    // first of the editor's own members, so it outlives everything that draws.
    theme::TypefaceScope typefaces;
    KorvaneLookAndFeel lookAndFeel;
    std::unique_ptr<Content> content;
    juce::TooltipWindow tooltips { this, 700 };
    bool claimedOnShow = false;
    HeldKey fillKeyDown; // F held as FILL
    HeldKey stepKeyDown; // S held as STEP
    TapKeys tapKeys;     // toggle and choice keys held since their press
    FrameClock frameClock;
    int quietTicks = 0; // frame ticks in a row on which nothing moved
    // The window scale as the settings file holds it, and when the window
    // was last resized: the scale is saved once a resize has settled, while
    // the window is there to say a failed save.
    juce::String savedScale;
    double resizedAtMs = 0.0;

    // What the editor asks of the outside world; tests replace them. The
    // high-resolution millisecond counter, and whether a key (by key code)
    // is down now.
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };
    std::function<bool(int)> keyIsDown = [](int keyCode) { return juce::KeyPress::isKeyCurrentlyDown(keyCode); };

private:
    // Whether the key (a physicalKeyOf code) is down, a letter in either case.
    bool keyDown(int physicalKey) const;
    // Keeps the frame timer at its full rate while anything moves, and at the
    // refresh rate once the window has been still for a while.
    void paceFrames(bool moving);
    void releaseHeldKeys();
    // Saves the window's scale when it differs from the saved one.
    void saveScale();
    // The window itself took the focus (it showed, was activated, or a
    // dialog or menu of it closed): the keys go to the panel, or to the set
    // browser while it shows.
    void globalFocusChanged(juce::Component* focused) override;
    void takeKeyboardFocus();
    // Keys that reach the window while the focus is on the window itself,
    // not in the editor: the window's focus event may be taken in together
    // with the first key press, before the focus has moved here.
    bool keyPressed(const juce::KeyPress& key, juce::Component* window) override;
    bool keyStateChanged(bool isKeyDown, juce::Component* window) override;
    bool focusIsOutside() const;
    // Listens to the keys of the window the editor now sits in.
    void followWindow();

    juce::Component::SafePointer<juce::Component> keyWindow; // the window listened to, if any
};
} // namespace kv
