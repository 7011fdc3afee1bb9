#pragma once

#include "controller/display/OledCanvas.h"
#include "support/GoldenImage.h"

#include <gtest/gtest.h>

namespace kv::test
{
// The display goldens: P1 images in tests/goldens/displays/, and the build
// folder's display-mismatches/ for what a failing comparison leaves.
GoldenStore displayGoldens();

// The canvas compared pixel for pixel with the golden frame <name>.pbm. A
// mismatch leaves <name>.pbm (what was drawn) and, when the sizes agree,
// <name>.diff.pbm (differing pixels lit) in the mismatch folder and names the
// first differing pixel; a passing comparison removes what an earlier failing
// one left of that name. A golden that is missing or not a readable P1 image
// fails naming the file. Goldens change only through the picture tool
// (korvane_display_shots --goldens), never here.
testing::AssertionResult matchesGoldenFrame(const OledCanvas& canvas, const juce::String& name,
                                            const GoldenStore& store = displayGoldens());
} // namespace kv::test
