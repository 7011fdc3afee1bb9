#pragma once

#include <array>
#include <cstdint>

// The records through which the scheduler and live input reach the voices.

namespace kv::dsp
{
enum class EventType : int
{
    Trigger = 0,  // start a drum voice
    NoteOn = 1,   // BASS or SIGNAL
    NoteOff = 2,  // BASS or SIGNAL
    ChordOn = 3,  // STAB
    ChordOff = 4  // STAB
};

// One event of the current chunk.
struct ScheduledHit
{
    int offset = 0;      // sample offset in the chunk
    int track = 0;       // 0..7
    EventType type = EventType::Trigger;
    int note = 0;        // MIDI note of a synth note or chord root; 0 for drums and note-offs
    int chordId = 0;     // identity of a STAB chord, else 0
    int noteId = 0;      // identity of a scheduled mono-synth note, else 0
    float velocity = 0;  // 0..1
    float pitch = 0;     // semitones: the raw step pitch (drums use it, synths only report it)
    bool legato = false; // the note continues the sounding one
    bool live = false;   // from MIDI input
    // Song position of a scheduled event (infinity for live ones). Orders events
    // that share a sample, so their order does not depend on where chunks begin.
    double beat = 0.0;
};

// An event due in a later chunk, placed by song position.
struct PendingHit
{
    double beat = 0.0;
    ScheduledHit hit;
};

// What a drum voice's trigger receives.
struct Hit
{
    float velocity = 1.0f;    // 0..1, ratchet repeats already scaled down
    float pitch = 0.0f;       // semitones added to the track's tune
    float lengthScale = 1.0f; // multiplier of the voice's decay time, 1/4..4
};

// Stable insertion sort that never allocates (std::stable_sort may). The
// engine sorts a few dozen records that are mostly in order already.
template <typename T, typename Less>
void insertionSort(T* first, int count, Less less) noexcept
{
    for (int i = 1; i < count; ++i)
    {
        T item = first[i];
        int j = i - 1;
        while (j >= 0 && less(item, first[j]))
        {
            first[j + 1] = first[j];
            --j;
        }
        first[j + 1] = item;
    }
}

// A queue of plain records that never grows: pushing into a full queue drops the
// record, so the audio thread never allocates.
template <typename T, int Capacity>
class EventQueue
{
public:
    static constexpr int capacity = Capacity;

    bool push(const T& item) noexcept
    {
        if (count >= Capacity)
            return false;
        items[static_cast<size_t>(count++)] = item;
        return true;
    }

    void clear() noexcept { count = 0; }
    int size() const noexcept { return count; }
    bool full() const noexcept { return count >= Capacity; }

    T& operator[](int i) noexcept { return items[static_cast<size_t>(i)]; }
    const T& operator[](int i) const noexcept { return items[static_cast<size_t>(i)]; }

    // Removes entries for which keep() is false, keeping the order of the rest.
    template <typename Pred>
    void keepIf(Pred keep) noexcept
    {
        int out = 0;
        for (int i = 0; i < count; ++i)
            if (keep(items[static_cast<size_t>(i)]))
                items[static_cast<size_t>(out++)] = items[static_cast<size_t>(i)];
        count = out;
    }

    template <typename Less>
    void stableSort(Less less) noexcept
    {
        insertionSort(items.data(), count, less);
    }

private:
    std::array<T, Capacity> items {};
    int count = 0;
};
} // namespace kv::dsp
