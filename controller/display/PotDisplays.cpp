#include "controller/display/DisplayDrawing.h"
#include "controller/surface/Surface.h"

#include "model/Pages.h"
#include "model/Params.h"
#include "model/ValueText.h"
#include "sets/SetLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// The fifteen displays above the pots. Every frame draws each page afresh
// from the surface's state, the pattern bank and the parameter values;
// nothing carries over from one frame to the next.

namespace kv
{
namespace
{
using namespace display;
using namespace oled;

constexpr int kSectionDisplay = 0;
constexpr int kFirstPageDisplay = 1;
constexpr int kFirstSeqDisplay = 9;
constexpr int kPatternDisplay = 13;
constexpr int kSetDisplay = 14;

// The value bar along the foot of every pot display, and the rows of
// segments that take its place for stepped values.
constexpr int kBarX = 0, kBarY = 27, kBarW = 128, kBarH = 5;
constexpr int kMostPositionsInARow = 20; // more positions than this get the bar
constexpr int kBoolSegment = 62;

// The picture sits right of the value, above the bar; the value then has less room.
constexpr int kPictureX = 80, kPictureY = 10, kPictureW = 48, kPictureH = 16;
constexpr int kValueWidthBesidePicture = 76;
constexpr int kValueBaseline = 24;

constexpr int kAccentVelocity = 112;

// A pot with nothing to control: the page's name and a short dash.
void drawEmptyPot(OledCanvas& canvas, const juce::String& name)
{
    canvas.setFont(u8g2_font_5x7_tf);
    canvas.drawUTF8(0, 7, name);
    if (canvas.height >= 19)
        canvas.drawHLine(54, 18, 20);
}

// `count` segments `width` wide, 2 pixels apart, in place of the bar; the
// selected one filled.
void drawSegments(OledCanvas& canvas, int count, int width, int selected)
{
    if (width < 1)
        return;
    const int pitch = width + 2;
    // No segment starts past the right edge.
    const int shown = std::min(count, (kWidth - 1) / pitch + 1);
    for (int i = 0; i < shown; ++i)
    {
        const int x = i * pitch + 1;
        if (i == selected)
            canvas.drawBox(x, kBarY, width, kBarH);
        else
            canvas.drawFrame(x, kBarY + 1, width, kBarH - 2);
    }
}

// The detents of a stepped target (2..20 of them), the value's one filled.
void drawPositionRow(OledCanvas& canvas, int positions, float norm)
{
    const int width = (126 - 2 * (positions - 1)) / positions;
    drawSegments(canvas, positions, width, roundPixel(unit(norm) * (positions - 1)));
}

// A choice parameter's choices, its value's one filled.
void drawChoiceRow(OledCanvas& canvas, int choices, float value)
{
    if (choices < 1)
        return;
    const int width = std::max((kWidth - 2 * choices) / choices, 3);
    drawSegments(canvas, choices, width, choiceIndex(value, choices));
}

// Where the hardware pot stands, while it is away from the value it will
// take over (SCALE and PICKUP only: in JUMP the value follows the pot).
void drawPotMark(const Surface& surface, OledCanvas& canvas, int pot)
{
    const float position = surface.potMark(pot);
    if (position < 0.0f)
        return;
    canvas.setDrawColor(2);
    canvas.drawBox(roundPixel(position * 125.0f), 26, 3, 6);
    canvas.setDrawColor(1);
}

// Display 0: the section, its page and, for a track, its steps.
void drawSectionDisplay(const Surface& surface, OledCanvas& canvas, const Meters& meters)
{
    const int section = std::clamp(surface.section.load(), 0, kNumSections - 1);
    const auto pages = surface.pageList(section);
    const int count = (int) pages.size();
    const int shownPage = std::clamp(surface.page.load(), 0, count - 1);
    const Surface::PageInfo& page = pages[(size_t) shownPage];
    const bool trackSection = section < kFxSection;

    canvas.setFont(u8g2_font_fub14_tf);
    canvas.drawUTF8(0, 15, kSectionNames[section]);
    canvas.setFont(u8g2_font_5x7_tf);
    drawRight(canvas, 7, juce::String(shownPage + 1) + "/" + juce::String(count));

    int right = kWidth;
    if (trackSection)
    {
        if (isOn(surface, param::track(section, param::solo)))
            badge(canvas, right, 9, "SOLO", true);
        if (isOn(surface, param::track(section, param::mute)))
            badge(canvas, right, 9, "MUTE", true);
    }
    else if (page.toggle >= 0)
    {
        const bool on = isOn(surface, page.toggle);
        badge(canvas, right, 9, on ? "ON" : "OFF", on);
    }

    canvas.setFont(u8g2_font_5x7_tf);
    // A track's own sound page is named after the track; it reads SOUND here.
    const juce::String line = page.name.equalsIgnoreCase(kSectionNames[section]) ? juce::String("SOUND")
                                                                                : page.name.toUpperCase();
    canvas.drawUTF8(0, 23, canvas.fit(line, 100));

    if (! trackSection)
    {
        for (int i = 0; i < count; ++i)
        {
            const int x = 21 * i + 2;
            if (i == shownPage)
                canvas.drawBox(x, 27, 18, 4);
            else
                canvas.drawFrame(x, 28, 18, 3);
        }
        return;
    }

    // The step strip: one row of up to 32 cells, or two rows of 32 for a
    // longer track; on steps filled, off steps a dot, the playing one inverted.
    const BankTrack& track = surface.currentTrack(section);
    const int length = surface.trackLength(section);
    const bool twoRows = length > 32;
    const float cell = (float) kWidth / (float) std::clamp(length, 1, 32);
    auto edge = [cell](int column) { return roundPixel(cell * (float) column); };
    const int playhead = meters.playheads[(size_t) section];
    for (int i = 0; i < length; ++i)
    {
        const int column = twoRows ? i % 32 : i;
        const int y = twoRows ? 25 + 3 * (i / 32) : 25;
        const int height = twoRows ? 2 : 4;
        const int x0 = edge(column);
        const int w = std::max(edge(column + 1) - x0 - 1, 1);
        if (stepIsOn(track.steps[(size_t) i].load(std::memory_order_relaxed)))
            canvas.drawBox(std::max(x0, 0), y, w, height);
        else
            canvas.drawPixel(x0 + w / 2, y + height - 1);
        if (i == playhead)
        {
            // Inverted after the rest of the strip: the cells never overlap.
            canvas.setDrawColor(2);
            canvas.drawBox(std::max(x0, 0), std::max(y, 1) - 1, w, height + 2);
            canvas.setDrawColor(1);
        }
    }

    // A step page underlines the eight steps its pads show.
    if (page.kind == 1 && length > 0)
    {
        const int first = page.firstStep;
        const int last = std::min(first + Surface::kStepsPerPage, length);
        const int a = twoRows ? first % 32 : first;
        const int b = twoRows ? (last - 1) % 32 + 1 : last;
        canvas.drawHLine(edge(a), twoRows ? 31 : 30, std::max(edge(b) - edge(a) - 1, 1));
    }
}

// Pots 1..8 in mute mode: the level of a track, and whether it plays.
void drawMuteModeLevel(const Surface& surface, OledCanvas& canvas, int pot)
{
    const int t = pot - kFirstPageDisplay;
    const bool muted = isOn(surface, param::track(t, param::mute));

    canvas.setFont(u8g2_font_fub14_tf);
    canvas.drawUTF8(0, 15, kTrackNames[t]);

    canvas.setFont(u8g2_font_helvB08_tf);
    const juce::String state = muted ? "MUTED" : "ON";
    const int w = canvas.getUTF8Width(state);
    if (muted)
    {
        canvas.drawRBox(std::max(0, 120 - w), 3, w + 8, 12, 2);
        canvas.setDrawColor(0);
    }
    else
        canvas.drawRFrame(std::max(0, 120 - w), 3, w + 8, 12, 2);
    canvas.drawUTF8(std::max(0, 124 - w), 13, state);
    canvas.setDrawColor(1);

    const int level = param::track(t, param::level);
    canvas.setFont(u8g2_font_5x7_tf);
    canvas.drawUTF8(0, 24,
                    (isOn(surface, param::track(t, param::solo)) ? "SOLO  " : "")
                        + surface.parameterText(level, true));
    Surface::drawBar(canvas, kBarX, kBarY, kBarW, kBarH, parameterNorm(surface, level), false);
}

// Pots 1..8 on a step page: one step of the section's track.
void drawStepPad(const Surface& surface, OledCanvas& canvas, const Meters& meters, int pot,
                 const Surface::PageInfo& page)
{
    const int t = std::clamp(surface.section.load(), 0, kNumTracks - 1);
    const int s = page.firstStep + pot - kFirstPageDisplay;
    const BankTrack& track = surface.currentTrack(t);
    if (s < 0 || s >= surface.trackLength(t))
        return;
    const Step step = Step::fromWord(track.steps[(size_t) (s & 63)].load(std::memory_order_relaxed));
    const bool synth = t >= kTrackBass;

    canvas.setFont(u8g2_font_5x7_tf);
    const juce::String label = "STEP " + juce::String(s + 1);
    if (s == surface.focusStep.load())
    {
        canvas.drawBox(0, 0, canvas.getUTF8Width(label) + 4, 8);
        canvas.setDrawColor(0);
        canvas.drawUTF8(2, 7, label);
        canvas.setDrawColor(1);
    }
    else
        canvas.drawUTF8(0, 7, label);

    int right = kWidth;
    if (surface.stepPressMs.load() >= 0.0)
    {
        // While STEP is held the track keys switch these steps.
        badge(canvas, right, 0, "KEY " + juce::String(pot), true);
    }
    else if (step.on)
    {
        if (step.cond != 0)
            badge(canvas, right, 0, conditionBadge(step.cond), false);
        if (step.ratchet > 1)
            badge(canvas, right, 0, "x" + juce::String(step.ratchet), true);
        if (step.nudge != 0)
        {
            const int percent = std::abs(roundPixel((float) step.nudge / 48.0f * 100.0f));
            badge(canvas, right, 0, (step.nudge > 0 ? ">" : "<") + juce::String(percent), false);
        }
        if (synth && step.slide)
            badge(canvas, right, 0, "SLIDE", true);
    }

    if (! step.on)
    {
        canvas.setFont(u8g2_font_5x7_tf);
        drawCentred(canvas, 21, synth ? "REST" : "-");
    }
    else if (! synth)
    {
        canvas.setFont(u8g2_font_fub14_tf);
        canvas.drawUTF8(0, 24, step.velocity >= kAccentVelocity ? juce::String("ACCENT") : juce::String(step.velocity));
        if (step.pitch != 0)
        {
            canvas.setFont(u8g2_font_4x6_tf);
            drawRight(canvas, 22, (step.pitch > 0 ? "+" : "") + juce::String(step.pitch) + " ST");
        }
        canvas.drawBox(0, 26, std::max(roundPixel((float) step.velocity / 127.0f * 128.0f), 2), 2);
    }
    else
    {
        canvas.setFont(u8g2_font_fub14_tf);
        canvas.drawUTF8(0, 24, surface.noteName(t, step.pitch));
        canvas.setFont(u8g2_font_4x6_tf);
        drawRight(canvas, 22, juce::String(kGateNames[step.gate]) + " STEP");
        drawRight(canvas, 15, "VEL " + juce::String(step.velocity));
        // On a log scale, so that a gate of 16 steps fills the width.
        const double g = kGateSteps[step.gate];
        const double fill = unit(std::log2(1.0 + 8.0 * g) / std::log2(129.0));
        canvas.drawBox(0, 26, std::max(roundPixel(fill * 128.0), 2), 2);
    }

    if (meters.playheads[(size_t) t] == s)
        canvas.drawBox(0, 30, kWidth, 2);
}

// Pots 1..8 on a parameter page.
void drawParameterPot(const Surface& surface, OledCanvas& canvas, int pot, const Surface::PageInfo& page)
{
    const int p = page.potParams[pot - kFirstPageDisplay];
    if (p < 0 || p >= kNumParams)
    {
        drawEmptyPot(canvas, page.name);
        return;
    }
    const ParamInfo& info = params()[(size_t) p];
    const float v = surface.processor->rawValue(p);
    const float norm = parameterNorm(surface, p);

    canvas.setFont(u8g2_font_6x10_tf);
    canvas.drawUTF8(0, 8, canvas.fit(info.shortName, 72));
    canvas.setFont(u8g2_font_5x7_tf);
    drawRight(canvas, 7, canvas.fit(page.name, 54));

    const bool picture = hasPicture(p);
    drawValueText(canvas, formatValue(info, v, true), picture ? kValueWidthBesidePicture : kWidth, kValueBaseline);
    if (picture)
        surface.drawPicture(canvas, p, kPictureX, kPictureY, kPictureW, kPictureH);

    switch (info.kind)
    {
        case Kind::Float:
            Surface::drawBar(canvas, kBarX, kBarY, kBarW, kBarH, norm, Surface::parameterBipolar(p));
            break;
        case Kind::Choice: drawChoiceRow(canvas, info.choices.size(), v); break;
        case Kind::Bool: drawSegments(canvas, 2, kBoolSegment, choiceIndex(v, 2)); break;
        case Kind::Int: Surface::drawBar(canvas, kBarX, kBarY, kBarW, kBarH, norm, false); break;
    }
}

// Pots 9..12: the slots of the sequencer page, most of them fields of the focus step.
void drawSequencerPot(const Surface& surface, OledCanvas& canvas, int pot)
{
    const Surface::Target t = surface.potTarget(pot);
    const auto& pages = seqPages(surface.section.load());
    const SeqPage& seq = pages[(size_t) std::clamp(surface.seqPage.load(), 0, (int) pages.size() - 1)];
    const juce::String heading = t.kind == target::field ? "STEP " + juce::String(t.step + 1)
                                                         : juce::String(seq.name != nullptr ? seq.name : "");
    if (t.kind == target::none)
    {
        drawEmptyPot(canvas, heading);
        return;
    }

    canvas.setFont(u8g2_font_6x10_tf);
    canvas.drawUTF8(0, 8, canvas.fit(surface.potLabel(pot), 76));
    canvas.setFont(u8g2_font_5x7_tf);
    drawRight(canvas, 7, canvas.fit(heading, 50));
    drawValueText(canvas, surface.potValueText(pot, true), kWidth, kValueBaseline);

    const int positions = surface.potPositions(pot);
    if (positions >= 2 && positions <= kMostPositionsInARow)
        drawPositionRow(canvas, positions, surface.targetNorm(t));
    else
        Surface::drawBar(canvas, kBarX, kBarY, kBarW, kBarH, surface.targetNorm(t), surface.potBipolar(pot));
}

// Display 13: the pattern, what comes next and which patterns hold notes.
void drawPatternDisplay(const Surface& surface, OledCanvas& canvas)
{
    const dsp::EngineShared& engine = surface.processor->engineShared();
    PatternBank& bank = surface.processor->patternBank();
    const int p = surface.currentPatternIndex();
    const int queued = engine.queuedPattern.load();

    canvas.setFont(u8g2_font_5x7_tf);
    canvas.drawUTF8(0, 7, "PATTERN " + juce::String(p + 1) + "/16");
    if (queued >= 0)
    {
        const juce::String next = "NEXT " + juce::String(queued + 1);
        const int w = canvas.getUTF8Width(next);
        canvas.drawBox(std::max(0, 124 - w), 0, w + 4, 8);
        canvas.setDrawColor(0);
        canvas.drawUTF8(std::max(0, 126 - w), 7, next);
        canvas.setDrawColor(1);
    }
    else
        drawRight(canvas, 7, engine.playing.load() ? "PLAYING" : "STOPPED");

    juce::String name;
    {
        const juce::SpinLock::ScopedLockType sl(bank.nameLock);
        name = bank.names[(size_t) p];
    }
    canvas.setFont(u8g2_font_7x14B_tf);
    canvas.drawUTF8(0, 22, name.isNotEmpty() ? name : "PATTERN " + juce::String(p + 1));

    for (int i = 0; i < kNumPatterns; ++i)
    {
        const int x = 8 * i;
        if (i == p)
            canvas.drawBox(x, 25, 7, 7);
        else if (bank.hasNotes(i))
            canvas.drawBox(x + 1, 27, 5, 3);
        else
            canvas.drawPixel(x + 3, 28);
        if (i == queued)
            canvas.drawFrame(x, 25, 7, 7);
    }
}

// Display 14: the set, or the one pot 14 has picked while it waits to load.
void drawSetDisplay(const Surface& surface, OledCanvas& canvas)
{
    const SurfaceHost& host = *surface.processor;
    const int pendingIndex = surface.browseIndex.load();
    const bool pending = pendingIndex >= 0 && surface.mode.load() != Surface::Mode::Browse;
    int row, index;
    juce::String name;
    if (pending)
    {
        row = surface.browseCategory.load();
        index = pendingIndex;
        name = SetLibrary::get().name(row, index);
    }
    else
    {
        const CurrentSet current = host.currentSet();
        row = current.row;
        index = current.index;
        name = current.name;
    }
    const juce::String header = index < 0 ? juce::String("SET")
                                          : "SET " + juce::String(index + 1) + "/" + juce::String(SetLibrary::get().count(row));

    canvas.setFont(u8g2_font_5x7_tf);
    if (pending)
    {
        canvas.drawBox(0, 0, kWidth, 8);
        canvas.setDrawColor(0);
        canvas.drawUTF8(1, 7, header);
        drawRight(canvas, 7, "LOADING", 127);
        canvas.setDrawColor(1);
    }
    else
    {
        canvas.drawUTF8(0, 7, header);
        if (host.isEdited())
            drawRight(canvas, 7, "EDITED");
    }

    drawValueText(canvas, name, kWidth, 22);

    canvas.setFont(u8g2_font_5x7_tf);
    canvas.drawUTF8(0, 31, categoryLabel(row));
    if (! pending)
    {
        drawRight(canvas, 31, formatValue(params()[param::grvTempo], surface.tempoShown(), true) + " BPM");
    }
}
} // namespace

bool display::isOn(const Surface& surface, int parameter) noexcept
{
    return surface.processor->rawValue(parameter) > 0.5f;
}

float display::parameterNorm(const Surface& surface, int parameter)
{
    Surface::Target t;
    t.kind = target::parameter;
    t.param = parameter;
    return surface.targetNorm(t);
}

void Surface::render(int display, OledCanvas& canvas, const Meters& frameMeters) const
{
    canvas.clearBuffer();
    canvas.setDrawColor(1);
    if (display == kSectionDisplay)
        drawSectionDisplay(*this, canvas, frameMeters);
    else if (display >= kFirstPageDisplay && display < kFirstSeqDisplay)
    {
        if (muteMode.load())
            drawMuteModeLevel(*this, canvas, display);
        else
        {
            const PageInfo shown = currentPage();
            if (shown.kind == 1)
                drawStepPad(*this, canvas, frameMeters, display, shown);
            else
                drawParameterPot(*this, canvas, display, shown);
        }
        drawPotMark(*this, canvas, display);
    }
    else if (display >= kFirstSeqDisplay && display < kPatternDisplay)
    {
        drawSequencerPot(*this, canvas, display);
        drawPotMark(*this, canvas, display);
    }
    else if (display == kPatternDisplay)
        drawPatternDisplay(*this, canvas);
    else if (display == kSetDisplay)
        drawSetDisplay(*this, canvas);
    else
        drawMenu(canvas, frameMeters);
}

void Surface::drawBar(OledCanvas& canvas, int x, int y, int w, int h, float value, bool bipolar)
{
    // A frame with a 1-pixel gap inside; the fill runs along its middle.
    canvas.drawFrame(x, y, w, h);
    const int inner = w - 4;
    const int a = roundPixel(unit(value) * (float) inner);
    if (! bipolar)
    {
        if (a >= 1)
            canvas.drawBox(x + 2, y + 2, a, h - 4);
        return;
    }
    const int half = inner / 2;
    canvas.drawVLine(x + w / 2, y, h);
    if (a >= half)
        canvas.drawBox(x + w / 2, y + 2, a - half + 1, h - 4);
    else
        canvas.drawBox(x + 2 + a, y + 2, half - a, h - 4);
}
} // namespace kv
