#include "editor/OledView.h"

#include "editor/Theme.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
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
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    g.drawImage(pixelImage, screen);

    g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(kSheenAlpha), screen.getX(), screen.getY(),
                                           juce::Colours::white.withAlpha((juce::uint8) 0), screen.getX(),
                                           screen.getY() + screen.getHeight() / 2.0f, false));
    g.fillRect(screen.withHeight(screen.getHeight() / 2.0f));
}
} // namespace kv
