// Where every child of the editor's panel sits on the 1480 x 920 canvas, and
// the arrangement handed to the wall renderer: the sunken field behind the
// grid and the monitor, the lamps over it, the grooves between the blocks and
// the places the controls and the painted labels cover.

#include "editor/panel/EditorContent.h"

namespace kv
{
namespace
{
constexpr int kTrackKeyPitch = 108;
constexpr int kPotColumnPitch = 186;

// The labels painted on the wall, so no tie hole lands under one.
const juce::Rectangle<float> kLabelAreas[] = {
    { 16.0f, 366.0f, 1000.0f, 34.0f }, // PAGE, the section and the underline
    { 970.0f, 376.0f, 500.0f, 18.0f }, // SEQUENCE
    { 16.0f, 620.0f, 190.0f, 14.0f },  // the page strip
    { 16.0f, 684.0f, 1460.0f, 18.0f }, // MENU, PATTERN, CHANNEL, PERFORM
    { 16.0f, 814.0f, 100.0f, 70.0f },  // MIX and its note
};
} // namespace

void KorvaneEditor::Content::placeChildren()
{
    header.setBounds(0, 0, kWidth, Header::kHeight);
    grid.setBounds(16, 58, 1222, 260);
    monitor.setBounds(1252, 58, 212, 260);
    browser.setBounds(getLocalBounds());
    keysPanel.setBounds(12, 806, 1456, 104);

    for (int key = 0; key < static_cast<int>(trackKeys.size()); ++key)
        trackKeys[static_cast<size_t>(key)]->setBounds(24 + kTrackKeyPitch * key, 336, 102, 34);
    muteButton->setBounds(1004, 336, 108, 34);
    soloButton->setBounds(1118, 336, 108, 34);

    // Display 0 and the page pot, with ON / OFF, PAGE and STEPS below them.
    oleds[0]->setBounds(24, 396, 172, 52);
    knobs[0]->setBounds(24, 452, 172, 86);
    onOffButton->setBounds(24, 546, 172, 30);
    pageButton->setBounds(24, 582, 84, 34);
    stepsButton->setBounds(112, 582, 84, 34);

    // The eight page pots in two rows of four, each under its display.
    for (int i = 1; i <= 8; ++i)
    {
        const int x = 220 + kPotColumnPitch * ((i - 1) % 4);
        const int y = i <= 4 ? 396 : 538;
        oleds[static_cast<size_t>(i)]->setBounds(x, y, 172, 52);
        knobs[static_cast<size_t>(i)]->setBounds(x, y + 56, 172, 86);
    }

    // The four step-detail pots in a square beside them.
    for (int i = 9; i <= 12; ++i)
    {
        const int x = (i % 2) != 0 ? 974 : 1160;
        const int y = i <= 10 ? 396 : 538;
        oleds[static_cast<size_t>(i)]->setBounds(x, y, 172, 52);
        knobs[static_cast<size_t>(i)]->setBounds(x, y + 56, 172, 86);
    }
    seqButton->setBounds(1346, 396, 118, 40);

    // The main display with the encoder, MENU and BACK.
    oleds[15]->setBounds(24, 704, 172, 92);
    encoder.setBounds(206, 708, 70, 70);
    menuButton->setBounds(284, 706, 82, 34);
    backButton->setBounds(284, 748, 82, 34);

    // Pattern and set, each display with its small knob.
    oleds[13]->setBounds(390, 704, 140, 44);
    knobs[13]->setBounds(538, 705, 46, 46);
    oleds[14]->setBounds(390, 754, 140, 44);
    knobs[14]->setBounds(538, 755, 46, 46);

    // The channel strip.
    for (int i = 15; i <= 19; ++i)
        knobs[static_cast<size_t>(i)]->setBounds(606 + 76 * (i - 15), 702, 72, 86);

    // PLAY, REC, FILL over STROBE, VARY, UNDO.
    for (int i = 0; i < static_cast<int>(performButtons.size()); ++i)
        performButtons[static_cast<size_t>(i)]->setBounds(1004 + 154 * (i % 3), i < 3 ? 704 : 752, 148, 42);

    // The eight levels, the DJ filter and the space.
    for (int i = 20; i <= 27; ++i)
        knobs[static_cast<size_t>(i)]->setBounds(118 + 132 * (i - 20), 812, 124, 94);
    knobs[28]->setBounds(1188, 812, 124, 94);
    knobs[29]->setBounds(1320, 812, 124, 94);
}

wall::Layout KorvaneEditor::Content::buildWallLayout() const
{
    wall::Layout layout;
    layout.width = kWidth;
    layout.height = kHeight;
    layout.style = 5; // ASH
    layout.recesses = { { 6.0f, 44.0f, 1468.0f, 282.0f } };
    layout.lamps = { { 150.0f, 330.0f, 0.85f }, { 740.0f, 330.0f, 1.0f }, { 1330.0f, 330.0f, 0.85f } };
    layout.grooves = { { 207.0f, 392.0f, 207.0f, 680.0f }, { 962.0f, 392.0f, 962.0f, 680.0f },
                       { 16.0f, 683.0f, 1464.0f, 683.0f },  { 378.0f, 690.0f, 378.0f, 800.0f },
                       { 594.0f, 690.0f, 594.0f, 800.0f },  { 992.0f, 690.0f, 992.0f, 800.0f },
                       { 16.0f, 804.0f, 1464.0f, 804.0f } };

    // The header, the keys and the browser come and go over the wall: what
    // they hide must not decide where the wall's marks fall.
    for (auto* child : getChildren())
    {
        if (!child->isVisible() || child == &header || child == &keysPanel || child == &browser)
            continue;
        layout.covered.push_back(child->getBounds().toFloat());
    }
    for (const auto& area : kLabelAreas)
        layout.covered.push_back(area);
    return layout;
}
} // namespace kv
