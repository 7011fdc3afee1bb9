/*
 * Records what a display-row sender hands to its sink, copying the bytes during the call, so a
 * test can repaint its pixel buffers afterwards and still compare what went out.
 */
#pragma once

#include "controller/link/RowSink.h"

#include <cstdint>
#include <vector>

namespace kv::test
{
// Keeps everything a display-row sender sends.
class RowRecorder final : public RowSink
{
public:
    struct Row
    {
        int display = 0;
        int row = 0;
        std::vector<uint8_t> bytes;
    };

    void send(const uint8_t* body, int length) override { messages.emplace_back(body, body + length); }

    void sendRow(int display, int row, const uint8_t* data) override
    {
        // The caller's buffer must hold at least 128 bytes, the length of one row.
        rows.push_back({ display, row, std::vector<uint8_t>(data, data + 128) });
    }

    void clear()
    {
        rows.clear();
        messages.clear();
    }

    std::vector<Row> rows;
    std::vector<std::vector<uint8_t>> messages; // everything sent through `send`: keep-alives
};
} // namespace kv::test
