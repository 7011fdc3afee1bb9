#pragma once

#include "editor/browser/SetBrowser.h"
#include "sets/SetLibrary.h"

// Where the set browser's tabs and tiles sit: shared by what it paints and
// what its mouse hits, so the two never disagree.
namespace kv::browser
{
// The tab column.
inline constexpr int kTabX = 20;
inline constexpr int kTabWidth = 210;
inline constexpr int kTabTop = 76;
inline constexpr int kTabPitch = 36;
inline constexpr int kTabHeight = 32;
inline constexpr int kUserTabGap = 10; // the user tab sits apart from the styles

// A tab of the column, within the browser's panel.
inline juce::Rectangle<int> tabBounds(int row)
{
    const int y = kTabTop + kTabPitch * row + (row == SetLibrary::kUserRow ? kUserTabGap : 0);
    return { kTabX, y, kTabWidth, kTabHeight };
}

// A tile, within the grid.
inline juce::Rectangle<int> tileBounds(int index)
{
    return { (index % SetBrowser::kColumns) * SetBrowser::kTilePitchX,
             (index / SetBrowser::kColumns) * SetBrowser::kTilePitchY, SetBrowser::kTileWidth,
             SetBrowser::kTileHeight };
}
} // namespace kv::browser
