#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace kv::window
{
// The panel is laid out once on this canvas; the window shows it scaled.
inline constexpr int kCanvasWidth = 1480;
inline constexpr int kCanvasHeight = 920;
// The smallest and largest window scale, so the panel stays readable and the
// window fits on a large screen.
inline constexpr double kMinScale = 0.55;
inline constexpr double kMaxScale = 1.6;

// The window scale for the setting "editorScale" (`setting`, as stored) and
// the primary display's user area (none without a display). A value that is
// not a positive finite number fits the canvas to the user area, keeping a
// margin for the window's frame, and never above 1; no display gives 1. The
// result is always within kMinScale..kMaxScale.
double scaleFor(juce::StringRef setting, std::optional<juce::Rectangle<int>> userArea);

// The editor's size at scale `s`, rounded to the nearest pixel (ties to even).
juce::Point<int> sizeFor(double scale);

// What "editorScale" stores for an editor `width` pixels wide: the scale with
// exactly three decimals ("0.850" for 1258).
juce::String settingFor(int width);

// The transform that fits the canvas into an editor of `width` x `height`,
// keeping its aspect and centring it.
juce::AffineTransform canvasTransform(int width, int height);
} // namespace kv::window
