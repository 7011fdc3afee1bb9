#include "editor/widgets/OledView.h"

#include "editor/theme/Theme.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kv
{
namespace
{
const juce::Colour kBezel { 0xff030303u };
const juce::Colour kBezelEdge { 0xff2a2a2au };
const juce::Colour kGlass { 0xff010101u };
const juce::Colour kCell { 0xff141618u };

// The glass starts this far inside the bezel.
constexpr int kInset = 6;
// An unlit cell fills this share of its pitch, so the grid shows between cells.
constexpr float kCellShare = 0.7f;
constexpr float kCellOffset = 0.25f;
// The glow: the lit pixels again, smoothed and spread by this many cells.
constexpr float kGlowSpread = 1.2f;
constexpr float kGlowOpacity = 0.3f;
// The sheen over the upper half of the glass.
constexpr juce::uint8 kSheenAlpha = 0x0b;

// From one screen pixel per display pixel up, each display pixel is a solid
// block of screen pixels; a scale this close to 1 counts as 1.
constexpr float kWholePixel = 1.0f - 1e-4f;

// Where a component's top left corner lies in the screen pixels of whatever
// paints it, `physicalScale` screen pixels to its unit: its place in its
// top-level component (the window, or the component a picture is taken of)
// at the top level's own scale.
juce::Point<float> physicalOrigin(const juce::Component& c, float physicalScale)
{
    const juce::Component* top = c.getTopLevelComponent();
    const juce::Point<float> origin = top->getLocalPoint(&c, juce::Point<float>());
    const float unit = top->getLocalPoint(&c, juce::Point<float>(1.0f, 0.0f)).getDistanceFrom(origin);
    return origin * (unit > 0.0f ? physicalScale / unit : physicalScale);
}

// The two small displays beside the pattern and set knobs are drawn at 1:1.
float cellScaleOf(int display) noexcept
{
    return display == 13 || display == 14 ? 1.0f : 1.25f;
}
} // namespace

OledView::OledView(KorvaneProcessor& owner, int display)
    : processor(owner),
      displayIndex(std::clamp(display, 0, kMainDisplay)),
      rows(displayIndex == kMainDisplay ? 64 : 32),
      cellScale(cellScaleOf(displayIndex)),
      pixelImage(juce::Image::ARGB, kColumns, rows, true),
      cellImage(juce::Image::ARGB, juce::roundToInt(kColumns * cellScale), juce::roundToInt(rows * cellScale), true)
{
    setOpaque(true);
    setWantsKeyboardFocus(false);
    {
        juce::Graphics g(cellImage);
        g.setColour(kCell);
        const float side = kCellShare * cellScale;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < kColumns; ++x)
                g.fillRect((float) x * cellScale + kCellOffset, (float) y * cellScale + kCellOffset, side, side);
    }
    refresh();
}

bool OledView::refresh()
{
    uint8_t frame[sizeof(lastFrame)] = {};
    const int bytes = frameBytes();
    {
        Surface& surface = *processor.surface;
        const juce::SpinLock::ScopedLockType sl(surface.mirrorLock);
        std::memcpy(frame, surface.mirror[displayIndex], (size_t) bytes);
    }
    if (std::memcmp(frame, lastFrame, (size_t) bytes) == 0)
        return false;
    std::memcpy(lastFrame, frame, (size_t) bytes);
    drawPixels();
    repaint();
    return true;
}

void OledView::drawPixels()
{
    // The display's page layout: byte x + 128 * (y / 8), bit y % 8.
    const juce::Image::BitmapData data(pixelImage, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < rows; ++y)
    {
        const uint8_t* page = lastFrame + (y / 8) * kColumns;
        const uint8_t bit = (uint8_t) (1u << (y % 8));
        for (int x = 0; x < kColumns; ++x)
            data.setPixelColour(x, y, (page[x] & bit) != 0 ? theme::oled : juce::Colours::transparentBlack);
    }
    reducedStale = true;
}

void OledView::reducePixels(const OledReduction::Geometry& geometry)
{
    reduction.reduce(lastFrame, rows, geometry);
    const OledReduction::Geometry& g = reduction.geometry();
    if (reducedImage.getWidth() != g.width + 2 || reducedImage.getHeight() != g.height + 2)
        reducedImage = juce::Image(juce::Image::ARGB, g.width + 2, g.height + 2, true);
    else
        reducedImage.clear(reducedImage.getBounds());
    const juce::Image::BitmapData data(reducedImage, juce::Image::BitmapData::writeOnly);
    for (int v = 0; v < g.height; ++v)
        for (int u = 0; u < g.width; ++u)
            if (reduction.isLit(u, v))
                data.setPixelColour(u + 1, v + 1, theme::oled);
    reducedStale = false;
}

juce::Rectangle<float> OledView::glass() const noexcept
{
    return { (float) kInset, (float) kInset, std::max((float) getWidth() - 2 * kInset, 0.0f),
             std::max((float) getHeight() - 2 * kInset, 0.0f) };
}

OledReduction::Geometry OledView::reducedGeometry(float physicalScale) const
{
    const juce::Rectangle<float> screen = glass();
    const juce::Point<float> origin = physicalOrigin(*this, physicalScale);
    const float left = origin.x + screen.getX() * physicalScale;
    const float top = origin.y + screen.getY() * physicalScale;
    OledReduction::Geometry r;
    r.width = std::min((int) std::ceil(left + screen.getWidth() * physicalScale) - (int) std::floor(left),
                       OledReduction::kMaxWidth);
    r.height = std::min((int) std::ceil(top + screen.getHeight() * physicalScale) - (int) std::floor(top),
                        OledReduction::kMaxHeight);
    r.pitch = cellScale * physicalScale;
    r.offsetX = left - std::floor(left);
    r.offsetY = top - std::floor(top);
    if (r.width < 1 || r.height < 1)
        r.width = r.height = 0;
    return r;
}

void OledView::drawReduced(juce::Graphics& g, float physicalScale)
{
    // The reduction is laid on the screen's own pixel grid and drawn one to
    // one, so every pixel of it is one screen pixel. Should the place on
    // screen be misjudged (a picture taken of a part of the window), the one
    // to one drawing still shows each of them once, only off by a fraction.
    const OledReduction::Geometry r = reducedGeometry(physicalScale);
    if (r.width < 1 || r.height < 1)
        return;
    const juce::Rectangle<float> screen = glass();
    const juce::Point<float> origin = physicalOrigin(*this, physicalScale);
    const float firstX = std::floor(origin.x + screen.getX() * physicalScale);
    const float firstY = std::floor(origin.y + screen.getY() * physicalScale);
    if (reducedStale || r != reduction.geometry())
        reducePixels(r);
    // The image's border pixel sits one screen pixel before the first; a
    // hundredth of a pixel to the left, so that each screen pixel samples
    // well inside its own image pixel.
    const juce::AffineTransform placed = juce::AffineTransform::translation(firstX - 1.0f - origin.x - 0.01f,
                                                                            firstY - 1.0f - origin.y - 0.01f)
                                             .scaled(1.0f / physicalScale);
    // The glow spreads the reduced pixels, which may sit a screen pixel or two
    // from where the display's own would.
    const juce::Rectangle<float> area = reducedImage.getBounds().toFloat().transformedBy(placed);
    g.setOpacity(kGlowOpacity);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.drawImage(reducedImage, area.expanded(kGlowSpread * cellScale));
    g.setOpacity(1.0f);
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed(reducedImage, placed);
}

void OledView::mouseUp(const juce::MouseEvent& e)
{
    if (! e.mouseWasDraggedSinceMouseDown() && onClick)
        onClick();
}

void OledView::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (onWheel)
        onWheel(wheel.deltaY);
}

void OledView::paint(juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const juce::Rectangle<float> screen = glass();

    g.fillAll(kBezel);
    g.setColour(kBezelEdge);
    g.drawRect(juce::Rectangle<float>(0.5f, 0.5f, std::max(w - 1.0f, 0.0f), std::max(h - 1.0f, 0.0f)), 1.0f);
    g.setColour(kGlass);
    g.fillRect(screen);
    g.drawImage(cellImage, screen);

    const float physicalScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (physicalScale * cellScale >= kWholePixel)
    {
        g.setOpacity(kGlowOpacity);
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        g.drawImage(pixelImage, screen.expanded(kGlowSpread * cellScale));
        g.setOpacity(1.0f);
        g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
        g.drawImage(pixelImage, screen);
    }
    else
    {
        drawReduced(g, physicalScale);
    }

    g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(kSheenAlpha), screen.getX(), screen.getY(),
                                           juce::Colours::white.withAlpha((juce::uint8) 0), screen.getX(),
                                           screen.getY() + screen.getHeight() / 2.0f, false));
    g.fillRect(screen.withHeight(screen.getHeight() / 2.0f));
}
} // namespace kv
