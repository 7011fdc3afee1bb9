// What the set browser paints: its panel, the tab column, the detail pane
// with its pattern miniature, the status line and the tile grid. What it
// does is SetBrowser.cpp.

#include "editor/browser/BrowserGeometry.h"
#include "editor/browser/SetBrowser.h"

#include "controller/display/DisplayDrawing.h"

#include "editor/theme/Theme.h"
#include "model/Choices.h"
#include "model/Params.h"
#include "model/Vocabulary.h"
#include "processor/PluginProcessor.h"
#include "sets/SetLibrary.h"

#include <algorithm>
#include <iterator>

namespace kv
{
namespace
{
using browser::tabBounds;
using browser::tileBounds;

const juce::Colour kPanel { 0xff111111u };
const juce::Colour kActiveTab { 0xff1e1e1eu };
const juce::Colour kTileSelected { 0xff222222u };
const juce::Colour kTileHover { 0xff1c1c1cu };
const juce::Colour kTile { 0xff151515u };
const juce::Colour kTileEdge { 0xff262626u };
const juce::Colour kCellBeat { 0xff2a2a2au };
const juce::Colour kCellOff { 0xff1e1e1eu };

const char* const kHelpText = "Click to hear a set, double-click to keep it. Arrows step, Return closes. "
                              "While it plays, a new set takes over at once, in time.";

// The detail pane's pattern miniature: the third pattern, up to 32 steps.
constexpr int kShownPattern = 2;
// The pane's width is always divided into this many cells, so a shorter track leaves the right
// side empty and a longer one is cut off after step 32.
constexpr int kMiniSteps = 32;
constexpr int kVelocityAccent = 112; // from here a step shows red

// "128.0 BPM    F# MINOR"
juce::String keyLine(const Set& set)
{
    // The sizes are read from the tables themselves, so adding a note name or a scale there needs
    // no change here.
    constexpr int kNotes = static_cast<int>(std::size(choice::kNoteNames));
    constexpr int kScaleCount = static_cast<int>(std::size(choice::kScales));
    return juce::String(set.values[param::grvTempo], 1) + " BPM    "
           + choice::kNoteNames[display::choiceIndex(set.values[param::grvRoot], kNotes)] + " "
           + choice::kScales[display::choiceIndex(set.values[param::grvScale], kScaleCount)];
}

// Draws one row per track, with the name on the left and the steps to its right. At w = 372 the
// label takes 52 and each step gets (372 - 52) / 32 = 10 pixels.
void paintMiniature(juce::Graphics& g, const PatternData& pattern, float x, float y, float w)
{
    constexpr float kRowHeight = 13.0f;
    const float labelWidth = std::min(w, 52.0f);
    const float pitch = (w - labelWidth) / kMiniSteps;
    for (int t = 0; t < kNumTracks; ++t)
    {
        const float rowY = y + kRowHeight * t;
        g.setColour(theme::textFaint);
        g.setFont(theme::caps(9.0f));
        g.drawText(kTrackNames[t], juce::Rectangle<float>(x, rowY, labelWidth, kRowHeight),
                   juce::Justification::centredLeft, true);
        const TrackData& track = pattern.tracks[static_cast<size_t>(t)];
        // A stored length of 0 still shows one step, and a length of 64 shows the first 32, so k
        // stays below both the track's length (when that is at least 1) and the grid's width.
        const int shown = std::min(std::max(track.length, 1), kMiniSteps);
        for (int k = 0; k < shown; ++k)
        {
            const Step step = Step::fromWord(track.steps[static_cast<size_t>(k)]);
            // Steps that are off are a shade lighter at k = 0, 4, 8 and so on, which makes the
            // beats countable in an empty row. Steps below the accent are white with an alpha that
            // grows with velocity: 1 gives about 0.30, 64 about 0.60 and 111 about 0.82, so even
            // the softest stands out from an off cell.
            if (! step.on)
                g.setColour(k % 4 == 0 ? kCellBeat : kCellOff);
            else if (step.velocity >= kVelocityAccent)
                g.setColour(theme::red);
            else
                g.setColour(theme::white.withAlpha(std::max(step.velocity, 1) * 0.6f / 127.0f + 0.3f));
            // The inset leaves gaps between neighbours: at a pitch of 10 a cell is 8.5 wide, and
            // its 9 pixels of height sit 2 from the top and bottom of the 13 pixel row.
            g.fillRect(x + labelWidth + k * pitch + 0.5f, rowY + 2.0f, pitch - 1.5f, 9.0f);
        }
    }
}
} // namespace

// Paints from back to front: surroundings, panel, then the texts over it. Several positions are
// taken from the viewport and the two text editors, so these must have their bounds before the
// texts can line up with them. The tiles are painted separately by Grid::paint.
void SetBrowser::paint(juce::Graphics& g)
{
    const auto panel = panelBounds();
    const int px = panel.getX();
    const int py = panel.getY();

    {
        // The panel is opaque: the dimming and its shadow are only blended
        // where they show, which halves the cost of a repaint.
        const juce::Graphics::ScopedSaveState outside(g);
        // This exclusion must end with the block: the saved state restores the clip, and without
        // that nothing drawn inside the panel below would appear.
        g.excludeClipRegion(panel);
        g.fillAll(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0xb2)));
        g.setColour(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x80)));
        // The shadow reaches 6 pixels past the left and right edges and 14 below the bottom, but
        // starts 2 below the top, so it seems to fall downwards.
        g.fillRect(px - 6, py + 2, panel.getWidth() + 12, panel.getHeight() + 12);
    }
    g.setColour(kPanel);
    g.fillRect(panel);
    g.setColour(theme::plateEdge);
    g.drawRect(panel, 1);
    g.setColour(theme::red);
    // Drawn after the outline so that the red strip covers its top edge.
    g.fillRect(px, py, panel.getWidth(), 3);

    g.setColour(theme::white);
    g.setFont(theme::caps(30.0f));
    g.drawText("SETS", px + 22, py + 18, 200, 40, juce::Justification::centredLeft, true);

    paintTabs(g, panel, processor.currentSet().row);

    if (searching)
    {
        g.setColour(theme::textDim);
        g.setFont(theme::caps(11.0f));
        g.drawText(resultsText(), viewport.getX(), py + 60, 300, 14, juce::Justification::centredLeft, true);
    }

    // With nothing selected this is null and the detail area keeps the plain panel colour.
    if (const Entry* entry = selectedEntry())
        paintDetail(g, *entry, panel);

    const auto field = nameEditor.getBounds();
    g.setColour(theme::textFaint);
    g.setFont(theme::caps(11.0f));
    g.drawText("SAVE WHAT IS PLAYING", field.getX(), field.getY() - 22, field.getWidth(), 14,
               juce::Justification::centredLeft, true);
    g.setColour(theme::plateEdge);
    g.fillRect(field.getX(), field.getY() - 32, field.getWidth(), 1);

    paintStatus(g, panel);
}

void SetBrowser::paintTabs(juce::Graphics& g, juce::Rectangle<int> panel, int currentRow)
{
    const SetLibrary& lib = SetLibrary::get();
    for (int row = 0; row < SetLibrary::kNumRows; ++row)
    {
        // tabBounds counts from the panel's corner, so the panel's position is added to get this
        // component's coordinates.
        const juce::Rectangle<int> area = tabBounds(row) + panel.getPosition();
        const int tx = area.getX();
        const int ty = area.getY();
        // During a search no tab is highlighted; each tile then names its own category instead.
        const bool active = row == tab && ! searching;
        if (active)
        {
            g.setColour(kActiveTab);
            g.fillRect(area);
            g.setColour(theme::red);
            g.fillRect(area.withWidth(3));
        }
        if (row == SetLibrary::kUserRow)
        {
            g.setColour(theme::plateEdge);
            g.fillRect(tx, ty - 6, area.getWidth(), 1);
        }
        // The square marks the row of the loaded set, whichever tab is open, so it can appear on
        // an inactive tab and during a search.
        if (row == currentRow)
        {
            g.setColour(theme::red);
            g.fillRect(tx + 12, ty + 13, 6, 6);
        }
        g.setColour(active ? theme::white : theme::text.withAlpha(static_cast<juce::uint8>(0xbf)));
        g.setFont(theme::caps(15.0f));
        g.drawText(display::categoryLabel(row), tx + 28, ty, 182, area.getHeight(), juce::Justification::centredLeft, true);
        g.setColour(theme::textFaint);
        g.setFont(theme::number(11.0f));
        g.drawText(juce::String(lib.count(row)), tx, ty, 200, area.getHeight(), juce::Justification::centredRight, true);
    }
}

void SetBrowser::paintDetail(juce::Graphics& g, const Entry& entry, juce::Rectangle<int> panel)
{
    // The set is held in a local for the whole call, because the pattern reference taken below
    // points into it.
    const Set set = SetLibrary::get().copy(entry.row, entry.col);
    const int py = panel.getY();
    // The pane borrows its left edge and width from the rename editor, so moving that editor moves
    // all of these texts along with it.
    const int x = renameEditor.getX();
    const int w = renameEditor.getWidth();

    g.setColour(theme::red);
    g.setFont(theme::caps(11.0f));
    g.drawText(display::categoryLabel(entry.row), x, py + 76, w, 16, juce::Justification::centredLeft, true);
    if (! renaming)
    {
        g.setColour(theme::white);
        g.setFont(theme::caps(34.0f));
        // A long name is squeezed to no less than 80% of its width on a single line before it is
        // shortened.
        g.drawFittedText(entry.name.toUpperCase(), x, py + 92, w, 44, juce::Justification::topLeft, 1, 0.8f);
    }
    g.setColour(theme::textDim);
    g.setFont(theme::number(13.0f));
    g.drawText(keyLine(set), x, py + 148, w, 18, juce::Justification::centredLeft, true);

    const PatternData& pattern = set.patterns[kShownPattern];
    g.setColour(theme::textFaint);
    g.setFont(theme::caps(10.0f));
    // The number is written out by hand and has to agree with kShownPattern, where index 2 is the
    // third pattern.
    g.drawText("PATTERN 3  " + pattern.name.toUpperCase(), x, py + 180, w, 14, juce::Justification::centredLeft,
               true);
    paintMiniature(g, pattern, static_cast<float>(x), static_cast<float>(py + 198), static_cast<float>(w));
}

void SetBrowser::paintStatus(juce::Graphics& g, juce::Rectangle<int> panel)
{
    // Starting 250 in and being 270 narrower than the panel leaves a margin of 20 on the right.
    const juce::Rectangle<int> line(panel.getX() + 250, panel.getBottom() - 38, panel.getWidth() - 270, 26);
    const juce::String status = liveStatus();
    // The help text shows only while there is no status, so a message replaces it and it returns
    // once the status is empty.
    if (status.isNotEmpty())
    {
        g.setColour(statusError ? theme::red : theme::text);
        g.setFont(theme::body(12.5f));
        g.drawText(status, line, juce::Justification::centredLeft, true);
    }
    else
    {
        g.setColour(theme::textFaint);
        g.setFont(theme::body(12.0f));
        g.drawText(kHelpText, line, juce::Justification::centredLeft, true);
    }
}

void SetBrowser::Grid::paint(juce::Graphics& g)
{
    const auto& items = browser.items;
    if (items.empty())
    {
        g.setColour(theme::textDim);
        g.setFont(theme::body(14.0f));
        g.drawText(emptyText(), 0, 0, getWidth(), 80, juce::Justification::centred, true);
        return;
    }

    const CurrentSet current = browser.processor.currentSet();
    const juce::Rectangle<int> clip = g.getClipBounds();
    // Without a valid selection this becomes -1, which matches no tile index, so a leftover
    // browser.selected cannot highlight a tile.
    const int selected = browser.selectedEntry() != nullptr ? browser.selected : -1;
    for (size_t i = 0; i < items.size(); ++i)
    {
        const int index = static_cast<int>(i);
        const juce::Rectangle<int> tile = tileBounds(index);
        // Only tiles touching the area being redrawn are painted, which keeps scrolling and hover
        // repaints cheap in a long list.
        if (! tile.intersects(clip))
            continue;
        const Entry& entry = items[i];
        const bool isSelected = index == selected;
        // Compared by row and column rather than by place in the list, so the loaded set is also
        // found among search results, where the two differ.
        const bool loaded = entry.row == current.row && entry.col == current.index;
        const int tx = tile.getX();
        const int ty = tile.getY();

        // Selection wins over hover, so moving the mouse over the selected tile does not change
        // its fill.
        g.setColour(isSelected ? kTileSelected : index == hover ? kTileHover : kTile);
        g.fillRect(tile);
        g.setColour(isSelected ? theme::text.withAlpha(static_cast<juce::uint8>(0x73)) : kTileEdge);
        g.drawRect(tile, 1);
        if (loaded)
        {
            g.setColour(theme::red);
            g.fillRect(tx, ty, 4, kTileHeight);
        }

        g.setColour(theme::textFaint);
        g.setFont(theme::number(11.0f));
        // Columns count from 0 but are shown from 1 with two digits: column 0 reads "01" and
        // column 11 reads "12".
        g.drawText(juce::String(entry.col + 1).paddedLeft('0', 2), tx + 12, ty, 22, kTileHeight,
                   juce::Justification::centredLeft, true);

        g.setColour(loaded ? theme::white : theme::text.withAlpha(static_cast<juce::uint8>(0xe0)));
        g.setFont(theme::caps(15.0f));
        // Outside a search the name has the tile's full height to itself, and the continue skips
        // the category line below.
        if (! browser.searching)
        {
            g.drawText(entry.name, tx + 38, ty, 154, kTileHeight, juce::Justification::centredLeft, true);
            continue;
        }
        const float left = static_cast<float>(tx + 38);
        // The name's box ends at 4 + 24.8 = 28.8, exactly where the category's begins, so the two
        // lines sit close together without overlapping.
        g.drawText(entry.name, juce::Rectangle<float>(left, ty + 4.0f, 154.0f, 24.8f),
                   juce::Justification::bottomLeft, true);
        g.setColour(theme::textFaint);
        g.setFont(theme::caps(10.0f));
        g.drawText(display::categoryLabel(entry.row), juce::Rectangle<float>(left, ty + 28.8f, 154.0f, 19.2f),
                   juce::Justification::centredLeft, true);
    }
}
} // namespace kv
