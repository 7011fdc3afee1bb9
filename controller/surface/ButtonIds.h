#pragma once

// The controller's buttons by id: the control-change number the device sends
// for each, which the editor's panel buttons use as well. Plain integers, so
// a track key is firstTrackKey + track.

namespace kv::button
{
inline constexpr int firstTrackKey = 2; // track keys 1..8 are ids 2..9
inline constexpr int fx = 10;
inline constexpr int mute = 11;
inline constexpr int onOff = 12; // the page's switch
inline constexpr int page = 13;
inline constexpr int step = 14;
inline constexpr int solo = 15;
inline constexpr int menu = 16;
inline constexpr int back = 17;
inline constexpr int seq = 18; // the step-detail page of pots 9..12
inline constexpr int play = 19;
inline constexpr int record = 20;
inline constexpr int fill = 21;
inline constexpr int strobe = 22;
inline constexpr int vary = 23;
inline constexpr int undo = 24;
} // namespace kv::button
