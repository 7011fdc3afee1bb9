#include "editor/OledView.h"

#include "editor/Theme.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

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
// The screen's transfer curve, as a power, for turning averaged light back
// into a pixel value.
constexpr float kScreenGamma = 2.2f;

// How much of each source pixel (of `sourceCount`) falls into each of
// `destCount` equal cells laid over the same length, as a share of the cell:
// weights[d][s]. A cell is wider than a source pixel, so at most two cells
// share one.
std::vector<std::vector<float>> boxWeights(int sourceCount, int destCount)
{
    std::vector<std::vector<float>> weights((size_t) destCount, std::vector<float>((size_t) sourceCount, 0.0f));
    const double cell = (double) sourceCount / (double) destCount;
    for (int d = 0; d < destCount; ++d)
    {
        const double from = d * cell;
        const double to = (d + 1) * cell;
        for (int s = (int) std::floor(from); s < std::min((int) std::ceil(to), sourceCount); ++s)
            weights[(size_t) d][(size_t) s] = (float) ((std::min(to, s + 1.0) - std::max(from, (double) s)) / cell);
    }
    return weights;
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

void OledView::reducePixels(int width, int height)
{
    // Each screen pixel gives off the light of the display pixels over it,
    // in proportion to the area they cover (a box filter), so a lone pixel
    // between two screen pixels lights both dimly instead of vanishing or
    // doubling. The light is averaged, not the pixel values: a screen pixel
    // half covered by a lit one shows at 0.5^(1/2.2), about 73 %, of the lit
    // value, which is what the eye sees of half the light.
    const std::vector<std::vector<float>> across = boxWeights(kColumns, width);
    const std::vector<std::vector<float>> down = boxWeights(rows, height);
    std::vector<float> rowsReduced((size_t) (rows * width), 0.0f);
    for (int y = 0; y < rows; ++y)
    {
        const uint8_t* page = lastFrame + (y / 8) * kColumns;
        const uint8_t bit = (uint8_t) (1u << (y % 8));
        for (int x = 0; x < kColumns; ++x)
            if ((page[x] & bit) != 0)
                for (int d = 0; d < width; ++d)
                    rowsReduced[(size_t) (y * width + d)] += across[(size_t) d][(size_t) x];
    }

    reducedImage = juce::Image(juce::Image::ARGB, width + 2, height + 2, true);
    const juce::Image::BitmapData data(reducedImage, juce::Image::BitmapData::writeOnly);
    for (int d = 0; d < height; ++d)
        for (int x = 0; x < width; ++x)
        {
            float light = 0.0f;
            for (int y = 0; y < rows; ++y)
                light += down[(size_t) d][(size_t) y] * rowsReduced[(size_t) (y * width + x)];
            if (light > 0.0f)
                data.setPixelColour(x + 1, d + 1,
                                    theme::oled.withAlpha(std::pow(std::min(light, 1.0f), 1.0f / kScreenGamma)));
        }
    reducedStale = false;
}

void OledView::drawReduced(juce::Graphics& g, juce::Rectangle<float> screen, float physicalScale)
{
    // Whole screen pixels only, rounded down, so that the image drawn over
    // the glass is stretched a hair rather than shrunk: a nearest-neighbour
    // stretch of 1 or more gives every one of its pixels a screen pixel. The
    // border pixel on each side takes the glass's blurred edge.
    const int width = (int) std::floor(screen.getWidth() * physicalScale);
    const int height = (int) std::floor(screen.getHeight() * physicalScale);
    if (width < 1 || height < 1)
        return;
    if (reducedStale || reducedImage.getWidth() != width + 2 || reducedImage.getHeight() != height + 2)
        reducePixels(width, height);
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    g.drawImage(reducedImage, screen.expanded(1.0f / physicalScale));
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
    const juce::Rectangle<float> screen((float) kInset, (float) kInset, std::max(w - 2 * kInset, 0.0f),
                                        std::max(h - 2 * kInset, 0.0f));

    g.fillAll(kBezel);
    g.setColour(kBezelEdge);
    g.drawRect(juce::Rectangle<float>(0.5f, 0.5f, std::max(w - 1.0f, 0.0f), std::max(h - 1.0f, 0.0f)), 1.0f);
    g.setColour(kGlass);
    g.fillRect(screen);
    g.drawImage(cellImage, screen);

    g.setOpacity(kGlowOpacity);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.drawImage(pixelImage, screen.expanded(kGlowSpread * cellScale));
    g.setOpacity(1.0f);
    const float physicalScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (physicalScale * cellScale >= kWholePixel)
    {
        g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
        g.drawImage(pixelImage, screen);
    }
    else
    {
        drawReduced(g, screen, physicalScale);
    }

    g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(kSheenAlpha), screen.getX(), screen.getY(),
                                           juce::Colours::white.withAlpha((juce::uint8) 0), screen.getX(),
                                           screen.getY() + screen.getHeight() / 2.0f, false));
    g.fillRect(screen.withHeight(screen.getHeight() / 2.0f));
}
} // namespace kv
