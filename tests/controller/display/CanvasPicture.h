#pragma once

#include "controller/display/OledCanvas.h"

#include <juce_core/juce_core.h>

namespace kv::test
{
// The canvas as a plain PBM image (P1), one character per pixel, lit = 1.
juce::String toPbm(const OledCanvas& canvas);

// Writes the canvas to $KORVANE_CANVAS_DIR/<name>.pbm when that variable is
// set, so a test's drawing can be looked at; does nothing otherwise.
void saveCanvasIfAsked(const OledCanvas& canvas, const juce::String& name);
} // namespace kv::test
