#pragma once

#include "model/SpscRing.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <cstdint>

namespace kv
{
// The meeting of the on-screen keys and the audio thread, without the lock of
// the framework's own merge (MidiKeyboardState::processNextMidiBuffer takes the
// state's critical section on the audio thread and may grow the host's MIDI
// buffer). Keys played on the state reach the audio thread through one
// lock-free ring; notes heard in the host's MIDI go back through another and
// are shown on the keys by a message-thread timer.
class KeyboardInput final : private juce::MidiKeyboardState::Listener, private juce::Timer
{
public:
    static constexpr int kTimerMs = 20;
    static constexpr int kPlayedSlots = 256;
    static constexpr int kHeardSlots = 1024;
    // Keys older than this when a block takes them are stale, as the
    // framework's own merge has it.
    static constexpr uint32_t kStaleMs = 500;

    // Message thread: listens to `state` and starts the timer.
    explicit KeyboardInput(juce::MidiKeyboardState& state);
    // Message thread.
    ~KeyboardInput() override;

    KeyboardInput(const KeyboardInput&) = delete;
    KeyboardInput& operator=(const KeyboardInput&) = delete;

    // Audio thread: a message of the host's MIDI; note-ons, note-offs and
    // all-notes-off are passed on for the keys to show.
    void heardFromHost(const uint8_t* data, int size) noexcept;

    // Audio thread: adds the keys played since the last block into `midi`,
    // spread over the block's `numSamples` by the times they were played.
    void mergeInto(juce::MidiBuffer& midi, int numSamples) noexcept;

    // Message thread: the host's notes so far onto the keys (the timer calls it).
    void showHeardNotes();

private:
    struct KeyEvent
    {
        uint8_t bytes[3] = {};
        uint32_t ms = 0;
    };

    void handleNoteOn(juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff(juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void played(const juce::MidiMessage& message);
    void timerCallback() override { showHeardNotes(); }

    juce::MidiKeyboardState& keys;
    SpscRing<KeyEvent, kPlayedSlots> playedRing; // keys -> audio thread
    SpscRing<KeyEvent, kHeardSlots> heardRing;   // audio thread -> keys
};
} // namespace kv
