#include "window/WindowTest.h"

#include "editor/panel/KeysPanel.h"
#include "processor/ProcessorFixture.h"

namespace kv::test
{
namespace
{
// A mouse button going down or up at `position` of `component`, through its window.
void mouseButton(juce::Component& component, juce::Point<int> position, bool down)
{
    juce::ComponentPeer* peer = component.getPeer();
    ASSERT_NE(peer, nullptr);
    const juce::Point<float> at = peer->getComponent().getLocalPoint(&component, position).toFloat();
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at,
                           down ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                           juce::Time::currentTimeMillis());
    pump(20);
}
} // namespace

// The keyboard maps a point to a key only on a window: pressed with the mouse,
// a key sounds on channel 1 of the processor's keyboard state; when the panel
// goes while the key is held, the note ends with it.
TEST_F(WindowTest, AKeyHeldWithTheMouseSoundsOnChannelOneUntilThePanelGoes)
{
    TempHome home;
    auto processor = std::make_unique<KorvaneProcessor>();
    juce::Component window;
    window.setWantsKeyboardFocus(true);
    auto panel = std::make_unique<KeysPanel>(*processor);
    window.addAndMakeVisible(*panel);
    panel->setBounds(0, 0, 1456, 104);
    ASSERT_TRUE(show(window, { 0, 0, 1456, 104 }));

    // 23 pixels into the keyboard, low on the key: the first white key, C2.
    mouseButton(window, { 110 + 23, 8 + 80 }, true);
    EXPECT_TRUE(processor->keyboardState.isNoteOn(1, 36));
    EXPECT_FALSE(processor->keyboardState.isNoteOnForChannels(0xfffe, 36));

    panel.reset();
    EXPECT_FALSE(processor->keyboardState.isNoteOn(1, 36));
    mouseButton(window, { 133, 88 }, false);

    // Pressed and released, a key plays and stops.
    panel = std::make_unique<KeysPanel>(*processor);
    window.addAndMakeVisible(*panel);
    panel->setBounds(0, 0, 1456, 104);
    mouseButton(window, { 110 + 46 + 23, 8 + 80 }, true);
    EXPECT_TRUE(processor->keyboardState.isNoteOn(1, 38));
    mouseButton(window, { 110 + 46 + 23, 8 + 80 }, false);
    EXPECT_FALSE(processor->keyboardState.isNoteOn(1, 38));
    panel.reset();
    processor.reset();
    pump(20);
}
} // namespace kv::test
