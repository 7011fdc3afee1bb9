#pragma once

// Wall layouts shared by the wall's tests, benchmark and picture tool.

#include "editor/wall/WallLayout.h"

namespace kv::wall::sample
{
// A small wall with one of each feature: 600 x 380 with a recess, a vertical
// and a horizontal groove, two lamps and a covered box.
inline Layout small(int style = 5)
{
    Layout l;
    l.width = 600;
    l.height = 380;
    l.style = style;
    l.recesses = { { 6, 20, 588, 110 } };
    l.grooves = { { 292, 150, 292, 370 }, { 10, 330, 590, 330 } };
    l.lamps = { { 120, 134, 0.85f }, { 480, 134, 1.0f } };
    l.covered = { { 500, 250, 40, 40 } };
    return l;
}

// The editor's wall: its 1480 x 920 canvas, the sunken field behind the step
// grid and the monitor, the three lamps and seven grooves, and as covered
// areas every visible control in the order the editor adds them, then the
// five painted labels.
inline Layout editor(int style = 5)
{
    Layout l;
    l.width = 1480;
    l.height = 920;
    l.style = style;
    l.recesses = { { 6, 44, 1468, 282 } };
    l.lamps = { { 150, 330, 0.85f }, { 740, 330, 1.0f }, { 1330, 330, 0.85f } };
    l.grooves = { { 207, 392, 207, 680 }, { 962, 392, 962, 680 }, { 16, 683, 1464, 683 }, { 378, 690, 378, 800 },
                  { 594, 690, 594, 800 }, { 992, 690, 992, 800 }, { 16, 804, 1464, 804 } };

    auto& c = l.covered;
    c.push_back({ 16, 58, 1222, 260 }); // step grid
    c.push_back({ 1252, 58, 212, 260 }); // monitor

    // The sixteen displays.
    juce::Rectangle<float> displays[16];
    displays[0] = { 24, 396, 172, 52 };
    for (int i = 1; i <= 4; ++i)
        displays[i] = { 220.0f + 186.0f * static_cast<float>(i - 1), 396, 172, 52 };
    for (int i = 5; i <= 8; ++i)
        displays[i] = { 220.0f + 186.0f * static_cast<float>(i - 5), 538, 172, 52 };
    displays[9] = { 974, 396, 172, 52 };
    displays[10] = { 1160, 396, 172, 52 };
    displays[11] = { 974, 538, 172, 52 };
    displays[12] = { 1160, 538, 172, 52 };
    displays[13] = { 390, 704, 140, 44 };
    displays[14] = { 390, 754, 140, 44 };
    displays[15] = { 24, 704, 172, 92 };
    for (const auto& d : displays)
        c.push_back(d);

    // The thirty knobs: under displays 0..12, then pattern and set, the
    // channel strip, the eight levels, the filter and the space.
    for (int i = 0; i <= 12; ++i)
        c.push_back({ displays[i].getX(), displays[i].getY() + 56, 172, 86 });
    c.push_back({ 538, 705, 46, 46 });
    c.push_back({ 538, 755, 46, 46 });
    for (int i = 15; i <= 19; ++i)
        c.push_back({ 606.0f + 76.0f * static_cast<float>(i - 15), 702, 72, 86 });
    for (int i = 20; i <= 27; ++i)
        c.push_back({ 118.0f + 132.0f * static_cast<float>(i - 20), 812, 124, 94 });
    c.push_back({ 1188, 812, 124, 94 });
    c.push_back({ 1320, 812, 124, 94 });

    // The eight track keys and FX.
    for (int k = 0; k <= 8; ++k)
        c.push_back({ 24.0f + 108.0f * static_cast<float>(k), 336, 102, 34 });

    // MUTE, SOLO, ON / OFF, PAGE, STEPS, SEQ, MENU, BACK, then PLAY, REC,
    // FILL, STROBE, VARY, UNDO.
    c.push_back({ 1004, 336, 108, 34 });
    c.push_back({ 1118, 336, 108, 34 });
    c.push_back({ 24, 546, 172, 30 });
    c.push_back({ 24, 582, 84, 34 });
    c.push_back({ 112, 582, 84, 34 });
    c.push_back({ 1346, 396, 118, 40 });
    c.push_back({ 284, 706, 82, 34 });
    c.push_back({ 284, 748, 82, 34 });
    for (float y : { 704.0f, 752.0f })
        for (float x : { 1004.0f, 1158.0f, 1312.0f })
            c.push_back({ x, y, 148, 42 });

    c.push_back({ 206, 708, 70, 70 }); // encoder

    // The painted labels.
    c.push_back({ 16, 366, 1000, 34 });
    c.push_back({ 970, 376, 500, 18 });
    c.push_back({ 16, 620, 190, 14 });
    c.push_back({ 16, 684, 1460, 18 });
    c.push_back({ 16, 814, 100, 70 });
    return l;
}
} // namespace kv::wall::sample
