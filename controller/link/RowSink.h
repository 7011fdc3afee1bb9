#pragma once

#include <cstdint>

namespace kv
{
// Where the display-row sender puts its messages: the controller link in the
// program, a recorder in tests.
class RowSink
{
public:
    virtual ~RowSink() = default;
    // Sends F0, the body, F7.
    virtual void send(const uint8_t* body, int length) = 0;
    // Sends one display row: 128 bytes of the display's page layout.
    virtual void sendRow(int display, int row, const uint8_t* data) = 0;
};
} // namespace kv
