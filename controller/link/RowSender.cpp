#include "controller/link/RowSender.h"

#include <algorithm>
#include <cstring>

namespace kv
{
namespace
{
// The row of the re-send cycle at position i: displays 0..14 row by row, then
// the main display's eight rows.
void refreshRow(int i, int& display, int& row) noexcept
{
    constexpr int smallRows = 15 * 4;
    if (i < smallRows)
    {
        display = i / 4;
        row = i % 4;
    }
    else
    {
        display = RowSender::kMainDisplay;
        row = i - smallRows;
    }
}
} // namespace

RowSender::Order RowSender::order(double now, const Focus& focus, int& priority) const noexcept
{
    Order o;
    bool listed[kNumDisplays] = {};
    auto add = [&](int d)
    {
        if (! listed[d])
        {
            listed[d] = true;
            o.displays[o.count++] = d;
        }
    };

    priority = -1;
    if (focus.lastPot >= 0 && now - focus.lastPotMs < kPriorityMs)
        priority = focus.lastPot >= kFirstBigPot ? kMainDisplay : focus.lastPot;
    // After two priority sends in a row the touched display yields one turn,
    // and that turn belongs to the round robin alone. Were the main display
    // (the touched one while a level turns, or the one showing an overlay) or
    // display 0 to keep its place ahead, whichever changes on every frame
    // would take every yielded turn and the pot displays would freeze.
    const bool yielding = priority >= 0 && priorityStreak > 1;
    if (! yielding)
    {
        if (priority >= 0)
            add(priority);
        if (focus.mainFirst)
            add(kMainDisplay);
        add(0);
    }
    o.priorityCount = o.count;
    for (int i = 0; i < kNumDisplays; ++i)
        add((nextDisplay + i) % kNumDisplays);
    return o;
}

int RowSender::sendChanged(int display, const uint8_t* frame, RowSink& sink)
{
    int count = 0;
    for (int r = 0; r < rowsOf(display); ++r)
    {
        const uint8_t* row = frame + r * kRowBytes;
        if (rowSent[display][r] && std::memcmp(row, lastSent[display][r], kRowBytes) == 0)
            continue;
        sink.sendRow(display, r, row);
        std::memcpy(lastSent[display][r], row, kRowBytes);
        rowSent[display][r] = true;
        ++count;
    }
    return count;
}

void RowSender::refreshOne(RowSink& sink)
{
    refreshIndex = (refreshIndex + 1) % kRefreshRows;
    int display = 0, row = 0;
    refreshRow(refreshIndex, display, row);
    // What the device was sent, not the canvas: a changed row waits for budget.
    if (rowSent[display][row])
        sink.sendRow(display, row, lastSent[display][row]);
}

void RowSender::step(const Frames& frames, double now, const Focus& focus, int64_t generation, bool resendAll,
                     RowSink& sink)
{
    // A device plugged in again, or one asking for a redraw, has lost its rows.
    if (generation != generationSeen)
    {
        generationSeen = generation;
        resendAll = true;
    }
    if (resendAll)
        std::memset(rowSent, 0, sizeof rowSent);

    if (now - keepAliveMs >= kKeepAliveMs)
    {
        sink.send(protocol::kKeepAliveBody, (int) sizeof protocol::kKeepAliveBody);
        keepAliveMs = now;
    }

    tokens = std::min(tokens + (now - refillMs) * rowsPerSecond / 1000.0, kMaxTokens);
    refillMs = now;

    int priority = -1;
    const Order o = order(now, focus, priority);
    for (int i = 0; i < o.count && tokens > 0.0; ++i)
    {
        const int d = o.displays[i];
        const int count = sendChanged(d, frames[(size_t) d], sink);
        tokens -= count;
        if (count == 0)
            continue;
        const bool ahead = i < o.priorityCount;
        priorityStreak = ahead && d == priority ? priorityStreak + 1 : 0;
        if (! ahead)
            nextDisplay = (d + 1) % kNumDisplays;
    }

    if (now - refreshMs >= kRefreshMs)
    {
        refreshMs = now;
        refreshOne(sink);
    }
}
} // namespace kv
