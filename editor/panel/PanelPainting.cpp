// What the editor's panel paints behind its children: the concrete wall, the
// stencilled labels that name the blocks, the note beside the levels, the
// page strip and the red bar under the selected track key.

#include "editor/panel/ContentRules.h"
#include "editor/panel/EditorContent.h"
#include "editor/theme/Theme.h"
#include "processor/PluginProcessor.h"

#include <optional>

namespace kv
{
namespace
{
const juce::Colour kLabelShadow = juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x99));
const juce::Colour kDarkInk = juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x8c));

void drawLabel(juce::Graphics& g, const juce::String& text, float x, float y, juce::Colour colour)
{
    // The shadow goes first, a little to the right and below, so that the coloured text covers
    // most of it. The 700-unit box is only room for the text; longer text is shortened with an
    // ellipsis.
    g.setFont(theme::caps(10.5f));
    g.setColour(kLabelShadow);
    g.drawText(text, juce::Rectangle<float>(x + 0.8f, y + 0.9f, 700.0f, 14.0f), juce::Justification::centredLeft,
               true);
    g.setColour(colour);
    g.drawText(text, juce::Rectangle<float>(x, y, 700.0f, 14.0f), juce::Justification::centredLeft, true);
}

// The grid's fill: the wall's tone in the gap between the grid and the
// monitor, the average of the 3 x 3 pixels there. Nothing for a wall too
// small to hold that point.
std::optional<juce::Colour> sampleGridColour(const juce::Image& wall, float scale)
{
    // The point (1245, 200) is in unscaled units and scale turns it into image pixels: at 2 it
    // becomes (2490, 400).
    const int cx = juce::roundToInt(scale * 1245.0f);
    const int cy = juce::roundToInt(scale * 200.0f);
    // The block reaches one pixel to each side of its centre, so at scale 1 the wall must be at
    // least 1247 x 202. An invalid image has no size and also leaves here, before its pixels are
    // opened.
    if (cx < 1 || cy < 1 || cx + 1 >= wall.getWidth() || cy + 1 >= wall.getHeight())
        return std::nullopt;
    const juce::Image::BitmapData data(wall, juce::Image::BitmapData::readOnly);
    int red = 0;
    int green = 0;
    int blue = 0;
    for (int y = cy - 1; y <= cy + 1; ++y)
        for (int x = cx - 1; x <= cx + 1; ++x)
        {
            const juce::Colour pixel = data.getPixelColour(x, y);
            red += pixel.getRed();
            green += pixel.getGreen();
            blue += pixel.getBlue();
        }
    // Each sum is at most 9 * 255, so the quotient fits a byte; the division rounds down. The
    // result is opaque whatever the wall's alpha.
    return juce::Colour(static_cast<juce::uint8>(red / 9), static_cast<juce::uint8>(green / 9),
                        static_cast<juce::uint8>(blue / 9));
}
} // namespace

void KorvaneEditor::Content::paint(juce::Graphics& g)
{
    // The wall covers the whole component, so it must come before the labels.
    paintWall(g);
    paintLabels(g);
}

void KorvaneEditor::Content::paintWall(juce::Graphics& g)
{
    const float physical = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The grid's colour is sampled again only when fetch returns true, and not on every paint.
    if (wall::fetch(*wallCache, wallLayout, physical, wallImage, wallScale))
    {
        const auto sampled = sampleGridColour(wallImage, wallScale);
        // The comparison keeps this paint from asking for another grid repaint when the colour is
        // unchanged.
        if (sampled && *sampled != grid.background)
        {
            grid.background = *sampled;
            grid.repaint();
        }
    }
    if (!wallImage.isValid() || g.getClipBounds().isEmpty())
        return;
    // The scale comes from the image's real size and not from wallScale, so the image fills the
    // component at whatever resolution it has: one 3000 pixels wide on a 1500-wide component is
    // drawn at 0.5.
    const auto transform = wallImage.getWidth() > 0 && wallImage.getHeight() > 0
                               ? juce::AffineTransform::scale(static_cast<float>(getWidth()) / wallImage.getWidth(),
                                                              static_cast<float>(getHeight()) / wallImage.getHeight())
                               : juce::AffineTransform();
    g.drawImageTransformed(wallImage, transform);
}

void KorvaneEditor::Content::paintLabels(juce::Graphics& g) const
{
    const Surface& surface = *processor.surface;
    // Loaded once, so that the labels and the page strip below, which take the section as an
    // argument, agree within one paint even if it changes meanwhile.
    const int section = surface.section.load();
    const int page = surface.page.load();
    const int seqPage = surface.seqPage.load();
    const bool muteMode = surface.muteMode.load();

    drawLabel(g, "PAGE", 24.0f, 378.0f, theme::stencil);
    drawLabel(g, panel::sectionLabel(muteMode, section, surface.currentPage().title), 220.0f, 378.0f, theme::red);
    drawLabel(g, "SEQUENCE  /  " + panel::seqPageName(section, seqPage), 974.0f, 378.0f, theme::stencil);
    drawLabel(g, "MENU", 24.0f, 688.0f, theme::stencil);
    drawLabel(g, "PATTERN  /  SET", 390.0f, 688.0f, theme::stencil);
    drawLabel(g, panel::channelLabel(section), 606.0f, 688.0f, theme::stencil);
    drawLabel(g, "PERFORM", 1004.0f, 688.0f, theme::stencil);
    drawLabel(g, "MIX", 24.0f, 818.0f, theme::stencil);

    const juce::String note = "Eight levels,\nthe DJ filter\nand the space";
    // The dark copy is drawn one unit right and down, then the lighter one over it. Both need the
    // same size and line limit to break alike; the limit of 3 matches the text's own line breaks.
    g.setFont(theme::body(10.5f));
    g.setColour(kDarkInk);
    g.drawFittedText(note, juce::Rectangle<int>(25, 837, 88, 44), juce::Justification::topLeft, 3, 0.0f);
    g.setColour(theme::stencil.withMultipliedAlpha(0.75f));
    g.drawFittedText(note, juce::Rectangle<int>(24, 836, 88, 44), juce::Justification::topLeft, 3, 0.0f);

    const auto bars = panel::pageStrip(static_cast<int>(surface.pageList(section).size()));
    // One bar for each page of the section. A page number outside the list leaves them all dark.
    for (int i = 0; i < static_cast<int>(bars.size()); ++i)
    {
        g.setColour(i == page ? theme::red : kDarkInk);
        g.fillRect(bars[static_cast<size_t>(i)]);
    }

    g.setColour(theme::red);
    // Only x varies. Moving the bar takes a new underlineX and a repaint of the strip from y = 371
    // to 374.
    g.fillRect(juce::Rectangle<float>(underlineX, 371.0f, 102.0f, 3.0f));
}
} // namespace kv
