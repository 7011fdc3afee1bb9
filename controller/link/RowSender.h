#pragma once

#include "controller/link/ControllerProtocol.h"
#include "controller/link/RowSink.h"

#include <array>
#include <cstdint>

namespace kv
{
// Streams the sixteen display frames to the controller. Each step sends the
// rows that differ from what the device was last sent, within a budget of
// rows that refills at `rowsPerSecond` and saves up at most 40 rows; a display
// whose turn comes while budget remains is sent whole, so the budget may go
// below zero. The touched pot's display goes first, the main display next
// while it shows an overlay or a mode, then display 0 (the page), then a
// round robin over all sixteen. Besides, one already sent row is repeated
// every 150 ms without budget, so a lost message heals itself, and a keep-
// alive goes out every second.
//
// Frame thread only: the surface steps it while it owns the controller and the
// link has both ports open.
class RowSender
{
public:
    static constexpr int kNumDisplays = protocol::kNumDisplays;
    static constexpr int kMainDisplay = 15;
    static constexpr int kMaxRows = 8;
    static constexpr int kRowBytes = protocol::kRowBytes;
    static constexpr double kMaxTokens = 40.0;
    static constexpr double kKeepAliveMs = 1000.0;
    static constexpr double kRefreshMs = 150.0;
    static constexpr double kPriorityMs = 1500.0; // a pot touched this recently sends its display first
    static constexpr int kRefreshRows = 15 * 4 + 8;
    static constexpr int kFirstBigPot = 15; // pots 15..29 count as the main display

    // Display d's page bytes: 4 rows of 128 bytes, 8 for the main display.
    using Frames = std::array<const uint8_t*, kNumDisplays>;

    // What decides the order of one step.
    struct Focus
    {
        int lastPot = -1;        // pot touched last, -1 none
        double lastPotMs = 0.0;  // when
        bool mainFirst = false;  // an overlay is up or a mode other than Home is open
    };

    static constexpr int rowsOf(int display) noexcept { return display == kMainDisplay ? 8 : 4; }

    // One step at time `now` (milliseconds). `generation` is the link's port
    // generation; `resendAll` asks for every row again.
    void step(const Frames& frames, double now, const Focus& focus, int64_t generation, bool resendAll,
              RowSink& sink);

    // The state, in the order the step uses it.
    uint8_t lastSent[kNumDisplays][kMaxRows][kRowBytes] = {};
    bool rowSent[kNumDisplays][kMaxRows] = {};
    int64_t generationSeen = -1;
    int refreshIndex = 0; // position in the 68-row re-send cycle
    double keepAliveMs = 0.0;
    double tokens = 0.0;
    double refillMs = 0.0;
    double refreshMs = 0.0;
    double rowsPerSecond = 100.0;
    int nextDisplay = 0;    // where the round robin starts
    int priorityStreak = 0; // consecutive priority sends of the touched pot's display

private:
    struct Order
    {
        int displays[kNumDisplays] = {};
        int count = 0;
        int priorityCount = 0; // the first entries, ahead of the round robin
    };

    Order order(double now, const Focus& focus, int& priority) const noexcept;
    int sendChanged(int display, const uint8_t* frame, RowSink& sink);
    void refreshOne(RowSink& sink);
};
} // namespace kv
