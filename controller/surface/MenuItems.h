#pragma once

// The entries of the controller's menu, in list order; index = the item
// passed to `Surface::menuAction` and the value of `Surface::menuCursor`.

namespace kv
{
namespace menu
{
enum Item : int
{
    saveSet = 0,
    copyPattern,
    pastePattern,
    clearPattern,
    copyTrack,
    pasteTrack,
    clearTrack,
    randomTrack,
    initSet,
    tempo,
    sync,
    midiIn,
    quality,
    takeover,
    panic,
    about
};
} // namespace menu

inline constexpr int kNumMenuItems = 16;
inline constexpr const char* kMenuItemNames[kNumMenuItems] = {
    "SAVE SET",   "COPY PATTERN", "PASTE PATTERN", "CLEAR PATTERN", "COPY TRACK", "PASTE TRACK",
    "CLEAR TRACK", "RANDOM TRACK", "INIT SET",      "TEMPO",         "SYNC",       "MIDI IN",
    "QUALITY",    "TAKEOVER",     "PANIC",         "ABOUT"
};
} // namespace kv
