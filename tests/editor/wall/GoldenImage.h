#pragma once

// Golden pictures of the wall, compared pixel for pixel after decoding.
//
// To regenerate every golden after an intended change of the picture, run the
// golden tests with KORVANE_UPDATE_GOLDENS=1, for example
//
//   KORVANE_UPDATE_GOLDENS=1 ctest --test-dir build/release -R WallGolden
//
// and look at the new files before committing them. A test that fails writes
// what it got to wall-got/ in the build folder of the tests.

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace kv::test
{
// The image against goldens/<name>.png.
testing::AssertionResult matchesGoldenPng(const juce::Image& image, const juce::String& name);

// The image against the digest in goldens/<name>.digest, for pictures too
// large to keep as files.
testing::AssertionResult matchesGoldenDigest(const juce::Image& image, const juce::String& name);

// FNV-1a over the size and every pixel's alpha, red, green and blue.
uint64_t pixelDigest(const juce::Image& image);

// Every byte of the image's pixels, row by row, in memory order.
inline std::vector<uint8_t> pixelBytes(const juce::Image& image)
{
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    std::vector<uint8_t> bytes;
    const auto rowBytes = static_cast<size_t>(data.width * data.pixelStride);
    for (int y = 0; y < data.height; ++y)
        bytes.insert(bytes.end(), data.getLinePointer(y), data.getLinePointer(y) + rowBytes);
    return bytes;
}
} // namespace kv::test
