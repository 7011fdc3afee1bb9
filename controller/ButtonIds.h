#pragma once

// The controller's buttons by id: the control-change number the device sends
// for each, which the editor's panel buttons use as well.

namespace kv::button
{
enum Id : int
{
    firstTrackKey = 2, // track keys 1..8 are ids 2..9
    fx = 10,
    mute = 11,
    onOff = 12, // the page's switch
    page = 13,
    step = 14,
    solo = 15,
    menu = 16,
    back = 17,
    seq = 18, // the step-detail page of pots 9..12
    play = 19,
    record = 20,
    fill = 21,
    strobe = 22,
    vary = 23,
    undo = 24
};
} // namespace kv::button
