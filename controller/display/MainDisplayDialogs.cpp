#include "controller/display/DisplayDrawing.h"
#include "controller/surface/MenuItems.h"
#include "controller/surface/Surface.h"

#include "model/Params.h"
#include "model/ValueText.h"
#include "sets/SetLibrary.h"

#include <algorithm>

// The main display's screens of the modes Menu, Save, Browse, About and
// Tempo, which the encoder works.

namespace kv
{
namespace
{
using namespace display;
using namespace oled;

constexpr int kVisibleRows = 4;
constexpr int kFirstRowBaseline = 26;
constexpr int kRowPitch = 11;
constexpr int kMenuValueRight = 125;

// The menu's value column: the settings the entries switch.
juce::String menuValue(const Surface& surface, int item)
{
    const dsp::EngineShared& engine = surface.processor->engineShared();
    switch (item)
    {
        // The tempo in use, which the host may set, not the tempo parameter.
        case menu::tempo: return formatValue(params()[param::grvTempo], surface.tempoShown(), true);
        case menu::sync: return engine.followHost.load() ? "HOST" : "OWN";
        case menu::midiIn: return engine.midiMode.load() != 0 ? "CHANNELS" : "SELECTED";
        case menu::quality: return surface.processor->highQuality() ? "HIGH" : "ECO";
        case menu::takeover: return kTakeoverNames[std::clamp(surface.takeover.load(), 0, kNumTakeoverModes - 1)];
        default: return {};
    }
}

} // namespace

void display::drawMenuList(const Surface& surface, OledCanvas& canvas)
{
    canvas.setFont(u8g2_font_helvB08_tf);
    canvas.drawUTF8(0, 11, "MENU");
    canvas.setFont(u8g2_font_5x7_tf);
    drawRight(canvas, 10, "BACK = done");

    // The cursor sits on the second row, except at the ends of the list.
    const int cursor = surface.menuCursor.load();
    const int first = cursor <= 0 ? 0 : std::min(cursor, kNumMenuItems - kVisibleRows + 1) - 1;
    for (int k = 0; k < kVisibleRows && first + k < kNumMenuItems; ++k)
    {
        const int item = first + k;
        drawListRow(canvas, kFirstRowBaseline + kRowPitch * k, kMenuItemNames[item], item == cursor,
                    menuValue(surface, item), kMenuValueRight);
    }
}

void display::drawSaveDialog(const Surface& surface, OledCanvas& canvas)
{
    const CurrentSet current = surface.processor->currentSet();
    const bool userSet = current.row == SetLibrary::kUserRow;

    canvas.setFont(u8g2_font_helvB08_tf);
    canvas.drawUTF8(0, 11, "SAVE SET");
    canvas.setFont(u8g2_font_7x14B_tf);
    canvas.drawUTF8(0, 31, canvas.fit(current.name, kWidth));

    // A factory set can only be saved as a new user set.
    const int choice = userSet ? surface.saveChoice.load() : 0;
    drawListRow(canvas, 43, "SAVE AS NEW", choice == 0);
    if (userSet)
        drawListRow(canvas, 54, "OVERWRITE", choice == 1);

    canvas.setFont(u8g2_font_5x7_tf);
    canvas.drawUTF8(0, 63, "CLICK save");
    drawRight(canvas, 63, "BACK cancel");
}

void display::drawBrowseList(const Surface& surface, OledCanvas& canvas)
{
    int row = surface.browseCategory.load();
    int index = surface.browseIndex.load();
    if (index < 0)
    {
        const CurrentSet current = surface.processor->currentSet();
        row = current.row;
        index = current.index;
    }
    const int count = SetLibrary::get().count(row);

    canvas.setFont(u8g2_font_helvB08_tf);
    canvas.drawUTF8(0, 11, canvas.fit(categoryLabel(row), 96));
    drawRight(canvas, 11, juce::String(index + 1) + "/" + juce::String(count));

    // The chosen set sits on the second row, except at the ends of the row's list.
    const int first = index <= 0 ? 0 : std::min(std::max(count, kVisibleRows) - kVisibleRows, index - 1);
    const SetLibrary& library = SetLibrary::get();
    for (int k = 0; k < kVisibleRows && first + k < count; ++k)
    {
        const int r = first + k;
        canvas.setFont(u8g2_font_6x10_tf);
        drawListRow(canvas, kFirstRowBaseline + kRowPitch * k, canvas.fit(library.name(row, r), 120), r == index);
    }
}

void display::drawAbout(OledCanvas& canvas)
{
    canvas.setFont(u8g2_font_fub14_tf);
    drawCentred(canvas, 14, "KORVANE");
    canvas.setFont(u8g2_font_6x10_tf);
    drawCentred(canvas, 32, "Vessmark Studio");
    drawCentred(canvas, 44, "version 1.0");
    canvas.setFont(u8g2_font_5x7_tf);
    drawCentred(canvas, 58, juce::String((int) SetLibrary::get().factorySets.size()) + " factory sets");
}

void display::drawTempo(const Surface& surface, OledCanvas& canvas)
{
    const dsp::EngineShared& engine = surface.processor->engineShared();
    canvas.setFont(u8g2_font_helvB08_tf);
    canvas.drawUTF8(0, 11, "TEMPO");
    canvas.setFont(u8g2_font_5x7_tf);
    drawRight(canvas, 10, engine.hostPlaying.load() ? "THE HOST'S" : "TURN to set");
    // The tempo in use, which the host may set, not the tempo parameter.
    canvas.setFont(u8g2_font_logisoso24_tf);
    drawCentred(canvas, 50, tempoText(surface.tempoShown()));
    canvas.setFont(u8g2_font_5x7_tf);
    drawCentred(canvas, 62, "BPM   CLICK = done");
}
} // namespace kv
