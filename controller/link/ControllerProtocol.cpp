#include "controller/link/ControllerProtocol.h"

#include <algorithm>

namespace kv::protocol
{
namespace
{
constexpr int kMinSysexBytes = 6; // F0, three ID bytes, command, F7
constexpr int kGroupBytes = 7;    // row bytes per packed group

bool hasControllerId(const uint8_t* raw, int size) noexcept
{
    return size >= 4 && raw[1] == kManufacturer && raw[2] == kDeviceA && raw[3] == kDeviceB;
}

bool isControllerNumber(int number) noexcept
{
    return (number >= kFirstButton && number <= kEncoderSwitchController)
           || (number >= kFirstPotController && number < kFirstPotController + kNumPots);
}
} // namespace

bool isControllerMessage(const juce::MidiMessage& message) noexcept
{
    return isControllerMessage(message.getRawData(), message.getRawDataSize());
}

bool isControllerMessage(const uint8_t* raw, int size) noexcept
{
    if (raw == nullptr || size <= 0)
        return false;
    if (raw[0] == kSysexStart)
        return size >= kMinSysexBytes && hasControllerId(raw, size);
    // A control change on the controller's channel (status B0 + channel - 1).
    return size >= 3 && raw[0] == 0xB0 + (kChannel - 1) && isControllerNumber(raw[1]);
}

Input decode(const juce::MidiMessage& message) noexcept
{
    return decode(message.getRawData(), message.getRawDataSize());
}

Input decode(const uint8_t* raw, int size) noexcept
{
    Input in;
    if (raw == nullptr || size <= 0)
        return in;
    if (raw[0] == kSysexStart)
    {
        // The data bytes lie between F0 and F7: the ID, the command, the payload.
        const int dataBytes = size - 2;
        if (dataBytes < 4 || ! hasControllerId(raw, size))
            return in;
        const uint8_t command = raw[4];
        if (command == kRedrawCommand)
            in.kind = Input::Kind::redraw;
        else if (command == kPotPositionsCommand)
        {
            in.kind = Input::Kind::potPositions;
            in.payload = raw + 5;
            in.count = std::min(dataBytes - 4, kNumPots);
        }
        else
            in.kind = Input::Kind::otherSysex;
        return in;
    }

    if (! isControllerMessage(raw, size))
        return in;
    const int number = raw[1];
    const int value = raw[2];
    if (number >= kFirstPotController)
    {
        in.kind = Input::Kind::pot;
        in.index = number - kFirstPotController;
        in.value = value;
    }
    else if (number == kEncoderSwitchController)
    {
        in.kind = Input::Kind::encoderSwitch;
        in.value = value >= 64 ? 1 : 0;
    }
    else if (number == kEncoderController)
    {
        in.kind = Input::Kind::encoder;
        in.value = 64 - value;
    }
    else
    {
        in.kind = Input::Kind::button;
        in.index = number;
        in.value = value > 63 ? 1 : 0;
    }
    return in;
}

void packRow(int display, int row, const uint8_t* data, uint8_t* body) noexcept
{
    uint8_t* out = body;
    *out++ = kManufacturer;
    *out++ = kDeviceA;
    *out++ = kDeviceB;
    *out++ = kRowCommand;
    *out++ = (uint8_t) display;
    *out++ = (uint8_t) row;
    // SysEx data bytes carry seven bits, so each group's top bits travel in
    // a header byte of their own: bit k of the header is bit 7 of byte k.
    for (int start = 0; start < kRowBytes; start += kGroupBytes)
    {
        const int count = std::min(kGroupBytes, kRowBytes - start);
        uint8_t header = 0;
        for (int k = 0; k < count; ++k)
            header = (uint8_t) (header | ((data[start + k] >> 7) << k));
        *out++ = header;
        for (int k = 0; k < count; ++k)
            *out++ = (uint8_t) (data[start + k] & 0x7F);
    }
}
} // namespace kv::protocol
