#pragma once

// How a pot takes over a value it does not yet match (`Surface::takeover`),
// and the names the controller's menu and the editor's header show for it;
// index = mode.

namespace kv
{
namespace takeover
{
enum Mode : int
{
    jump = 0,   // the value follows the pot at once
    scale = 1,  // the value moves towards the pot in proportion until they meet
    pickup = 2  // nothing happens until the pot reaches or passes the value
};
} // namespace takeover

inline constexpr int kNumTakeoverModes = 3;
inline constexpr const char* kTakeoverNames[kNumTakeoverModes] = { "JUMP", "SCALE", "PICKUP" };
} // namespace kv
