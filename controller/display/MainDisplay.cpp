#include "controller/display/DisplayDrawing.h"
#include "controller/surface/Surface.h"

#include "model/Params.h"
#include "model/ValueText.h"
#include "sets/SetLibrary.h"

#include <algorithm>
#include <cmath>

// The main display: the home screen, the overlays raised over it and the
// step-key screen while STEP is held. The screens of the other modes are in
// MainDisplayDialogs.cpp.

namespace kv
{
namespace
{
using namespace display;
using namespace oled;

constexpr int kAccentVelocityBits = 0x7 << 5; // the top three velocity bits: 112 and more

// The channel strip's columns: a track's five strip parameters (offsets in
// its block) or the master strip's in FX.
constexpr int kStripFields[] = { param::chtone, param::length, param::duck, param::echo, param::halle };
constexpr int kMasterStrip[] = { param::mstLow, param::mstHigh, param::mstDrive, param::mstGlue, param::mstVolume };
constexpr const char* kStripTags[] = { "TONE", "LEN", "DUCK", "ECHO", "HALL" };
constexpr const char* kMasterTags[] = { "LOW", "HIGH", "DRV", "GLUE", "VOL" };
constexpr int kStripColumns = 5;

// The mixer's columns: the eight track levels, the DJ filter and the space.
constexpr const char* kMixerTags[] = { "K", "C", "H", "O", "P", "B", "S", "G", "F", "X" };
constexpr int kMixerColumns = 10;
constexpr int kFilterColumn = 8;

// Bars of the strip and the mixer stand on y 54 and reach 34 pixels up; a
// centred value's bar grows up or down from the middle line at y 37.
constexpr int kBarFoot = 54;
constexpr int kBarReach = 34;
constexpr int kCentreLine = 37;
constexpr int kHalfReach = 17;

int barHeight(const Surface& surface, int parameter)
{
    return roundPixel(parameterNorm(surface, parameter) * (float) kBarReach);
}

bool isMuted(const Surface& surface, int track)
{
    return isOn(surface, param::track(track, param::mute));
}

// A bar growing up (h above the middle) or down from the centre line; the
// middle value is a 1-pixel line on it.
void drawCentredBar(OledCanvas& canvas, int x, int width, int h)
{
    if (h > kHalfReach)
        canvas.drawBox(x, kBarFoot - h, width, h - kHalfReach);
    else
        canvas.drawBox(x, kCentreLine, width, std::max(kHalfReach - h, 1));
}

void drawStepKeys(const Surface& surface, OledCanvas& canvas, const Meters& meters)
{
    const int t = surface.section.load();
    if (t < 0 || t >= kNumTracks)
        return; // FX has no step keys: the display stays blank while STEP is held
    const BankTrack& track = surface.currentTrack(t);
    const int length = surface.trackLength(t);
    const Surface::PageInfo page = surface.currentPage();

    canvas.setFont(u8g2_font_helvB08_tf);
    canvas.drawUTF8(0, 11, "STEP KEYS");
    drawRight(canvas, 11, kTrackNames[t]);

    if (page.kind != 1)
    {
        canvas.setFont(u8g2_font_6x10_tf);
        drawCentred(canvas, 40, "PRESS A TRACK KEY");
        drawCentred(canvas, 52, "FOR THE STEPS");
        return;
    }

    const int held = surface.heldStep.load();
    for (int i = 0; i < Surface::kStepsPerPage; ++i)
    {
        const int x = 16 * i;
        const int s = page.firstStep + i;
        if (s >= length)
        {
            if (canvas.height >= 30)
                canvas.drawHLine(x + 4, 29, 8);
            continue;
        }
        const uint64_t word = track.steps[(size_t) (s & 63)].load(std::memory_order_relaxed);
        if (stepIsOn(word))
        {
            canvas.drawBox(x + 1, 20, 14, 18);
            // An accent on a drum step: a notch in the key.
            if (t < kTrackBass && (word & kAccentVelocityBits) == kAccentVelocityBits)
            {
                canvas.setDrawColor(0);
                canvas.drawBox(x + 6, 22, 4, 2);
                canvas.setDrawColor(1);
            }
        }
        else
            canvas.drawFrame(x + 1, 20, 14, 18);
        if (s == held)
            canvas.drawFrame(x, 19, 16, 20);
        if (meters.playheads[(size_t) t] == s)
            canvas.drawBox(x + 1, 40, 14, 2);
        canvas.setFont(u8g2_font_4x6_tf);
        drawCentred(canvas, 50, juce::String(s + 1), x + 8);
    }

    canvas.setFont(u8g2_font_5x7_tf);
    canvas.drawUTF8(0, 63, page.name);
    if (length > Surface::kStepsPerPage)
        drawRight(canvas, 63, "FX: NEXT 8");
}

// A title and a line of text; a text too wide for the large font wraps onto
// lines of the small one.
void drawTextOverlay(OledCanvas& canvas, const Surface::Overlay& overlay)
{
    canvas.setFont(u8g2_font_helvB08_tf);
    drawCentred(canvas, 11, canvas.fit(overlay.title, kWidth));

    // An overlay without text shows its title large as well.
    const juce::String& body = overlay.text.isNotEmpty() ? overlay.text : overlay.title;
    canvas.setFont(u8g2_font_helvB12_tf);
    if (canvas.getUTF8Width(body) <= 124)
    {
        drawCentred(canvas, 42, body);
        return;
    }

    canvas.setFont(u8g2_font_6x10_tf);
    juce::String line;
    int y = 29;
    for (const juce::String& word : juce::StringArray::fromTokens(body, " ", ""))
    {
        if (word.trim().isEmpty())
            continue;
        const juce::String candidate = line.isEmpty() ? word : line + " " + word;
        if (line.isNotEmpty() && canvas.getUTF8Width(candidate) >= 125)
        {
            drawCentred(canvas, y, line);
            y += 11;
            line = word;
        }
        else
            line = candidate;
    }
    if (line.isNotEmpty() && y < canvas.height)
        drawCentred(canvas, y, line);
}

// The five channel-strip values of the section's track, or the master strip in FX.
void drawStripOverlay(const Surface& surface, OledCanvas& canvas, int index)
{
    const int section = std::clamp(surface.section.load(), 0, kNumSections - 1);
    const bool master = section >= kFxSection;
    auto parameterOf = [section, master](int column)
    { return master ? kMasterStrip[column] : param::track(section, (param::TrackKey) kStripFields[column]); };

    canvas.setFont(u8g2_font_helvB08_tf);
    canvas.drawUTF8(0, 11, master ? "MASTER" : kTrackNames[section]);
    // Only a column that exists has a value to show.
    if (index >= 0 && index < kStripColumns)
        drawRight(canvas, 11, surface.parameterText(parameterOf(index), true));

    canvas.setFont(u8g2_font_5x7_tf);
    for (int c = 0; c < kStripColumns; ++c)
    {
        const int p = parameterOf(c);
        const int h = barHeight(surface, p);
        const int x = 25 * c;
        const bool selected = c == index;
        if (selected)
            canvas.drawFrame(x + 2, 17, 18, 39);
        if (Surface::parameterBipolar(p))
        {
            if (canvas.height > kCentreLine)
                canvas.drawHLine(x + 4, kCentreLine, 14);
            drawCentredBar(canvas, x + 6, 10, h);
        }
        else if (selected)
        {
            if (h >= 1)
                canvas.drawBox(x + 4, kBarFoot - h, 14, h);
        }
        else
        {
            canvas.drawFrame(x + 4, 18, 14, 37);
            if (h >= 2)
                canvas.drawBox(x + 6, kBarFoot - h, 10, h - 1);
        }
        drawCentred(canvas, 63, master ? kMasterTags[c] : kStripTags[c], x + 11);
    }
}

// The eight track levels, the DJ filter and the space.
void drawMixerOverlay(const Surface& surface, OledCanvas& canvas, int index)
{
    auto parameterOf = [](int column)
    {
        return column < kNumTracks ? param::track(column, param::level)
                                   : column == kFilterColumn ? (int) param::mstFilter : (int) param::mstSpace;
    };

    canvas.setFont(u8g2_font_helvB08_tf);
    canvas.drawUTF8(0, 11, "MIXER");
    if (index >= 0)
    {
        const juce::String label = index < kNumTracks ? kTrackNames[index] : index == kFilterColumn ? "FILTER" : "SPACE";
        const int p = parameterOf(std::min(index, kMixerColumns - 1));
        drawRight(canvas, 11, label + " " + surface.parameterText(p, true));
    }

    canvas.setFont(u8g2_font_4x6_tf);
    for (int c = 0; c < kMixerColumns; ++c)
    {
        const int h = barHeight(surface, parameterOf(c));
        // A 4-pixel gap sets the master columns apart.
        const int x = c < kNumTracks ? 12 * c + 2 : c == kFilterColumn ? 102 : 114;
        if (c < kNumTracks)
        {
            // A muted track is hollow, a silent playing one still a line.
            if (isMuted(surface, c))
                canvas.drawFrame(x, kBarFoot - h, 9, std::max(h, 2));
            else
                canvas.drawBox(x, kBarFoot - h, 9, std::max(h, 1));
        }
        else if (c == kFilterColumn)
        {
            if (canvas.height > kCentreLine)
                canvas.drawHLine(x, kCentreLine, 9);
            drawCentredBar(canvas, x + 1, 7, h);
        }
        else
            canvas.drawBox(x, kBarFoot - h, 9, std::max(h, 1));
        if (c == index)
            canvas.drawFrame(x - 2, 17, 13, 39);
        drawCentred(canvas, 63, kMixerTags[c], x + 4);
    }
}


// The pattern line: the pattern, its name, what comes next and, while
// playing, bar and beat. When it is too wide the name gives way first, so the
// beat, the part that moves, stays in view.
juce::String patternLine(const Surface& surface, const OledCanvas& canvas, const Meters& meters)
{
    const dsp::EngineShared& engine = surface.processor->engineShared();
    PatternBank& bank = surface.processor->patternBank();
    const int p = surface.currentPatternIndex();
    juce::String name;
    {
        const juce::SpinLock::ScopedLockType sl(bank.nameLock);
        name = bank.names[(size_t) p];
    }
    const juce::String head = "PATTERN " + juce::String(p + 1);
    juce::String tail;
    const int queued = engine.queuedPattern.load();
    if (queued >= 0)
        tail << "  > " << (queued + 1);
    if (meters.playing)
    {
        const double pos = std::max(meters.position, 0.0);
        const double bar = std::floor(pos / 4.0);
        tail << "   " << (juce::int64) bar + 1 << "." << (juce::int64) std::floor(pos - 4.0 * bar) + 1;
    }

    auto compose = [&](const juce::String& n) { return n.isEmpty() ? head + tail : head + " " + n + tail; };
    juce::String text = compose(name);
    while (name.isNotEmpty() && canvas.getUTF8Width(text) > kWidth)
    {
        name = name.dropLastCharacters(1);
        text = compose(name);
    }
    return canvas.fit(text, kWidth);
}

void drawHome(const Surface& surface, OledCanvas& canvas, const Meters& meters)
{
    const SurfaceHost& host = *surface.processor;
    const dsp::EngineShared& engine = surface.processor->engineShared();
    const CurrentSet current = host.currentSet();

    canvas.setFont(u8g2_font_squeezed_b7_tr);
    canvas.drawUTF8(0, 7, "KORVANE");

    int right = kWidth;
    if (meters.playing)
        badge(canvas, right, 0, "PLAY", true);
    else
        badge(canvas, right, 0, "STOP", false);
    if (engine.record.load())
        badge(canvas, right, 0, "REC", true);
    if (engine.fill.load())
        badge(canvas, right, 0, "FILL", true);
    if (engine.strobeHold.load() || isOn(surface, param::strOn))
        badge(canvas, right, 0, "STROBE", true);
    if (surface.muteMode.load())
        badge(canvas, right, 0, "MUTE", true);
    if (host.isEdited())
        badge(canvas, right, 0, "EDIT", false);

    canvas.setFont(u8g2_font_5x7_tf);
    canvas.drawUTF8(0, 15, canvas.fit(categoryLabel(current.row), 70));
    drawRight(canvas, 15, tempoText(surface.tempoShown()) + (engine.hostPlaying.load() ? " HOST" : " BPM"));

    canvas.setFont(u8g2_font_helvB12_tf);
    if (canvas.getUTF8Width(current.name) >= 127)
        canvas.setFont(u8g2_font_7x14B_tf);
    drawCentred(canvas, 35, canvas.fit(current.name, 126));

    canvas.setFont(u8g2_font_5x7_tf);
    drawCentred(canvas, 47, patternLine(surface, canvas, meters));

    for (int t = 0; t < kNumTracks; ++t)
    {
        const int x = 1 + 16 * t;
        if (isMuted(surface, t))
        {
            canvas.drawFrame(x, 58, 14, 5);
            continue;
        }
        const float peak = meters.peaks[(size_t) t];
        if (peak > 0.0005f)
        {
            const int k = roundPixel(13.0 * std::min(1.2 * std::sqrt((double) peak), 1.0));
            canvas.drawBox(x, 58, k + 1, 5);
        }
        if (canvas.height >= 64)
            canvas.drawPixel(x, 63); // the floor: the meter is there, the track silent
    }
}
} // namespace

const char* display::categoryLabel(int row) noexcept
{
    return kCategoryShort[std::clamp(row, 0, kNumCategories - 1)];
}

void Surface::drawMenu(OledCanvas& canvas, const Meters& frameMeters) const
{
    // Built here if nothing else has built it yet, rather than halfway through a screen.
    SetLibrary::get();
    const double time = now();
    const Overlay shownOverlay = liveOverlay(time);
    const bool overlayShows = time < shownOverlay.untilMs;

    if (stepPressMs.load() >= 0.0)
    {
        drawStepKeys(*this, canvas, frameMeters);
        return;
    }
    const Mode shown = mode.load();
    // Overlays show over the home screen only; another mode hides them.
    if (overlayShows && shown == Mode::Home)
    {
        if (shownOverlay.kind == overlay::mixer)
            drawMixerOverlay(*this, canvas, shownOverlay.index);
        else if (shownOverlay.kind == overlay::strip)
            drawStripOverlay(*this, canvas, shownOverlay.index);
        else
            drawTextOverlay(canvas, shownOverlay);
        return;
    }
    switch (shown)
    {
        case Mode::Home: drawHome(*this, canvas, frameMeters); break;
        case Mode::Menu: drawMenuList(*this, canvas); break;
        case Mode::Save: drawSaveDialog(*this, canvas); break;
        case Mode::Browse: drawBrowseList(*this, canvas); break;
        case Mode::About: drawAbout(canvas); break;
        case Mode::Tempo: drawTempo(*this, canvas); break;
    }
}

float Surface::tempoShown() const noexcept
{
    return tempoReadout.tempo(processor->engineShared(), processor->rawValue(param::grvTempo), now());
}
} // namespace kv
