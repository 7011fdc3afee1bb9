#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// The bytes exchanged with the Tamberk Controller. The device reports pots,
// encoder and buttons as control changes on MIDI channel 15 and asks for a
// redraw or reports every pot position by SysEx; the program sends display
// rows and a keep-alive by SysEx. Every SysEx is F0 7D 54 54, a command byte,
// its payload and F7 (7D is the manufacturer ID reserved for non-commercial use).

namespace kv::protocol
{
inline constexpr uint8_t kSysexStart = 0xF0;
inline constexpr uint8_t kManufacturer = 0x7D;
inline constexpr uint8_t kDeviceA = 0x54;
inline constexpr uint8_t kDeviceB = 0x54;

// Commands
inline constexpr uint8_t kRowCommand = 0x01;          // program -> device: one display row
inline constexpr uint8_t kKeepAliveCommand = 0x02;    // program -> device: still here
inline constexpr uint8_t kRedrawCommand = 0x10;       // device -> program: send every row again
inline constexpr uint8_t kPotPositionsCommand = 0x11; // device -> program: one byte per pot

// Control changes, all on this channel (1-based, as juce::MidiMessage counts).
inline constexpr int kChannel = 15;
inline constexpr int kFirstButton = 2; // button id = controller number
inline constexpr int kLastButton = 24;
inline constexpr int kEncoderController = 25;       // relative: steps = 64 - value
inline constexpr int kEncoderSwitchController = 26; // pressed at 64 and above
inline constexpr int kFirstPotController = 70;      // pots 0..29 are controllers 70..99
inline constexpr int kNumPots = 30;

inline constexpr int kNumDisplays = 16; // 0..14 above pots 0..14 (4 rows), 15 the main display (8 rows)
inline constexpr int kRowBytes = 128;
inline constexpr int kPackedRowBytes = 147; // 18 groups of 1 + 7 bytes, one of 1 + 2
inline constexpr int kRowBodyBytes = 6 + kPackedRowBytes; // between F0 and F7
inline constexpr int kRowMessageBytes = kRowBodyBytes + 2;

// The body of the keep-alive, F0 and F7 left out.
inline constexpr uint8_t kKeepAliveBody[] = { kManufacturer, kDeviceA, kDeviceB, kKeepAliveCommand };

// A message decoded from the device.
struct Input
{
    enum class Kind
    {
        ignored,      // not the controller's, or malformed: no effect at all
        redraw,       // every display row is to be sent again
        potPositions, // `payload` holds `count` positions, pot 0 first
        otherSysex,   // the controller's SysEx with a command we do not use
        pot,          // pot `index` moved to `value` 0..127
        encoder,      // encoder turned by `value` steps, positive clockwise
        encoderSwitch,// encoder switch: `value` 1 pressed, 0 released
        button        // button `index` (2..24): `value` 1 down, 0 up
    };

    Kind kind = Kind::ignored;
    int index = 0;
    int value = 0;
    const uint8_t* payload = nullptr; // points into the message
    int count = 0;
};

// True for the controller's SysEx (at least 6 bytes, starting F0 7D 54 54,
// any command) and for control changes 2..26 and 70..99 on channel 15. Reads
// only the message; safe on the audio thread.
bool isControllerMessage(const juce::MidiMessage& message) noexcept;
// The same test on raw bytes (a control change needs all three).
bool isControllerMessage(const uint8_t* raw, int size) noexcept;

// Decodes one message; no allocation. `payload` points into the bytes given.
Input decode(const juce::MidiMessage& message) noexcept;
Input decode(const uint8_t* raw, int size) noexcept;

// The most bytes of one message from the device that decoding looks at: F0,
// the ID, the command, the 30 pot positions and F7. A longer SysEx decodes
// exactly as its first kLongestInput - 1 bytes followed by F7.
inline constexpr int kLongestInput = 5 + kNumPots + 1;

// Writes the kRowBodyBytes body of a display row message (F0 and F7 left
// out): 7D 54 54 01, display, row, then the 128 row bytes packed in groups
// of seven behind a byte of their top bits.
void packRow(int display, int row, const uint8_t* data, uint8_t* body) noexcept;
} // namespace kv::protocol
