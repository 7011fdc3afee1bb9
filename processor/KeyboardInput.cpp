#include "processor/KeyboardInput.h"

#include <algorithm>
#include <cmath>

namespace kv
{
namespace
{
// Set while this thread shows host notes on the keys, so the state's
// listener call that follows is not taken for a key being played.
thread_local bool showingHeardNotes = false;
} // namespace

KeyboardInput::KeyboardInput(juce::MidiKeyboardState& state) : keys(state)
{
    keys.addListener(this);
    startTimer(kTimerMs);
}

KeyboardInput::~KeyboardInput()
{
    stopTimer();
    keys.removeListener(this);
}

void KeyboardInput::handleNoteOn(juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    played(juce::MidiMessage::noteOn(channel, note, velocity));
}

void KeyboardInput::handleNoteOff(juce::MidiKeyboardState*, int channel, int note, float)
{
    // The state's own note-off carries no velocity.
    played(juce::MidiMessage::noteOff(channel, note));
}

void KeyboardInput::played(const juce::MidiMessage& message)
{
    // The state calls its listeners under its own lock, so the threads that
    // play keys take turns here: one producer at a time.
    if (showingHeardNotes || message.getRawDataSize() != 3)
        return;
    KeyEvent e;
    std::copy(message.getRawData(), message.getRawData() + 3, e.bytes);
    e.ms = juce::Time::getMillisecondCounter();
    playedRing.push(e);
}

void KeyboardInput::heardFromHost(const uint8_t* data, int size) noexcept
{
    if (data == nullptr || size < 3)
        return;
    const uint8_t status = data[0] & 0xF0;
    const bool allNotesOff = status == 0xB0 && data[1] == 123;
    if (status != 0x90 && status != 0x80 && ! allNotesOff)
        return;
    KeyEvent e;
    std::copy(data, data + 3, e.bytes);
    heardRing.push(e);
}

void KeyboardInput::mergeInto(juce::MidiBuffer& midi, int numSamples) noexcept
{
    // The keys wait for a block that has samples; most blocks find none played.
    if (numSamples < 1 || playedRing.empty())
        return;
    KeyEvent events[kPlayedSlots];
    int count = 0;
    while (count < kPlayedSlots && playedRing.pop(events[count]))
        ++count;
    if (count == 0)
        return;

    // Spread over the block as they were spread in time, the framework's way;
    // the newest sets what counts as stale.
    const uint32_t last = events[count - 1].ms;
    int first = 0;
    while (first < count && last - events[first].ms > kStaleMs)
        ++first;
    const uint32_t start = events[first].ms;
    const double scale = numSamples / static_cast<double>(last - start + 1);
    for (int i = first; i < count; ++i)
    {
        const int at = std::clamp(juce::roundToInt((events[i].ms - start) * scale), 0, numSamples - 1);
        midi.addEvent(events[i].bytes, 3, at);
    }
}

void KeyboardInput::showHeardNotes()
{
    showingHeardNotes = true;
    KeyEvent e;
    while (heardRing.pop(e))
        keys.processNextMidiEvent(juce::MidiMessage(e.bytes, 3));
    showingHeardNotes = false;
}
} // namespace kv
