/*
 * Shows the state of the processor, the surface and the controller link in a row of chips, and
 * turns clicks into calls on them. A click handler leaves the chips' text alone: refresh() reads
 * the state back and hands it to Chip::setState, so display and state meet in one place. The
 * gradient and noise are rendered into one image that paint() copies and resized() throws away. A
 * process-wide count of announced save failures lets a new header tell old failures from
 * unannounced ones.
 */
#include "editor/panel/Header.h"

#include "controller/display/DisplayDrawing.h"

#include "editor/theme/Theme.h"
#include "editor/widgets/ClaimController.h"
#include "processor/PluginProcessor.h"
#include "sets/SetLibrary.h"

#include <algorithm>

namespace kv
{
namespace
{
const juce::Colour kChip { 0xff151515u };
const juce::Colour kChipHover { 0xff1f1f1fu };
const juce::Colour kBarTop { 0xff141414u };
const juce::Colour kBarBottom { 0xff0a0a0au };

// The noise generator: a 48-bit linear congruential step in 64-bit
// arithmetic, from a fixed seed, so the bar looks the same everywhere.
constexpr uint64_t kNoiseSeed = 1913;
constexpr uint64_t kNoiseMultiplier = 25214903917ull;
constexpr uint64_t kNoiseIncrement = 11;
constexpr double kNoiseOpacity = 0.025;

// The plate starts half a unit in and is one unit smaller than the component: 84 x 34 gives edges
// at 0.5 and 83.5 across, 0.5 and 33.5 down. The paint methods therefore add 0.5 to a width or
// height to get a position. An empty component gives zero sizes, not negative ones.
juce::Rectangle<float> chipArea(const juce::Component& c)
{
    return { 0.5f, 0.5f, static_cast<float>(std::max(c.getWidth() - 1, 0)),
             static_cast<float>(std::max(c.getHeight() - 1, 0)) };
}

// The fill and outline chips and arrows share.
void paintPlate(juce::Graphics& g, juce::Rectangle<float> area, bool hover, bool lit)
{
    g.setColour(hover ? kChipHover : kChip);
    g.fillRect(area);
    // JUCE draws the outline inside the rectangle, so the thicker lit line grows inwards and is
    // not cut off at the component's edge.
    g.setColour(lit ? theme::red : theme::plateEdge);
    g.drawRect(area, lit ? 1.4f : 1.0f);
}

} // namespace

void Header::Clickable::mouseEnter(const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void Header::Clickable::mouseExit(const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void Header::Clickable::mouseUp(const juce::MouseEvent& e)
{
    // JUCE sends the release to the component that was pressed, even when the pointer has left it,
    // so dragging off before letting go cancels the click. The second test matters for chips
    // without a handler, such as the CPU chip: calling an empty std::function throws.
    if (getLocalBounds().contains(e.getPosition()) && onClick)
        onClick();
}

bool Header::Chip::setState(const juce::String& newText, const juce::String& newSubText, bool newLit, bool newDot)
{
    if (newText == text && newSubText == subText && newLit == lit && newDot == dot)
        return false;
    text = newText;
    subText = newSubText;
    lit = newLit;
    dot = newDot;
    repaint();
    return true;
}

void Header::Chip::paint(juce::Graphics& g)
{
    const auto area = chipArea(*this);
    const float w = area.getWidth();
    const float h = area.getHeight();
    paintPlate(g, area, hover, lit);

    // Text starts 10 units inside the plate. With a dot, the 6-unit square ends at 16.5 and 8
    // units of space follow, which gives 24.5.
    float x = 10.5f;
    if (dot)
    {
        g.setColour(lit ? theme::red : theme::textFaint);
        g.fillRect(10.5f, h / 2 + 0.5f - 3.0f, 6.0f, 6.0f);
        x = 24.5f;
    }
    // From x to the plate's right edge, less 8 units of margin. The 84-wide SAVE chip has w = 83,
    // so 83.5 - 10.5 - 8 leaves 65. Both clamps keep a very narrow chip at 0.
    const float textWidth = std::max(std::max(w + 0.5f - x, 0.0f) - 8.0f, 0.0f);
    g.setColour(theme::text);
    // The two lines meet at the plate's middle: on a 36-high chip the caption sits at the bottom
    // of 2.5 to 18 and the second line at the top of 18 to 35.5.
    if (subText.isNotEmpty())
    {
        g.setFont(theme::caps(11.0f));
        g.drawText(text, juce::Rectangle<float>(x, 2.5f, textWidth, std::max(h / 2 + 0.5f - 2.5f, 0.0f)),
                   juce::Justification::bottomLeft, true);
        g.setColour(theme::textDim);
        g.setFont(theme::body(10.5f));
        g.drawText(subText, juce::Rectangle<float>(x, h / 2 + 0.5f, textWidth, h - h / 2),
                   juce::Justification::topLeft, true);
        return;
    }
    g.setFont(theme::caps(12.0f));
    g.drawText(text, juce::Rectangle<float>(x, 0.5f, textWidth, h),
               dot ? juce::Justification::centredLeft : juce::Justification::centred, true);
}

void Header::Arrow::paint(juce::Graphics& g)
{
    const auto area = chipArea(*this);
    paintPlate(g, area, hover, false);
    const float cx = area.getWidth() / 2 + 0.5f;
    const float cy = area.getHeight() / 2 + 0.5f;
    const float side = pointsRight ? -1.0f : 1.0f; // where the base lies from the centre
    juce::Path triangle;
    // In a 34-wide arrow cx is 17: the right one has its base at 14 and its tip at 22, the left
    // one its base at 20 and its tip at 12.
    triangle.addTriangle(cx + 3.0f * side, cy - 5.5f, cx + 3.0f * side, cy + 5.5f, cx - 5.0f * side, cy);
    g.setColour(hover ? theme::red : theme::text.withAlpha(static_cast<juce::uint8>(0xcc)));
    g.fillPath(triangle);
}

std::atomic<juce::int64>& Header::settingsFailuresSaid()
{
    static std::atomic<juce::int64> said { 0 };
    return said;
}

// The count starts from what was announced, not from the current failures. With 3 failures and 2
// announced, the refresh() at the end of the constructor sees a difference and opens the notice.
Header::Header(KorvaneProcessor& owner) : processor(owner), settingsFailuresSeen(settingsFailuresSaid().load())
{
    keysChip.setTooltip("Show or hide the on-screen keyboard (K).");
    controllerChip.setTooltip("The Tamberk Controller. Click to make this Korvane the one it plays.");
    takeoverChip.setTooltip("How a hardware knob takes over a value: JUMP at once, SCALE meets it smoothly, "
                            "PICKUP waits until it passes.");
    clockChip.setTooltip("HOST: Korvane plays when the host's transport plays, at its tempo. "
                         "OWN: PLAY starts it on its own clock.");
    qualityChip.setTooltip("High quality: the bass and the signal run at twice the sample rate. Off saves CPU.");
    cpuChip.setTooltip("Audio CPU load of this instance.");

    prevArrow.onClick = [this] { processor.stepSet(-1); };
    nextArrow.onClick = [this] { processor.stepSet(+1); };
    controllerChip.onClick = [this] { claimController(processor); };
    takeoverChip.onClick = [this] {
        Surface& surface = *processor.surface;
        // Steps to the next mode and wraps from the last one to 0.
        surface.setTakeover((surface.takeover.load() + 1) % kNumTakeoverModes);
    };
    // This toggle and the next negate the live value, not what the chip shows, which may be one
    // refresh old.
    clockChip.onClick = [this] { processor.setFollowHost(! processor.engine.shared.followHost.load()); };
    qualityChip.onClick = [this] { processor.setHighQuality(! processor.highQuality.load()); };

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &setChip, &saveChip, &keysChip, &controllerChip, &takeoverChip, &clockChip, &qualityChip, &cpuChip,
             &prevArrow, &nextArrow })
        addAndMakeVisible(c);
    refresh();
}

void Header::refresh()
{
    const CurrentSet current = processor.currentSet();
    const bool edited = processor.edited.load();
    const double now = juce::Time::getMillisecondCounterHiRes();
    // Each open header compares with its own count, so all of them show a new failure. The shared
    // count matters to headers built later. A further failure restarts the full notice time.
    if (const juce::int64 failures = KorvaneProcessor::settingsSaveFailures().load(); failures != settingsFailuresSeen)
    {
        settingsFailuresSeen = failures;
        settingsFailuresSaid() = failures;
        settingsNoticeUntilMs = now + kSettingsNoticeMs;
    }
    if (now < settingsNoticeUntilMs)
    {
        // The path is long; the chip names the file, its tooltip the path.
        setChip.setState("SETTINGS NOT SAVED", "could not write " + KorvaneProcessor::settingsFile().getFileName(),
                         true, true);
        setChip.setTooltip("The last change of a setting holds until Korvane ends, but could not be written to "
                           + KorvaneProcessor::settingsFile().getFullPathName()
                           + " (a full disk, or a folder that cannot be written).");
    }
    else
    {
        juce::String place = display::categoryLabel(current.row);
        // The index counts from 0 and the chip from 1, so index 6 reads 07. A negative index shows
        // the category alone.
        if (current.index >= 0)
            place << "  " << juce::String(current.index + 1).paddedLeft('0', 2);
        setChip.setState(place, current.name + (edited ? "   *" : ""), false, true);
        // Clears the path that a finished notice would otherwise leave in the tooltip.
        setChip.setTooltip({});
    }
    saveChip.setState("SAVE", {}, edited, false);

    ControllerLink& link = *processor.surface->link;
    const bool connected = link.isConnected();
    bool ours = false;
    {
        // The active client and the owner's label are read under the link's lock; the label is
        // copied out so that the text can be built after the lock is released.
        const juce::ScopedLock sl(link.clientsLock);
        ours = link.active == processor.surface.get();
    }
    juce::String owner;
    {
        const juce::ScopedLock sl(link.clientsLock);
        owner = link.foreignOwnerLabel;
    }
    // A missing controller wins over ownership, so the chip does not claim to play while nothing
    // is plugged in.
    if (! connected)
        controllerChip.setState("NO CONTROLLER", "plug it in, it is found by itself", false, true);
    else if (ours)
        controllerChip.setState("TAMBERK CONTROLLER", "connected, playing Korvane", true, true);
    else
        controllerChip.setState("TAMBERK CONTROLLER", owner.isNotEmpty() ? "in use by " + owner : "in use elsewhere",
                                false, true);

    // Clamped because the value indexes the name table.
    const int takeover = std::clamp(processor.surface->takeover.load(), 0, kNumTakeoverModes - 1);
    takeoverChip.setState(kTakeoverNames[takeover], {}, false, false);

    const auto& shared = processor.engine.shared;
    clockChip.setState(shared.followHost.load() ? "HOST" : "OWN", {}, shared.hostPlaying.load(), false);
    qualityChip.setState("HQ", {}, processor.highQuality.load(), false);
    // A load of 0.374 reads 37%. Rounding also spares repaints for changes below a whole percent.
    cpuChip.setState(juce::String(juce::roundToInt(processor.cpuLoad.load() * 100.0f)) + "%", {}, false, false);
}

std::vector<juce::uint8> Header::noiseAlphas(int rows)
{
    std::vector<juce::uint8> alphas;
    // A negative count must become 0 before the cast, or it would ask for an enormous reservation.
    alphas.reserve(static_cast<size_t>(std::max(rows, 0)));
    uint64_t e = kNoiseSeed;
    for (int y = 0; y < rows; ++y)
    {
        // Wrapping at 64 bits does no harm: the low 48 bits depend only on the low 48 bits before
        // them, and the next line uses bits 16 to 47.
        e = e * kNoiseMultiplier + kNoiseIncrement;
        const double u = std::min(static_cast<double>(static_cast<uint32_t>(e >> 16)) / 4294967296.0, 0.9999999);
        // The factor is 6.375, so the largest result rounds to 6. The first row has u near 0.171,
        // which gives 1.09 and an alpha of 1.
        alphas.push_back(static_cast<juce::uint8>(juce::roundToInt(u * kNoiseOpacity * 255.0)));
    }
    return alphas;
}

void Header::paintBackground()
{
    const int w = std::max(getWidth(), 1);
    const int h = std::max(getHeight(), 1);
    background = juce::Image(juce::Image::ARGB, w, h, true);
    juce::Graphics g(background);
    g.setGradientFill(juce::ColourGradient(kBarTop, 0.0f, 0.0f, kBarBottom, 0.0f, static_cast<float>(h), false));
    g.fillAll();
    const auto alphas = noiseAlphas(h);
    for (int y = 0; y < h; ++y)
    {
        g.setColour(juce::Colours::white.withAlpha(alphas[static_cast<size_t>(y)]));
        g.fillRect(0, y, w, 1);
    }
    g.setColour(juce::Colours::black);
    g.fillRect(0, h - 1, w, 1);
    g.setColour(juce::Colours::white.withAlpha(static_cast<juce::uint8>(0x0a)));
    g.fillRect(0, 0, w, 1);
}

void Header::paint(juce::Graphics& g)
{
    // Height needs no test, since resized() empties the image when either dimension changes.
    if (! background.isValid() || background.getWidth() != getWidth())
        paintBackground();
    g.drawImageAt(background, 0, 0);

    g.setColour(theme::red);
    g.fillRect(24, 18, 14, 14);
    g.setColour(theme::white);
    g.setFont(theme::caps(30.0f).withExtraKerningFactor(0.42f));
    g.drawText("KORVANE", 50, 4, 320, 34, juce::Justification::centredLeft, true);
    g.setColour(theme::textDim);
    g.setFont(theme::caps(10.0f).withExtraKerningFactor(0.5f));
    g.drawText("VESSMARK STUDIO", 51, 36, 300, 12, juce::Justification::centredLeft, true);
}

void Header::resized()
{
    // Positions are fixed and ignore getWidth(). The row ends at x = 1470, so widening one chip
    // means moving those to its right by hand. The 34-high items start at 11 and the 36-high ones
    // at 10, which centres them all on y = 28.
    prevArrow.setBounds(390, 11, 34, 34);
    setChip.setBounds(430, 10, 300, 36);
    nextArrow.setBounds(736, 11, 34, 34);
    saveChip.setBounds(782, 11, 84, 34);
    keysChip.setBounds(874, 11, 76, 34);
    controllerChip.setBounds(996, 10, 222, 36);
    takeoverChip.setBounds(1226, 11, 78, 34);
    clockChip.setBounds(1310, 11, 64, 34);
    qualityChip.setBounds(1380, 11, 40, 34);
    cpuChip.setBounds(1426, 11, 44, 34);
    background = juce::Image();
}
} // namespace kv
