/*
 * Draws a push button with a light and one or two caption lines, and turns mouse presses into
 * either button messages for the controller surface or a callback. mouseDown picks the route, and
 * pressSent records that the surface was told, so mouseUp or the destructor can send the matching
 * release. The light is independent of the press: refresh polls the rule and keeps the answer in
 * lit, and paint draws from that flag without asking the rule again.
 */
#include "editor/widgets/PanelButton.h"

#include "editor/widgets/ClaimController.h"

#include <algorithm>

namespace kv
{
namespace
{
const juce::Colour kBodyTop { 0xff252525u };
const juce::Colour kBodyBottom { 0xff121212u };
const juce::Colour kPressedTop { 0xff141414u };
const juce::Colour kPressedBottom { 0xff1a1a1au };
const juce::Colour kOutline { 0xff343434u };
const juce::Colour kLightOff { 0xff2e2e2eu };

constexpr float kCorner = 2.0f;
constexpr float kCaptionX = 23.0f;
constexpr int kLightX = 9;
constexpr int kLightSize = 6;
constexpr int kGlowSize = 12;
// With a second line, the main caption takes this share of the height.
constexpr float kLabelShare = 0.56f;
} // namespace

PanelButton::PanelButton(KorvaneProcessor& owner, const juce::String& caption, int buttonId,
                         std::function<bool()> lightRule)
    : processor(owner), label(caption), id(buttonId), isOn(std::move(lightRule))
{
    // A click must leave the keyboard focus with the editor, whose shortcuts
    // would stop working otherwise.
    setWantsKeyboardFocus(false);
}

PanelButton::~PanelButton()
{
    // Tests pressSent rather than pressed, since a press that went to onClick, or had id 0, owes
    // the surface no release.
    if (pressSent)
        processor.surface->button(id, false);
}

void PanelButton::setSubLabel(const juce::String& text)
{
    if (text == subLabel)
        return;
    subLabel = text;
    repaint();
}

bool PanelButton::refresh()
{
    const bool now = isOn ? isOn() : false;
    if (now == lit)
        return false;
    lit = now;
    repaint();
    return true;
}

void PanelButton::mouseDown(const juce::MouseEvent&)
{
    pressed = true;
    claimController(processor);
    if (onClick)
        onClick();
    else if (id > 0)
    {
        processor.surface->button(id, true);
        pressSent = true;
    }
    repaint();
}

void PanelButton::mouseUp(const juce::MouseEvent&)
{
    pressed = false;
    if (pressSent)
    {
        pressSent = false;
        processor.surface->button(id, false);
    }
    repaint();
}

void PanelButton::paint(juce::Graphics& g)
{
    // One pixel is left free on each side; the clamp keeps a component narrower than 2 from giving
    // a negative size.
    const float W = (float) std::max(getWidth() - 2, 0);
    const float H = (float) std::max(getHeight() - 2, 0);
    const juce::Rectangle<float> body(1.0f, 1.0f, W, H);

    g.setGradientFill(juce::ColourGradient(pressed ? kPressedTop : kBodyTop, 1.0f, 1.0f,
                                           pressed ? kPressedBottom : kBodyBottom, 1.0f, H + 1.0f, false));
    g.fillRoundedRectangle(body, kCorner);

    g.setColour(lit ? accent.withAlpha((juce::uint8) 0xd9) : kOutline);
    g.drawRoundedRectangle(1.5f, 1.5f, W - 1.0f, H - 1.0f, kCorner, lit ? 1.4f : 1.0f);

    // True exactly when the highlight's width, W - 4, is above zero.
    if (W - 1.0f > 3.0f)
    {
        g.setColour(juce::Colours::white.withAlpha((juce::uint8) (pressed ? 0 : 13)));
        g.fillRect(3.0f, 2.0f, W - 4.0f, 1.0f);
    }

    // Centres the 6 pixel light on the body: with H = 28 the body spans 1 to 29 and the light 12
    // to 18, both centred on 15.
    const float y0 = H / 2.0f - 2.0f;
    if (lit)
    {
        g.setColour(accent.withAlpha((juce::uint8) 0x14));
        g.fillRoundedRectangle(body, kCorner);
        g.setColour(accent.withAlpha((juce::uint8) 0x59));
        g.fillRect((float) (kLightX - 3), y0 - 3.0f, (float) kGlowSize, (float) kGlowSize);
        g.setColour(accent);
    }
    else
        g.setColour(kLightOff);
    g.fillRect((float) kLightX, y0, (float) kLightSize, (float) kLightSize);

    // Room from the caption's left edge to the body's right edge, less a 4 pixel margin: a width
    // of 100 gives W = 98 and T = 72, so text ends at 95.
    const float T = std::max(std::max(W + 1.0f - kCaptionX, 0.0f) - 4.0f, 0.0f);
    g.setFont(theme::caps(12.0f));
    g.setColour(lit ? theme::text : theme::text.withAlpha((juce::uint8) 0xd1));
    if (subLabel.isEmpty())
    {
        g.drawText(label, juce::Rectangle<float>(kCaptionX, 1.0f, T, H), juce::Justification::centredLeft, true);
        return;
    }
    // The captions meet at this height: H = 50 gives 29, with the label above it and the second
    // line filling 29 to 51, the body's bottom.
    const float split = kLabelShare * H + 1.0f;
    g.drawText(label, juce::Rectangle<float>(kCaptionX, 3.0f, T, std::max(split - 3.0f, 0.0f)),
               juce::Justification::bottomLeft, true);
    g.setFont(theme::body(10.0f));
    g.setColour(lit ? theme::text.withAlpha((juce::uint8) 0xb2) : theme::textDim);
    g.drawText(subLabel, juce::Rectangle<float>(kCaptionX, split, T, H - kLabelShare * H),
               juce::Justification::topLeft, true);
}
} // namespace kv
