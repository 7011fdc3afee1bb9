#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

// Golden images: a picture a test draws, compared pixel for pixel with one
// kept in the source tree.
//
//   EXPECT_TRUE(kv::test::matchesGolden(image, "editor/tooltip"));
//       compares with tests/goldens/editor/tooltip.png
//   EXPECT_TRUE(kv::test::matchesGoldenDigest(image, "editor/window-1x"));
//       compares with the digest in tests/goldens/editor/window-1x.digest
//       (for large pictures that would weigh on the repository as PNGs)
//
// The comparison is exact, on decoded pixels: what the test drew goes through
// the same PNG encoding and decoding as the golden did, so translucent pixels
// compare alike too. A name is a path below tests/goldens/ without extension.
//
// On a mismatch the assertion fails naming the number of differing pixels and
// the first one, and writes into the build folder, under golden-mismatches/:
//   <name>.got.png    what the test drew
//   <name>.diff.png   differing pixels in magenta over a dimmed golden
//                     (PNG goldens of the same size only)
//
// A passing comparison leaves nothing there (it removes what an earlier
// failing run left of that name). A golden that is missing, unreadable or
// damaged fails the comparison naming the file.
//
// Goldens change only on request, never by a test on its own (a missing
// golden fails too). To write the goldens of the tests you run from what they
// draw now, set KORVANE_UPDATE_GOLDENS=1, for example
//   KORVANE_UPDATE_GOLDENS=1 ctest --test-dir build/release -R Tooltip
// then look at the new files and commit them. Such a run passes and prints
// every golden it wrote. It writes only goldens whose pixels (or digest)
// changed or that are missing, so `git status` shows the real changes; a PNG
// golden keeps the encoding it was committed in (an RGB file stays RGB as
// long as what was drawn is opaque), new ones are RGBA.
//
// The pictures are exact on Linux with this build's flags (no fast-math, no
// floating-point contraction) and the editor's embedded typefaces.
namespace kv::test
{
// Where goldens are read and mismatches written, and whether goldens are to
// be rewritten. The build's own: the source tree's tests/goldens/, the build
// folder's golden-mismatches/ and KORVANE_UPDATE_GOLDENS=1. Tests of the
// comparison itself point it at folders of their own.
struct GoldenStore
{
    juce::File goldens;
    juce::File mismatches;
    bool update = false;

    static GoldenStore ofBuild();
};

testing::AssertionResult matchesGolden(const juce::Image& image, const juce::String& name,
                                       const GoldenStore& store = GoldenStore::ofBuild());
testing::AssertionResult matchesGoldenDigest(const juce::Image& image, const juce::String& name,
                                             const GoldenStore& store = GoldenStore::ofBuild());

// Removes what an earlier failing comparison left of `name` below the store's
// mismatch folder (one file per suffix), and the folders that leaves empty,
// so that folder holds only the mismatches of the latest run.
void clearMismatches(const GoldenStore& store, const juce::String& name, std::initializer_list<const char*> suffixes);

// A 64-bit digest of the size and the decoded pixels (FNV-1a).
juce::uint64 pixelDigest(const juce::Image& image);

// The component painted into a new ARGB image at `scale` (works headless).
juce::Image snapshot(juce::Component& component, float scale = 1.0f);

// Every byte of the image's pixels, row by row, in memory order: for
// comparing two pictures drawn in the same test byte for byte.
inline std::vector<juce::uint8> pixelBytes(const juce::Image& image)
{
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    std::vector<juce::uint8> bytes;
    const auto rowBytes = static_cast<size_t>(data.width * data.pixelStride);
    for (int y = 0; y < data.height; ++y)
        bytes.insert(bytes.end(), data.getLinePointer(y), data.getLinePointer(y) + rowBytes);
    return bytes;
}
} // namespace kv::test
