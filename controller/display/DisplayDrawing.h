#pragma once

#include "controller/display/OledCanvas.h"
#include "model/Vocabulary.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

// What the pot displays and the main display draw alike, and the curves of
// the sound pictures. Everything here runs on the surface's frame thread and
// keeps no state between calls. Text is drawn at its baseline; an empty text
// draws nothing.

namespace kv
{
class Surface;
} // namespace kv

namespace kv::display
{
inline constexpr int kWidth = OledCanvas::width;

// The badge of step condition `cond` 0..19: its name, with "NOT " as "!"
// and "FIRST" as "1ST" so the longest fits beside the other badges; ALWAYS
// has none.
inline juce::String conditionBadge(int cond)
{
    if (cond <= 0 || cond >= kNumConditions)
        return {};
    return juce::String(kCondNames[cond]).replace("NOT ", "!").replace("FIRST", "1ST");
}

// Pixel positions and lengths taken from fractions round to the nearest
// whole pixel, halves to the even neighbour.
inline int roundPixel(double v) noexcept
{
    return (int) std::nearbyint(v);
}

// A fraction for a bar or a curve: clamped to 0..1, NaN as 0.
inline double unit(double v) noexcept
{
    return v > 0.0 ? std::min(v, 1.0) : 0.0;
}

// Choice values round halves away from zero; clamped to the table.
inline int choiceIndex(float value, int count) noexcept
{
    if (! std::isfinite(value))
        return 0;
    return std::clamp((int) std::lround(std::clamp(value, -1.0e6f, 1.0e6f)), 0, std::max(count - 1, 0));
}

// Centred on `column` (the display's middle unless named), never left of x 0.
inline void drawCentred(OledCanvas& canvas, int baseline, const juce::String& text, int column = kWidth / 2)
{
    canvas.drawUTF8(std::max(column - canvas.getUTF8Width(text) / 2, 0), baseline, text);
}

// Ending at `right` (the display's edge unless named), never left of x 0.
inline void drawRight(OledCanvas& canvas, int baseline, const juce::String& text, int right = kWidth)
{
    canvas.drawUTF8(std::max(right - canvas.getUTF8Width(text), 0), baseline, text);
}

// A small tag whose right edge is `right`, in the 4x6 font: filled with its
// text cut out, or an outline. `right` moves left past it and a 2-pixel gap,
// so tags laid out one after another line up from the right.
inline void badge(OledCanvas& canvas, int& right, int y, const juce::String& text, bool filled)
{
    canvas.setFont(oled::u8g2_font_4x6_tf);
    const int w = text.isEmpty() ? 4 : canvas.getUTF8Width(text) + 4;
    right -= w;
    if (filled)
    {
        canvas.drawBox(std::max(right, 0), y, w, 7);
        canvas.setDrawColor(0);
    }
    else
        canvas.drawFrame(std::max(right, 0), y, w, 7);
    canvas.drawUTF8(std::max(right, -2) + 2, y + 6, text);
    canvas.setDrawColor(1);
    right -= 2;
}

// A value in the large 7x14B font, or in helvB08 when it is wider than
// `maxWidth` there; cut to `maxWidth` either way and drawn from x 0.
inline void drawValueText(OledCanvas& canvas, const juce::String& text, int maxWidth, int baseline)
{
    canvas.setFont(oled::u8g2_font_7x14B_tf);
    if (canvas.getUTF8Width(text) > maxWidth)
        canvas.setFont(oled::u8g2_font_helvB08_tf);
    canvas.drawUTF8(0, baseline, canvas.fit(text, maxWidth));
}

// One row of the main display's lists (menu, save dialog, browse list) in the
// 6x10 font: its text at x 3, an optional value ending at `valueRight`, on an
// inverted band 11 pixels high when highlighted.
inline void drawListRow(OledCanvas& canvas, int baseline, const juce::String& text, bool highlighted,
                        const juce::String& value = {}, int valueRight = kWidth)
{
    canvas.setFont(oled::u8g2_font_6x10_tf);
    if (highlighted)
    {
        canvas.drawBox(0, baseline - 9, kWidth, 11);
        canvas.setDrawColor(0);
    }
    canvas.drawUTF8(3, baseline, text);
    if (value.isNotEmpty())
        drawRight(canvas, baseline, value, valueRight);
    canvas.setDrawColor(1);
}

// A tempo with exactly one decimal: "128.0".
inline juce::String tempoText(float bpm)
{
    return juce::String(bpm, 1);
}

// A Bool-like parameter (mute, solo, a page's switch) is on above 0.5.
bool isOn(const Surface& surface, int parameter) noexcept;

// A parameter's value as 0..1 of its range (on its log scale where it has one).
float parameterNorm(const Surface& surface, int parameter);

// The category label of a library row, the row clamped to the nine there are.
const char* categoryLabel(int row) noexcept;

// The screens of the main display's modes other than Home.
void drawMenuList(const Surface& surface, OledCanvas& canvas);
void drawSaveDialog(const Surface& surface, OledCanvas& canvas);
void drawBrowseList(const Surface& surface, OledCanvas& canvas);
void drawAbout(OledCanvas& canvas);
void drawTempo(const Surface& surface, OledCanvas& canvas);

// ---- Sound pictures -------------------------------------------------------

// Whether a parameter's page pot shows a picture beside its value.
bool hasPicture(int parameter) noexcept;

// The row of value v (clamped to 0..1) in a picture of height h starting at
// y: 0 on the bottom row, 1 on the top one.
inline int plotRow(double v, int y, int h) noexcept
{
    return y + h - 1 - roundPixel(unit(v) * (h - 1));
}

// Joins the rows of columns 0 .. w - 1 (`rowOf` is asked in that order) by
// lines, each from the column before to its own.
template <typename RowOf>
void joinColumns(OledCanvas& canvas, int x, int w, RowOf&& rowOf)
{
    if (w < 2)
        return;
    int previous = rowOf(0);
    for (int i = 1; i < w; ++i)
    {
        const int row = rowOf(i);
        canvas.drawLine(std::max(x + i, 1) - 1, std::max(previous, 0), std::max(x + i, 0), std::max(row, 0));
        previous = row;
    }
}

// Column i of a picture w columns wide stands for t = i / (w - 1), 0..1.
inline double columnTime(int i, int w) noexcept
{
    return w > 1 ? (double) i / (double) (w - 1) : 0.0;
}

// The curve v(t), t 0..1 across the picture, as joined lines.
template <typename Curve>
void plotCurve(OledCanvas& canvas, int x, int y, int w, int h, Curve&& v)
{
    joinColumns(canvas, x, w, [&](int i) { return plotRow(v(columnTime(i, w)), y, h); });
}

// Filter response shapes.
enum FilterShape : int
{
    steepLowPass = 0, // 24 dB per octave, with a resonant peak
    bandPass = 1,
    highPass = 2, // 12 dB per octave, with a resonant peak
    lowPass = 3   // 12 dB per octave, with a resonant peak
};

// A filter's response at t 0..1 across 20 Hz .. 20 kHz (log scale), as 0..1
// between -30 dB and +6 dB. Cutoffs below 20 Hz count as 20 Hz.
double filterCurve(double t, double cutoffHz, double resonance, int shape) noexcept;

// An attack-decay-sustain-release envelope (seconds, sustain level 0..1) at
// t 0..1 across a time axis that squeezes long segments, with a fixed
// stretch of sustain before the release.
double envelopeCurve(double t, double attack, double decay, double sustain, double release) noexcept;

// One cycle of the signal voice's FM carrier across `columns` columns, column
// by column: the modulator feeds back its own previous output, and a fold
// above 0.001 bends the carrier through a sine.
class FmWave
{
public:
    // `ratioChoice` indexes the voice's frequency ratios; index, fold and
    // feedback are the parameters' plain values 0..1.
    FmWave(int ratioChoice, double index, double fold, double feedback, int columns) noexcept;

    // The carrier -1..1 at the next column, starting at phase 0.
    double next() noexcept;

private:
    double ratio, depth, feedback, foldGain, foldMix;
    bool folded;
    int columns;
    int column = 0;
    double modulator = 0.0;
};
} // namespace kv::display
