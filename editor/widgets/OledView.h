#pragma once

#include "editor/widgets/OledReduction.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

namespace kv
{
class KorvaneProcessor;

// One of the controller's sixteen displays on screen: the frame the surface's
// frame thread last published for it, drawn as a grid of cells with a soft
// glow. It only shows and reports clicks and wheel moves; it does not claim
// the controller. Message thread.
class OledView final : public juce::Component
{
public:
    static constexpr int kMainDisplay = 15;
    static constexpr int kColumns = 128;

    // `displayIndex` 0..14 are the pot displays, 15 the main display (clamped).
    OledView(KorvaneProcessor& processor, int displayIndex);

    // Copies the display's published frame; when it differs from the one
    // shown, redraws the pixels and repaints. True when it repainted.
    bool refresh();

    void mouseUp(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint(juce::Graphics&) override;

    // A release that was not a drag.
    std::function<void()> onClick;
    // A wheel move, with its vertical delta.
    std::function<void(float deltaY)> onWheel;

    int getDisplayIndex() const noexcept { return displayIndex; }
    int getRows() const noexcept { return rows; }
    float getCellScale() const noexcept { return cellScale; }
    // The grid of unlit cells, and the lit pixels (128 x rows) over it.
    const juce::Image& getCellImage() const noexcept { return cellImage; }
    const juce::Image& getPixelImage() const noexcept { return pixelImage; }
    // Where the last paint below one screen pixel per display pixel put each
    // display pixel on the screen's pixels.
    const OledReduction& getReduction() const noexcept { return reduction; }
    // Where the display lies on the screen's pixels when its window paints it
    // at `physicalScale` screen pixels to the window's unit, at its place in
    // the window now: what a paint below one screen pixel per display pixel
    // reduces it onto. Empty (zero width) when it covers no screen pixel.
    OledReduction::Geometry reducedGeometry(float physicalScale) const;

private:
    KorvaneProcessor& processor;
    const int displayIndex;
    const int rows;
    const float cellScale;
    uint8_t lastFrame[1024] = {};
    juce::Image pixelImage;
    juce::Image cellImage;
    // The lit pixels fitted onto the screen's own pixels, for a window too
    // small to give every display pixel a screen pixel of its own; with a
    // transparent border of one pixel. Rebuilt when the frame or the size on
    // screen changes.
    OledReduction reduction;
    juce::Image reducedImage;
    bool reducedStale = true;

    int frameBytes() const noexcept { return kColumns * rows / 8; }
    void drawPixels();
    // The glass, inside the bezel.
    juce::Rectangle<float> glass() const noexcept;
    void drawReduced(juce::Graphics& g, float physicalScale);
    void reducePixels(const OledReduction::Geometry& geometry);
};
} // namespace kv
