/*
 * Measures the engine's output once a frame and draws the result. Each tick feeds the shared meter
 * values and the sample ring into the levels, advances the panel's own clock, then condenses what
 * would be seen into a Face and asks for a repaint only if that Face or the history has changed.
 * Painting does not use the Face: it reads the levels, the tempo readout and the shared values
 * again, so a threshold or formula used on both sides has to stay the same in both. Painting also
 * stores the tempo box that the click test relies on.
 */
#include "editor/grid/MonitorView.h"

#include "editor/theme/ColourLevel.h"
#include "editor/theme/Theme.h"
#include "model/Params.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace kv
{
namespace
{
// MonitorLevels wraps its read index with kRingSize - 1, so a ring of another size would be read
// at the wrong slots; this stops the build instead.
static_assert(dsp::Engine::kScopeSize == MonitorLevels::kRingSize, "the monitor reads the engine's whole ring");

// The engine's ring of output samples as the levels read it.
struct EngineRing
{
    // Only a reference, so the adapter costs nothing to create and is built afresh for each tick.
    const dsp::Engine& engine;
    int writeIndex() const noexcept { return engine.scopeWriteIndex(); }
    float sample(int index) const noexcept { return engine.scopeSample(index); }
};

constexpr int kMeterSegments = 24;
// Each segment covers 48 / 24 = 2 dB, so white starts above -12 dB (segment 18) and red above -4
// dB (segment 22).
constexpr int kFirstWhiteSegment = 18;
constexpr int kFirstRedSegment = 22;
constexpr float kMeterFloorDb = 48.0f;
// The rows taken after the graph add up to 10 + 10 + 4 + 10 + 8 + 14 = 56, which leaves 2 spare.
// Raise this when a row there grows, or the chips are cut short.
constexpr float kBottomRows = 58.0f; // meters and chips under the history

const juce::Colour kFace { 0xff0d0d0du };
const juce::Colour kBeatOff { 0xff1f1f1fu };
const juce::Colour kGraphFill { 0xff080808u };
const juce::Colour kCentreLine { 0xff1c1c1cu };
const juce::Colour kMeterFill { 0xff181818u };
const juce::Colour kChipOff { 0xff222222u };

// How many of a meter's 24 segments over -48..0 dB a peak lights.
int litSegments(float peak)
{
    // The smaller value first, so a peak that is not a number reads as silence.
    const float db = 20.0f * std::log10(std::max(1e-5f, peak));
    // A peak of 0.5 is about -6 dB, so norm is about 0.875 and 21 segments light. Zero is raised
    // to 1e-5, or -100 dB, and clamps to 0.
    const float norm = juce::jlimit(0.0f, 1.0f, (db + kMeterFloorDb) / kMeterFloorDb);
    int lit = 0;
    // A segment lights as soon as the level passes its lower edge. The strict comparison keeps all
    // of them dark at norm 0, and all 24 light at norm 1.
    while (lit < kMeterSegments && static_cast<float>(lit) / static_cast<float>(kMeterSegments) < norm)
        ++lit;
    return lit;
}

// The beat row while playing: the beat lit in the bar (0..3), how brightly
// (1 on the beat, falling to 0.4), and the bar from 1.
struct Beat
{
    int beat = 0;
    float pulse = 0.0f;
    int bar = 0;
};

Beat beatAt(double position)
{
    const double pos = std::max(0.0, position); // a position that is not a number reads as 0
    return { std::clamp(static_cast<int>(pos - 4.0 * std::floor(pos / 4.0)), 0, 3),
             static_cast<float>(1.0 - 0.6 * (pos - std::floor(pos))), static_cast<int>(std::floor(pos / 4.0)) + 1 };
}

// The strobe's border: brighter the higher the held level.
float borderLevel(float strobe)
{
    return 0.25f + 0.75f * strobe;
}
// Lower than the chip's threshold, so a fading strobe still tints the border for a moment after
// its chip has gone dark.
constexpr float kStrobeBorderFrom = 0.02f;

// The levels from which the LIMIT, DUCK and STROBE chips light; the idle check
// and the painting read the same ones, so a chip that changes always repaints.
constexpr float kLimitChipFrom = 0.02f;
constexpr float kDuckChipFrom = 0.05f;
constexpr float kStrobeChipFrom = 0.05f;

// The transport text when no audio block came for a second.
const char* const kNoAudio = "NO AUDIO";

// A peak meter: the label, then 24 segments over -48..0 dB.
void drawMeter(juce::Graphics& g, juce::Rectangle<float> r, float peak, const char* label)
{
    const float labelW = std::min(r.getWidth(), 14.0f);
    g.setColour(theme::textFaint);
    g.setFont(theme::caps(9.0f));
    g.drawText(label, r.withWidth(labelW), juce::Justification::centredLeft);

    const juce::Rectangle<float> bar = r.withTrimmedLeft(labelW);
    g.setColour(kMeterFill);
    g.fillRect(bar);
    const float s = bar.getWidth() / static_cast<float>(kMeterSegments);
    for (int i = 0, lit = litSegments(peak); i < lit; ++i)
    {
        // Coloured by the segment's place and not by the peak, so a loud signal shows all three
        // colours at once.
        g.setColour(i >= kFirstRedSegment     ? theme::red
                    : i >= kFirstWhiteSegment ? theme::white
                                              : theme::text.withAlpha(juce::uint8(0x99)));
        g.fillRect(juce::Rectangle<float>(bar.getX() + static_cast<float>(i) * s + 0.5f, bar.getY() + 1.0f, s - 1.5f,
                                          bar.getHeight() - 2.0f));
    }
}

// An activity chip: a square light and its label.
void drawChip(juce::Graphics& g, juce::Rectangle<float> r, const char* label, bool active, juce::Colour colour)
{
    const float lightW = std::min(r.getWidth(), 8.0f);
    g.setColour(active ? colour : kChipOff);
    g.fillRect(juce::Rectangle<float>(r.getX() + (lightW - 8.0f) / 2.0f, r.getY() + (r.getHeight() - 8.0f) / 2.0f, 8.0f,
                                      8.0f));
    g.setColour(active ? theme::text : theme::textFaint);
    g.setFont(theme::caps(10.0f));
    g.drawText(label,
               juce::Rectangle<float>(r.getX() + lightW + 5.0f, r.getY(), std::max(r.getWidth() - lightW - 5.0f, 0.0f),
                                      r.getHeight()),
               juce::Justification::centredLeft);
}
} // namespace

MonitorView::MonitorView(KorvaneProcessor& owner) : processor(owner)
{
    // Promises JUCE that every pixel is covered, so nothing behind is drawn; the fillAll at the
    // start of paint keeps that promise.
    setOpaque(true);
}

MonitorView::~MonitorView() = default;

// The order matters: the levels and the clock must be up to date before faceNow, which reads the
// held peaks, the held strobe and elapsedMs.
bool MonitorView::tick(float dt)
{
    const auto& shared = processor.engine.shared;
    const MonitorLevels::Readings now { shared.peakLeft.load(), shared.peakRight.load(), shared.duckLevel.load(),
                                        shared.strobeLevel.load() };
    levels.tick(dt, processor.getSampleRate(), EngineRing { processor.engine }, now);
    elapsedMs += static_cast<double>(dt) * 1000.0;

    // The graph shows the same picture after a scroll only when every column
    // it showed and shows is alike: the newest kColumns + 1 columns.
    const auto newest = static_cast<size_t>(levels.historyPos);
    // Adding kColumns - 1 steps back one column without going negative: from position 0 it gives
    // 179.
    const auto before = static_cast<size_t>((levels.historyPos + MonitorLevels::kColumns - 1) % MonitorLevels::kColumns);
    const bool alike = levels.levelHistory[newest] == levels.levelHistory[before]
                       && levels.duckHistory[newest] == levels.duckHistory[before];
    // Counts the run of equal columns up to the newest, starting again at 1 on a change. The cap
    // of 181 stops the count growing during a long silence.
    flatColumns = alike ? std::min(flatColumns + 1, MonitorLevels::kColumns + 1) : 1;

    const Face face = faceNow();
    // After a sound ends, repainting continues until 181 columns are alike, by which time the last
    // differing one has scrolled off the left and that empty picture has been drawn.
    if (face == shownFace && flatColumns > MonitorLevels::kColumns)
        return false;
    shownFace = face;
    repaint();
    return true;
}

float MonitorView::tempoParameter() const noexcept
{
    return processor.rawValues[param::grvTempo]->load();
}

// Reduces the state to the precision that can be seen: peaks become segment counts, and the pulse
// and border become 8-bit alphas. Changes too small to show therefore compare equal and cause no
// repaint.
MonitorView::Face MonitorView::faceNow()
{
    const auto& shared = processor.engine.shared;
    Face f;
    f.tempo = tempoReadout.tempo(shared, tempoParameter(), elapsedMs);
    f.noAudio = tempoReadout.audioStopped(shared, tempoParameter(), elapsedMs);
    f.host = shared.hostPlaying.load();
    f.playing = shared.playing.load() && ! f.noAudio;
    // While stopped, the beat, pulse and bar keep their defaults, so a position that still moves
    // does not force repaints.
    if (f.playing)
    {
        const Beat b = beatAt(shared.positionBeats.load());
        f.beat = b.beat;
        f.pulse = theme::atLevel(theme::white, b.pulse).getAlpha();
        f.bar = b.bar;
    }
    f.segmentsLeft = litSegments(levels.peakHoldLeft);
    f.segmentsRight = litSegments(levels.peakHoldRight);
    f.limit = shared.limiterReduction.load() > kLimitChipFrom;
    // LIMIT and DUCK follow the engine's current values, while STROBE follows the held level, so a
    // short flash stays visible for several frames.
    f.duck = shared.duckLevel.load() > kDuckChipFrom;
    f.strobe = levels.strobeMeter > kStrobeChipFrom;
    f.border = levels.strobeMeter > kStrobeBorderFrom ? theme::atLevel(theme::white, borderLevel(levels.strobeMeter)).getAlpha()
                                                      : juce::uint8(0);
    return f;
}

void MonitorView::mouseUp(const juce::MouseEvent& e)
{
    // The callback is tested last because calling an empty std::function throws.
    if (tempoBox.contains(e.position) && ! e.mouseWasDraggedSinceMouseDown() && onTempoClick)
        onTempoClick();
}

void MonitorView::paint(juce::Graphics& g)
{
    const auto& shared = processor.engine.shared;
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    g.fillAll(kFace);
    if (levels.strobeMeter > kStrobeBorderFrom)
    {
        g.setColour(theme::atLevel(theme::white, borderLevel(levels.strobeMeter)));
        g.drawRect(juce::Rectangle<float>(0.0f, 0.0f, w, h), 2.0f);
    }
    else
    {
        g.setColour(theme::plateEdge);
        g.drawRect(juce::Rectangle<float>(0.0f, 0.0f, w, h), 1.0f);
    }

    // Sections are taken from the top one after another, each at most the
    // height that remains.
    const float left = 12.0f;
    const float tw = std::max(w - 24.0f, 0.0f);
    float y = 10.0f;
    float remaining = std::max(h - 20.0f, 0.0f);
    // Each call moves y down and shrinks remaining, so the order of the calls is the layout, and a
    // call whose result is dropped is a gap. On a short panel the later sections shrink to zero
    // height instead of running past the bottom margin.
    const auto take = [&](float height) {
        const float taken = std::min(remaining, height);
        const float top = y;
        y += taken;
        remaining -= taken;
        return juce::Rectangle<float>(left, top, tw, taken);
    };

    // Tempo box.
    tempoBox = take(54.0f);
    // Of the full 54 pixels the number gets 40 and the clock's caption the other 14.
    const float th = std::min(tempoBox.getHeight(), 40.0f);
    g.setColour(theme::white);
    g.setFont(theme::number(38.0f));
    const float tempo = tempoReadout.tempo(shared, tempoParameter(), elapsedMs);
    g.drawText(juce::String(tempo, 1), tempoBox.withHeight(th), juce::Justification::centredLeft);
    const bool host = shared.hostPlaying.load();
    g.setColour(host ? theme::red : theme::textDim);
    g.setFont(theme::caps(11.0f));
    g.drawText(host ? "BPM   FROM THE HOST" : "BPM   OWN CLOCK", tempoBox.withTrimmedTop(th),
               juce::Justification::centredLeft);

    // Beat lights and the bar.
    take(8.0f);
    const juce::Rectangle<float> beats = take(16.0f);
    // Without audio nothing plays, whatever the engine said last.
    const bool noAudio = tempoReadout.audioStopped(shared, tempoParameter(), elapsedMs);
    const bool playing = shared.playing.load() && ! noAudio;
    const Beat now = beatAt(shared.positionBeats.load());
    // The 70 pixels kept back hold the 66 wide bar text and a gap of 4.
    const float pitch = (tw - 70.0f) / 4.0f;
    for (int k = 0; k < 4; ++k)
    {
        const juce::Rectangle<float> box(left + static_cast<float>(k) * pitch, beats.getY(), std::max(pitch - 4.0f, 0.0f),
                                         beats.getHeight());
        // The first beat of the bar lights red and the others white, each dimming until the next
        // beat.
        if (playing && k == now.beat)
            g.setColour(theme::atLevel(k == 0 ? theme::red : theme::white, now.pulse));
        else
            g.setColour(kBeatOff);
        g.fillRect(box);
    }
    g.setFont(theme::number(13.0f));
    g.setColour(noAudio ? theme::red : playing ? theme::text : theme::textFaint);
    g.drawText(noAudio   ? juce::String(kNoAudio)
               : playing ? "BAR " + juce::String(now.bar)
                         : juce::String("STOPPED"),
               juce::Rectangle<float>(left + tw - 66.0f, beats.getY(), 66.0f, beats.getHeight()),
               juce::Justification::centredRight);

    // Level history, oldest column on the left, the duck envelope over it.
    take(12.0f);
    // The graph gets whatever is left over: at a height of 300 it is 280 - 54 - 8 - 16 - 12 - 58 =
    // 132 pixels high.
    const juce::Rectangle<float> graph = take(std::max(remaining - kBottomRows, 0.0f));
    const float gy = graph.getY();
    const float gh = graph.getHeight();
    g.setColour(kGraphFill);
    g.fillRect(graph);
    if (tw > 0.0f)
    {
        g.setColour(kCentreLine);
        g.fillRect(juce::Rectangle<float>(left, std::floor(gy + gh / 2.0f), tw, 1.0f));
    }
    const float columnW = tw / static_cast<float>(MonitorLevels::kColumns);
    const float half = gh / 2.0f - 2.0f;
    const float barW = std::max(columnW - 0.4f, 1.0f);
    const float mid = gy + gh / 2.0f;
    juce::Path duck;
    for (int i = 0; i < MonitorLevels::kColumns; ++i)
    {
        // The history is circular: i = 0 starts just after the newest column, which is the oldest,
        // and i = 179 comes round to historyPos itself.
        const auto j = static_cast<size_t>((levels.historyPos + 1 + i) % MonitorLevels::kColumns);
        const float x = left + static_cast<float>(i) * columnW;
        // The minimum of half a pixel each way keeps silence visible as a thin line, and keeps the
        // height positive when the graph is so low that half drops below zero.
        const float e = std::max(half * levels.levelHistory[j], 0.5f);
        // Brightness rises from 0.25 at the oldest column to about 0.9 at the newest, so the
        // history fades out to the left.
        g.setColour(theme::atLevel(theme::white, 0.25f + 0.65f * static_cast<float>(i) / MonitorLevels::kColumns));
        g.fillRect(juce::Rectangle<float>(x, mid - e, barW, 2.0f * e));
        const float d = juce::jlimit(0.0f, 1.0f, levels.duckHistory[j]);
        // A level of 0 runs along the top and 1 along the bottom, 2 pixels inside the graph: in
        // one 132 high, 0.5 falls 66 below the top.
        const juce::Point<float> point(x, gy + 2.0f + d * (gh - 4.0f));
        if (i == 0)
            duck.startNewSubPath(point);
        else
            duck.lineTo(point);
    }
    g.setColour(theme::red.withAlpha(juce::uint8(0xd9)));
    g.strokePath(duck, juce::PathStrokeType(1.4f));
    const juce::Rectangle<float> labels(17.0f, gy + 3.0f, std::max(tw - 10.0f, 0.0f), std::max(gh - 6.0f, 0.0f));
    g.setFont(theme::caps(9.0f));
    g.setColour(theme::textFaint);
    g.drawText("OUT", labels, juce::Justification::topLeft);
    g.setColour(theme::red.withAlpha(juce::uint8(0xcc)));
    g.drawText("DUCK", labels, juce::Justification::topRight);

    // Peak meters and activity chips.
    take(10.0f);
    drawMeter(g, take(10.0f), levels.peakHoldLeft, "L");
    take(4.0f);
    drawMeter(g, take(10.0f), levels.peakHoldRight, "R");
    take(8.0f);
    const juce::Rectangle<float> chips = take(14.0f);
    const float third = tw / 3.0f;
    drawChip(g, chips.withWidth(third), "LIMIT", shared.limiterReduction.load() > kLimitChipFrom, theme::red);
    drawChip(g, chips.withX(left + third).withWidth(third), "DUCK", shared.duckLevel.load() > kDuckChipFrom, theme::red);
    // The last chip takes what the first two leave, so the row ends exactly at the right margin.
    drawChip(g, chips.withX(left + 2.0f * third).withWidth(tw - 2.0f * third), "STROBE", levels.strobeMeter > kStrobeChipFrom,
             theme::white);
}
} // namespace kv
