/*
 * Checks the controller's MIDI format in both directions. Hand-built messages go to the filter
 * that claims or refuses them and to the decoder, with cases on both sides of the limits. In the
 * other direction, 128-byte rows are packed into seven-bit data, compared with bytes worked out by
 * hand and turned back by an unpacker written separately from the packing code. These tests call
 * the protocol functions directly; the last one sends through a link on fake ports, which adds the
 * SysEx framing and depends on an open output.
 */
#include "controller/FakePorts.h"
#include "controller/link/ControllerLink.h"
#include "controller/link/ControllerProtocol.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <vector>

namespace kv
{
namespace
{
using Kind = protocol::Input::Kind;

// Takes the whole message, 0xF0 and 0xF7 included. The MidiMessage copies the bytes, so the local
// vector may die on return.
juce::MidiMessage sysex(std::vector<uint8_t> bytes)
{
    return juce::MidiMessage(bytes.data(), (int) bytes.size());
}

// Channels count from 1 here, as in JUCE, so channel 15 goes out as status byte 0xBE.
juce::MidiMessage cc(int channel, int number, int value)
{
    return juce::MidiMessage::controllerEvent(channel, number, value);
}

TEST(ControllerProtocol, WhichMessagesBelongToTheController)
{
    struct Case
    {
        juce::MidiMessage message;
        bool expected;
        const char* what;
    };
    // Three things must hold together: message type, channel and number. The note on channel 15
    // therefore carries number 70, a valid pot number, and is still refused. For SysEx a command
    // byte must follow the three identifying bytes, but its value is free; a closing 0xF7 in its
    // place does not count.
    const Case cases[] = {
        { sysex({ 0xF0, 0x7D, 0x54, 0x54, 0x10, 0xF7 }), true, "redraw" },
        { sysex({ 0xF0, 0x7D, 0x54, 0x54, 0x11, 1, 2, 3, 0xF7 }), true, "pot positions" },
        { sysex({ 0xF0, 0x7D, 0x54, 0x54, 0x42, 0xF7 }), true, "any command" },
        { sysex({ 0xF0, 0x7D, 0x54, 0x54, 0xF7 }), false, "no command" },
        { sysex({ 0xF0, 0x7D, 0x54, 0x55, 0x10, 0xF7 }), false, "other device" },
        { sysex({ 0xF0, 0x7E, 0x54, 0x54, 0x10, 0xF7 }), false, "other manufacturer" },
        { cc(15, 0, 64), false, "cc 0" },
        { cc(15, 1, 64), false, "cc 1" },
        { cc(15, 2, 64), true, "first button" },
        { cc(15, 24, 0), true, "last button" },
        { cc(15, 25, 63), true, "encoder" },
        { cc(15, 26, 127), true, "encoder switch" },
        { cc(15, 27, 64), false, "cc 27" },
        { cc(15, 69, 64), false, "cc 69" },
        { cc(15, 70, 0), true, "pot 0" },
        { cc(15, 99, 127), true, "pot 29" },
        { cc(15, 100, 64), false, "cc 100" },
        { cc(14, 70, 64), false, "pot number on channel 14" },
        { cc(16, 2, 127), false, "button number on channel 16" },
        { juce::MidiMessage::noteOn(15, 70, (uint8_t) 100), false, "note on channel 15" },
        { juce::MidiMessage::programChange(15, 3), false, "program change" },
        { juce::MidiMessage::pitchWheel(15, 8192), false, "pitch wheel" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(protocol::isControllerMessage(c.message), c.expected) << c.what;
}

TEST(ControllerProtocol, DecodesEveryControl)
{
    struct Case
    {
        juce::MidiMessage message;
        Kind kind;
        // Pots count from controller 70, so 85 is pot 15. Buttons keep their controller number, 2
        // to 24.
        int index;
        // The raw position for a pot, 1 from 64 upwards for a button or the switch, and signed
        // steps for the encoder: 64 minus the raw value, so 63 gives 1, 65 gives -1 and 0 gives
        // 64.
        int value;
    };
    const Case cases[] = {
        { cc(15, 70, 0), Kind::pot, 0, 0 },
        { cc(15, 99, 127), Kind::pot, 29, 127 },
        { cc(15, 85, 64), Kind::pot, 15, 64 },
        { cc(15, 25, 63), Kind::encoder, 0, 1 },
        { cc(15, 25, 65), Kind::encoder, 0, -1 },
        { cc(15, 25, 64), Kind::encoder, 0, 0 },
        { cc(15, 25, 0), Kind::encoder, 0, 64 },
        { cc(15, 26, 64), Kind::encoderSwitch, 0, 1 },
        { cc(15, 26, 63), Kind::encoderSwitch, 0, 0 },
        { cc(15, 26, 0), Kind::encoderSwitch, 0, 0 },
        { cc(15, 2, 64), Kind::button, 2, 1 },
        { cc(15, 24, 63), Kind::button, 24, 0 },
        { cc(15, 13, 127), Kind::button, 13, 1 },
        { cc(15, 27, 127), Kind::ignored, 0, 0 },
        { cc(1, 70, 127), Kind::ignored, 0, 0 },
    };
    for (const Case& c : cases)
    {
        const protocol::Input in = protocol::decode(c.message);
        SCOPED_TRACE(c.message.getDescription().toStdString());
        EXPECT_EQ(in.kind, c.kind);
        EXPECT_EQ(in.index, c.index);
        EXPECT_EQ(in.value, c.value);
    }
}

TEST(ControllerProtocol, DecodesTheDevicesRequests)
{
    // Five leading bytes, 35 positions and the end byte: more positions than the 30 pots, to show
    // that the count stops at 30.
    std::vector<uint8_t> many { 0xF0, 0x7D, 0x54, 0x54, 0x11 };
    for (int k = 0; k < 35; ++k)
        many.push_back((uint8_t) k);
    many.push_back(0xF7);

    struct Case
    {
        juce::MidiMessage message;
        Kind kind;
        // Counts pot positions only; a redraw request with three extra bytes still reports 0.
        int count;
    };
    const Case cases[] = {
        { sysex(many), Kind::potPositions, 30 }, // the last five bytes are not pots
        { sysex({ 0xF0, 0x7D, 0x54, 0x54, 0x11, 5, 6, 7, 0xF7 }), Kind::potPositions, 3 },
        { sysex({ 0xF0, 0x7D, 0x54, 0x54, 0x11, 0xF7 }), Kind::potPositions, 0 },
        { sysex({ 0xF0, 0x7D, 0x54, 0x54, 0x10, 0xF7 }), Kind::redraw, 0 },
        { sysex({ 0xF0, 0x7D, 0x54, 0x54, 0x10, 1, 2, 3, 0xF7 }), Kind::redraw, 0 },
        { sysex({ 0xF0, 0x7D, 0x54, 0x54, 0x01, 0xF7 }), Kind::otherSysex, 0 },
        { sysex({ 0xF0, 0x7D, 0x54, 0x54, 0xF7 }), Kind::ignored, 0 },
        { sysex({ 0xF0, 0x7D, 0x54, 0x53, 0x10, 0xF7 }), Kind::ignored, 0 },
    };
    for (const Case& c : cases)
    {
        const protocol::Input in = protocol::decode(c.message);
        EXPECT_EQ(in.kind, c.kind) << c.message.getRawDataSize();
        EXPECT_EQ(in.count, c.count) << c.message.getRawDataSize();
    }
    const juce::MidiMessage three = sysex({ 0xF0, 0x7D, 0x54, 0x54, 0x11, 5, 6, 7, 0xF7 });
    const protocol::Input in = protocol::decode(three);
    // The payload starts right after command byte 0x11, so 5 is pot 0 and 7 is pot 2.
    EXPECT_EQ(in.payload[0], 5);
    EXPECT_EQ(in.payload[2], 7);
}

// Unpacks a row body the way the device does, to check packing independently.
std::vector<uint8_t> unpackRow(const uint8_t* packed)
{
    std::vector<uint8_t> row;
    // 128 is 18 groups of seven and a last group of two. With one header byte per group, this
    // reads 18 * 8 + 3 = 147 bytes.
    for (int start = 0; start < 128; start += 7)
    {
        const int count = std::min(7, 128 - start);
        // The header comes before its group, and bit k holds the top bit of byte k: header 0x05
        // turns a first byte of 0x00 back into 0x80.
        const uint8_t header = *packed++;
        for (int k = 0; k < count; ++k)
            row.push_back((uint8_t) (*packed++ | (((header >> k) & 1) << 7)));
    }
    return row;
}

TEST(ControllerProtocol, PacksRowsSevenBitsAtATime)
{
    uint8_t body[protocol::kRowBodyBytes];

    uint8_t lit[128];
    std::fill(std::begin(lit), std::end(lit), uint8_t { 0xFF });
    protocol::packRow(3, 2, lit, body);
    EXPECT_EQ(body[0], 0x7D);
    EXPECT_EQ(body[1], 0x54);
    EXPECT_EQ(body[2], 0x54);
    EXPECT_EQ(body[3], 0x01);
    EXPECT_EQ(body[4], 3);
    EXPECT_EQ(body[5], 2);
    // The 18 full groups fill body bytes 6 to 149, headers and data alike 0x7F. The short group
    // starts at 150, and its header has just two bits to set, hence 0x03.
    for (int i = 6; i < 6 + 144; ++i)
        EXPECT_EQ(body[i], 0x7F) << i;
    EXPECT_EQ(body[150], 0x03);
    EXPECT_EQ(body[151], 0x7F);
    EXPECT_EQ(body[152], 0x7F);

    const uint8_t dark[128] = {};
    protocol::packRow(0, 0, dark, body);
    for (int i = 6; i < protocol::kRowBodyBytes; ++i)
        EXPECT_EQ(body[i], 0x00) << i;

    // One group by hand: the top bits of bytes 0 and 2 go to header bits 0 and 2.
    uint8_t mixed[128] = { 0x80, 0x01, 0xFF, 0x7F, 0x00, 0x40, 0x12 };
    // The last two bytes differ in their top bit, so the short group must give header 0x01, then
    // 0x01 and 0x02.
    mixed[126] = 0x81;
    mixed[127] = 0x02;
    protocol::packRow(1, 1, mixed, body);
    const uint8_t firstGroup[] = { 0x05, 0x00, 0x01, 0x7F, 0x7F, 0x00, 0x40, 0x12 };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(body[6 + i], firstGroup[i]) << i;
    EXPECT_EQ(body[150], 0x01);
    EXPECT_EQ(body[151], 0x01);
    EXPECT_EQ(body[152], 0x02);

    // Every byte value survives the trip.
    uint8_t ramp[128];
    // The top bit changes inside a group: byte 63 is 0x7F and byte 64 is 0x81, so the group
    // starting at 63 needs header 0x7E.
    for (int i = 0; i < 128; ++i)
        ramp[i] = (uint8_t) (i * 2 + 1);
    protocol::packRow(15, 7, ramp, body);
    EXPECT_EQ(unpackRow(body + 6), std::vector<uint8_t>(std::begin(ramp), std::end(ramp)));
    for (int i = 0; i < protocol::kRowBodyBytes; ++i)
        EXPECT_LT(body[i], 0x80) << i; // SysEx data bytes
}

TEST(ControllerProtocol, RowAndKeepAliveMessagesOnTheWire)
{
    test::TempHome home;
    auto ports = std::make_shared<test::PortState>();
    // Must come before the link is built: its constructor scans once, and without an open output
    // the sends below would be dropped.
    ports->plugIn();
    ControllerLink link(std::make_unique<test::FakePorts>(ports));

    uint8_t ramp[128];
    // Runs from 255 down to 128, so each byte has its top bit set and a lost header bit would
    // show.
    for (int i = 0; i < 128; ++i)
        ramp[i] = (uint8_t) (255 - i);
    link.sendRow(15, 7, ramp);
    link.send(protocol::kKeepAliveBody, (int) sizeof(protocol::kKeepAliveBody));

    ASSERT_EQ(ports->sent.size(), 2u);
    const auto& row = ports->sent[0];
    // 0xF0, six leading bytes, 147 packed bytes and 0xF7.
    ASSERT_EQ(row.size(), 155u);
    EXPECT_EQ(row.front(), 0xF0);
    EXPECT_EQ(row.back(), 0xF7);
    // The 0xF0 moves everything up by one: body bytes 4 and 5 are found at 5 and 6, and the packed
    // data starts at 7.
    EXPECT_EQ(row[5], 15);
    EXPECT_EQ(row[6], 7);
    EXPECT_EQ(unpackRow(row.data() + 7), std::vector<uint8_t>(std::begin(ramp), std::end(ramp)));
    EXPECT_EQ(ports->sent[1], (std::vector<uint8_t> { 0xF0, 0x7D, 0x54, 0x54, 0x02, 0xF7 }));
}
} // namespace
} // namespace kv
