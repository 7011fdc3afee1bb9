// The step grid's layout, hit test, tick and painting. The mouse gestures and
// the step menu are in StepGridEditing.cpp.

#include "editor/grid/StepGrid.h"

#include "editor/theme/ColourLevel.h"

#include "model/Params.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace kv
{
namespace
{
constexpr int kColumnsShort = 16; // the column count while every track fits
constexpr int kColumnsLong = 32;
// The left page button starts 100 px from the right edge, so reserving 104 keeps the slots clear
// of it.
constexpr int kPageButtonsWidth = 104; // the slots give up this much to the page buttons
// The "PATTERN" caption is drawn in the first 70 px, so the slots start just after it.
constexpr int kSlotsLeft = 74;
constexpr float kFlashFadePerSecond = 7.0f; // a trigger flash fades in about 0.14 s
constexpr float kQueuedPulseRate = 8.0f;    // radians per second, about 1.3 pulses a second

const juce::Colour kSlotFill { 0xff161616u };
const juce::Colour kSlotEmptyEdge { 0xff2a2a2au };
const juce::Colour kPageButtonOff { 0xff1a1a1au };
const juce::Colour kBoxOff { 0xff1c1c1cu };
const juce::Colour kPastLengthMark { 0xff141414u };
const juce::Colour kBeatCellOff { 0xff242424u };
} // namespace

StepGrid::StepGrid(KorvaneProcessor& owner) : processor(owner)
{
    // An opaque component must cover its whole area, because JUCE does not paint what lies behind
    // it. paint() does so with its first fill.
    setOpaque(true);
}

StepGrid::~StepGrid() = default;

//==============================================================================
// Layout

void StepGrid::resized()
{
    // Runs on a size change, and tick() also calls it directly when the column count changes,
    // since the cell width depends on both.
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    gridTop = static_cast<float>(kHeaderHeight);
    cellsLeft = static_cast<float>(kCellsLeft);
    rowHeight = (h - gridTop) / static_cast<float>(kNumTracks);
    // Every group of four but the last is followed by a gap: 3 gaps for 16 columns, 7 for 32. At a
    // width of 1000 with 16 columns, a cell is (1000 - 172 - 12) / 16 = 51 px wide.
    const int gaps = visibleSteps / 4 - 1;
    // The last column ends exactly at the right edge.
    cellWidth = (w - cellsLeft - static_cast<float>(kGroupGap * gaps)) / static_cast<float>(visibleSteps);
}

float StepGrid::slotWidth() const noexcept
{
    // The slots narrow when the page buttons appear. At a width of 1000 a slot takes (1000 - 74) /
    // 16 = 57.9 px without pages and 51.4 px with them.
    const int taken = kSlotsLeft + (hasPages() ? kPageButtonsWidth : 0);
    return static_cast<float>(getWidth() - taken) / static_cast<float>(kNumPatterns);
}

juce::Rectangle<float> StepGrid::slotBounds(int i) const noexcept
{
    const float s = slotWidth();
    // The inset of 1.5 px on both sides leaves 3 px between neighbouring slots, where a press
    // finds no slot.
    return { static_cast<float>(kSlotsLeft) + static_cast<float>(i) * s + 1.5f, 2.0f, s - 3.0f, 28.0f };
}

juce::Rectangle<float> StepGrid::pageButtonBounds(int k) const noexcept
{
    return { static_cast<float>(getWidth()) - (k == 0 ? 100.0f : 50.0f), 5.0f, 48.0f, 22.0f };
}

float StepGrid::columnX(int column) const noexcept
{
    // The integer division counts the group gaps to the left of the column: none for columns 0 to
    // 3, one for column 4, three (12 px) for column 15.
    return cellsLeft + static_cast<float>(column) * cellWidth + static_cast<float>(kGroupGap * (column / 4));
}

// Tests from the outside in: header strip, row, the boxes at the left, then the cells. It reads
// the geometry and lengths that painting uses, so a layout change must keep both in step.
StepGrid::Hit StepGrid::hitAt(juce::Point<int> point) const
{
    const int x = point.x;
    const int y = point.y;
    const auto fx = static_cast<float>(x);
    const auto fy = static_cast<float>(y);
    Hit hit;

    // The header strip ends four pixels above the first row: those four
    // pixels belong to row 0, so a press just above it still finds its track.
    if (fy < gridTop - 4.0f)
    {
        const juce::Point<float> at = point.toFloat();
        for (int i = 0; i < kNumPatterns; ++i)
            if (slotBounds(i).contains(at))
                return { kNoRow, -1, slot, i };
        // hasPages() is part of the loop condition, so the buttons cannot be hit while they are
        // not drawn.
        for (int k = 0; hasPages() && k < 2; ++k)
            if (pageButtonBounds(k).contains(at))
                return { kNoRow, -1, pageButton, k };
        return hit;
    }

    // The truncation is what gives row 0 the four pixels above it: at 26 px a row, -4 / 26 becomes
    // 0, where rounding down would give -1.
    const int row = static_cast<int>((fy - gridTop) / rowHeight); // toward zero
    if (row < 0 || row >= kNumTracks)
        return hit;
    // The row is set before the kind is known, so a point in a gap or past the track's length
    // still reports its row, with kind `nothing`.
    hit.row = row;

    // These ranges mirror the boxes paintRow() draws: M covers pixels 100 to 121, S covers 126 to
    // 147. The name box also takes the 2 px after its painted edge at 94.
    if (x < 96)
        hit.kind = nameBox;
    else if (x >= 100 && x <= 121)
        hit.kind = muteBox;
    else if (x >= 126 && x <= 147)
        hit.kind = soloBox;
    if (hit.kind != nothing || fx < cellsLeft)
        return hit;

    // The four pixels above row 0 get this far with that row set. The name, M and S boxes accept
    // them, but a cell must be hit inside its own row.
    const float top = rowY(row);
    if (fy < top || fy >= top + rowHeight)
        return hit;
    for (int c = 0; c < visibleSteps; ++c)
    {
        // The full cell width counts, including the 1.5 px margins painting leaves, so only the
        // gaps between groups of four match no column.
        const float left = columnX(c);
        if (fx >= left && fx < left + cellWidth)
        {
            // The column becomes an absolute step here: column 3 on the second page of 32 is step
            // 35.
            const int step = firstStep + c;
            if (step < trackLength(currentPattern(), row))
            {
                hit.kind = cell;
                hit.step = step;
            }
            return hit;
        }
    }
    return hit;
}

//==============================================================================
// Live state

int StepGrid::currentPattern() const noexcept
{
    return PatternBank::clampPattern(processor.engine.shared.currentPattern.load());
}

int StepGrid::selectedRow() const noexcept
{
    // The surface's section wins while it names a track. With any other section open, the engine's
    // selected track is used instead.
    const int section = processor.surface->section.load();
    if (section >= 0 && section < kNumTracks)
        return section;
    return PatternBank::clampTrack(processor.engine.shared.selectedTrack.load());
}

int StepGrid::trackLength(int pattern, int row) const noexcept
{
    // A stored length outside the range is clamped, so callers can rely on at least one step and
    // never run past the last.
    return std::clamp(processor.bank.track(pattern, row).length.load(std::memory_order_relaxed), 1, kMaxSteps);
}

StepGrid::Repainted StepGrid::tick(float dt)
{
    // Differences are collected instead of returning at the first one, so every remembered value
    // is brought up to date in the same tick and one repaint covers them all.
    bool changed = false;
    elapsed += dt;

    const int p = currentPattern();
    // The lengths come first because the column count, the pages and the playhead following below
    // depend on them. `longest` starts at 0 and no length is below 1, so the first tick always
    // sets up the columns and repaints.
    int longestNow = 1;
    for (int t = 0; t < kNumTracks; ++t)
        longestNow = std::max(longestNow, trackLength(p, t));
    if (longestNow != longest)
    {
        longest = longestNow;
        changed = true;
        // A longest track of 12 steps gives 16 columns, 20 gives 32 columns, and 48 gives 32
        // columns with page buttons.
        const int columns = longest > kColumnsShort ? kColumnsLong : kColumnsShort;
        if (columns != visibleSteps)
        {
            // The component's size has not changed, so JUCE would not call this by itself and the
            // cells would keep their old width.
            visibleSteps = columns;
            resized();
        }
        // Without pages there is no button to get back to the first step, so the view returns
        // there.
        if (longest <= visibleSteps)
            firstStep = 0;
    }

    const auto& shared = processor.engine.shared;
    const bool playing = shared.playing.load();
    for (size_t t = 0; t < kNumTracks; ++t)
    {
        // While stopped the playhead is -1, which equals no step, so its marker disappears from
        // the row.
        const int shown = playing ? shared.playhead[t].load() : -1;
        if (shown != playheads[t])
        {
            playheads[t] = shown;
            changed = true;
        }

        const int hits = shared.hitCount[t].load();
        // Only a difference matters, so several hits between two ticks light the flash once, and
        // none is missed for falling between frames.
        if (hits != seenHits[t])
        {
            seenHits[t] = hits;
            flash[t] = 1.0f;
            changed = true;
        }
        else if (flash[t] > 0.0f)
        {
            // At 50 ticks a second the flash loses 0.14 a tick. The tick that reaches 0 still
            // counts as a change, so the light is painted fully faded.
            flash[t] = std::max(flash[t] - kFlashFadePerSecond * dt, 0.0f);
            changed = true;
        }

        const auto track = static_cast<int>(t);
        const bool mute = processor.rawValues[(size_t) param::track(track, param::mute)]->load() > 0.5f;
        const bool solo = processor.rawValues[(size_t) param::track(track, param::solo)]->load() > 0.5f;
        // The states are kept in the grid because paintRow() draws from these copies and not from
        // the parameters.
        if (mute != muted[t] || solo != soloed[t])
        {
            muted[t] = mute;
            soloed[t] = solo;
            changed = true;
        }
    }

    const int selected = selectedRow();

    // While playing, the page follows the selected track's playhead, except
    // during a gesture, which must not have its cell scroll away.
    if (playing && hasPages() && dragRow < 0)
    {
        // This is the value stored by the loop above, so the page turns in the same tick as the
        // playhead crosses into it. It is -1 when there is no position to follow.
        const int head = playheads[(size_t) selected];
        if (head >= 0)
        {
            // Integer division finds the page start: with 32 columns, head 31 gives 0 and head 40
            // gives 32. This keeps firstStep a multiple of the column count.
            const int start = head / visibleSteps * visibleSteps;
            if (start != firstStep)
            {
                // A page picked with the buttons during playback therefore holds only until the
                // next tick that finds the playhead on another page.
                firstStep = start;
                changed = true;
            }
        }
    }

    // The steps are not compared one by one: a different bank revision is enough to repaint.
    const int revision = processor.bank.revision.load();
    if (revision != seenRevision)
    {
        seenRevision = revision;
        changed = true;
    }

    const int queued = shared.queuedPattern.load();
    const int focus = processor.surface->focusStep.load();
    if (p != seenPattern || queued != seenQueued || selected != seenRow || focus != seenFocus)
    {
        seenPattern = p;
        seenQueued = queued;
        seenRow = selected;
        seenFocus = focus;
        changed = true;
    }
    if (changed)
    {
        repaint();
        return Repainted::all;
    }
    // The pulse moves with `elapsed` even when nothing else changes, so a queued pattern needs the
    // header redrawn on each tick. The rows are spared.
    if (queued >= 0)
    {
        repaint(0, 0, getWidth(), kHeaderHeight);
        return Repainted::header;
    }
    return Repainted::nothing;
}

//==============================================================================
// Hover

void StepGrid::mouseMove(const juce::MouseEvent& e)
{
    const Hit h = hitAt(e.getPosition());
    // `index` is left out of the comparison, because painting uses the hover only to outline
    // cells.
    if (h.row != hover.row || h.step != hover.step || h.kind != hover.kind)
    {
        hover = h;
        repaint();
    }
}

void StepGrid::mouseExit(const juce::MouseEvent&)
{
    hover = Hit {};
    repaint();
}

//==============================================================================
// Painting

void StepGrid::paint(juce::Graphics& g)
{
    g.fillAll(background);
    paintHeader(g);
    for (int r = 0; r < kNumTracks; ++r)
        paintRow(g, r);
}

void StepGrid::paintHeader(juce::Graphics& g) const
{
    g.setColour(theme::textDim);
    g.setFont(theme::caps(12.0f));
    g.drawText("PATTERN", juce::Rectangle<float>(0.0f, 2.0f, 70.0f, 28.0f), juce::Justification::centredLeft);

    const auto& shared = processor.engine.shared;
    const int current = currentPattern();
    const int queued = shared.queuedPattern.load();
    const bool running = shared.playing.load();
    std::array<juce::String, kNumPatterns> names;
    {
        // The names are copied inside this small scope so the spin lock is released before any
        // text is drawn.
        const juce::SpinLock::ScopedLockType lock(processor.bank.nameLock);
        names = processor.bank.names;
    }

    for (int i = 0; i < kNumPatterns; ++i)
    {
        const bool notes = processor.bank.hasNotes(i);
        const juce::Rectangle<float> r = slotBounds(i);
        const float x = r.getX();
        const float slotW = r.getWidth();
        if (i == current)
        {
            // The cast selects the withAlpha() overload that takes 0 to 255; the other takes a
            // float from 0 to 1. The slot is at 90 % while running and 60 % while stopped.
            g.setColour(theme::red.withAlpha(juce::uint8(running ? 0xe6 : 0x99)));
            g.fillRect(r);
        }
        else
        {
            g.setColour(kSlotFill);
            g.fillRect(r);
            g.setColour(notes ? theme::text.withAlpha(juce::uint8(0x59)) : kSlotEmptyEdge);
            g.drawRect(r, 1.0f);
        }
        if (i == queued)
        {
            // The sine is moved from -1..1 to 0..1, so the outline's level swings between 0.4 and
            // 1.0 and never goes out entirely.
            const float pulse = 0.5f + 0.5f * std::sin(kQueuedPulseRate * elapsed);
            g.setColour(theme::atLevel(theme::red, 0.4f + 0.6f * pulse));
            g.drawRect(juce::Rectangle<float>(x + 0.5f, 2.5f, std::max(slotW - 1.0f, 0.0f), 27.0f), 2.0f);
        }

        const float textW = std::max(slotW - 4.0f, 0.0f);
        g.setColour(i == current ? theme::white : notes ? theme::text : theme::textFaint);
        g.setFont(theme::number(13.0f));
        g.drawText(juce::String(i + 1), juce::Rectangle<float>(x + 4.0f, 3.0f, textW, 16.0f),
                   juce::Justification::centredLeft);
        const juce::String& name = names[(size_t) i];
        if (name.isNotEmpty())
        {
            g.setColour(i == current ? theme::white.withAlpha(juce::uint8(0xd9)) : theme::textDim);
            g.setFont(theme::caps(8.5f));
            g.drawText(name, juce::Rectangle<float>(x + 4.0f, 17.0f, textW, 13.0f), juce::Justification::centredLeft);
        }
    }

    if (hasPages())
    {
        static constexpr const char* kPageNames[2] = { "1-32", "33-64" };
        // Pages exist only with 32 columns, as any track over 16 steps switches to them, so
        // firstStep is 0 or 32 here and the fixed labels match.
        const int page = firstStep / visibleSteps;
        g.setFont(theme::caps(11.0f));
        for (int k = 0; k < 2; ++k)
        {
            const juce::Rectangle<float> r = pageButtonBounds(k);
            g.setColour(page == k ? theme::white : kPageButtonOff);
            g.fillRect(r);
            g.setColour(page == k ? theme::bg : theme::textDim);
            g.drawText(kPageNames[k], r, juce::Justification::centred);
        }
    }
}

// Mutes, solos, flashes and playheads are those of the last tick; the steps, length, selection and
// focus are read live.
void StepGrid::paintRow(juce::Graphics& g, int r) const
{
    const auto w = static_cast<float>(getWidth());
    const auto t = static_cast<size_t>(r);
    const float y = rowY(r);
    const float boxH = rowHeight - 6.0f;
    const int sel = selectedRow();
    const int p = currentPattern();
    const int len = trackLength(p, r);
    const int focus = processor.surface->focusStep.load();
    const bool isMuted = muted[t];
    const BankTrack& track = processor.bank.track(p, r);

    // This local hides the enumerator `nameBox` within the function.
    const juce::Rectangle<float> nameBox(0.0f, y + 3.0f, 94.0f, boxH);
    if (sel == r)
    {
        g.setColour(theme::white.withAlpha(juce::uint8(0x0b)));
        g.fillRect(juce::Rectangle<float>(0.0f, y + 1.0f, w, rowHeight - 2.0f));
        g.setColour(theme::white);
    }
    else
    {
        g.setColour(kBoxOff);
    }
    g.fillRect(nameBox);
    g.setColour(sel == r ? theme::bg : isMuted ? theme::textFaint : theme::text);
    g.setFont(theme::caps(13.0f));
    g.drawText(juce::String(r + 1) + "  " + kTrackNames[t], juce::Rectangle<float>(7.0f, y + 3.0f, 87.0f, boxH),
               juce::Justification::centredLeft);

    // The x positions passed below and the width of 22 must agree with the pixel ranges in
    // hitAt().
    const auto drawBox = [&](float x, const char* letter, bool lit, juce::Colour litColour) {
        const juce::Rectangle<float> box(x, y + 3.0f, 22.0f, boxH);
        g.setColour(lit ? litColour : kBoxOff);
        g.fillRect(box);
        g.setColour(lit ? theme::bg : theme::textDim);
        g.setFont(theme::caps(11.0f));
        g.drawText(letter, box, juce::Justification::centred);
    };
    drawBox(100.0f, "M", isMuted, theme::red);
    drawBox(126.0f, "S", soloed[t], theme::white);

    g.setColour(theme::atLevel(theme::red, 0.15f + 0.85f * flash[t]));
    g.fillRect(juce::Rectangle<float>(154.0f, y + rowHeight / 2.0f - 3.0f, 6.0f, 6.0f));

    const float cw = cellWidth - 3.0f;
    const float ch = boxH;
    const float cy = y + 3.0f;
    for (int c = 0; c < visibleSteps; ++c)
    {
        // Steps past the track's length get a small centred mark, 16 % of the cell each way, and
        // skip the playhead, focus and hover marks.
        const int step = firstStep + c;
        const float cx = columnX(c) + 1.5f;
        if (step >= len)
        {
            g.setColour(kPastLengthMark);
            g.fillRect(juce::Rectangle<float>(cx + 0.42f * cw, cy + 0.42f * ch, std::max(0.16f * cw, 0.0f),
                                              std::max(0.16f * ch, 0.0f)));
            continue;
        }

        // A step is packed into one 64-bit word, so a single load yields fields that belong
        // together. The mask keeps the index within 64 entries.
        const Step s = Step::fromWord(track.steps[(size_t) (step & 63)].load(std::memory_order_relaxed));
        if (! s.on)
        {
            g.setColour(step % 4 == 0 ? kBeatCellOff : theme::cellOff);
            g.fillRect(juce::Rectangle<float>(cx, cy, cw, ch));
            g.setColour(juce::Colours::black.withAlpha(juce::uint8(0x8c)));
            g.fillRect(juce::Rectangle<float>(cx, std::floor(cy), cw, 1.0f));
        }
        else
        {
            paintOnStep(g, r, c, step, s, { cx, cy, cw, ch });
        }

        // The marks come after the cell's fill, which would otherwise cover the parts that lie
        // inside it.
        if (step == playheads[t])
        {
            g.setColour(theme::red.withAlpha(juce::uint8(0x40)));
            g.fillRect(juce::Rectangle<float>(cx - 2.0f, cy + ch + 1.0f, std::max(cw + 4.0f, 0.0f), 3.0f));
            g.setColour(theme::red);
            g.drawRect(juce::Rectangle<float>(cx - 1.5f, cy - 1.5f, std::max(cw + 3.0f, 0.0f), std::max(ch + 3.0f, 0.0f)),
                       1.5f);
        }
        if (r == sel && step == focus)
        {
            g.setColour(theme::red);
            g.fillRect(juce::Rectangle<float>(cx, cy + ch + 1.5f, cw, 2.0f));
        }
        if (hover.kind == cell && hover.row == r && hover.step == step)
        {
            g.setColour(theme::white.withAlpha(juce::uint8(0x80)));
            g.drawRect(juce::Rectangle<float>(cx, cy, cw, ch), 1.0f);
        }
    }

    // Counts the steps to the right of the view: a length of 48 shows "+16" on the first page, and
    // on the second gives -16, so nothing is drawn.
    const int beyond = len - firstStep - visibleSteps;
    if (beyond > 0)
    {
        g.setColour(theme::textDim);
        g.setFont(theme::caps(9.0f));
        g.drawText("+" + juce::String(beyond), juce::Rectangle<float>(w - 24.0f, y, 24.0f, rowHeight),
                   juce::Justification::centredRight);
    }
}
// An on step: its brightness from the velocity (fainter while muted), the
// playhead's flash halo, and the marks of its fields.
void StepGrid::paintOnStep(juce::Graphics& g, int r, int c, int step, const Step& s, juce::Rectangle<float> cell) const
{
    const auto t = static_cast<size_t>(r);
    const float cx = cell.getX();
    const float cy = cell.getY();
    const float cw = cell.getWidth();
    const float ch = cell.getHeight();
    const float v = static_cast<float>(std::max(s.velocity, 1)) / 127.0f;
    // The base keeps the quietest step visible. Velocity 100 gives 0.85 on a drum row, an alpha of
    // 216, and 0.89 on a melodic row, an alpha of 228.
    const float a = isMelodic(r) ? 0.5f + 0.5f * v : 0.28f + 0.72f * v;
    const int alpha = juce::roundToInt(255.0f * juce::jlimit(0.0f, 1.0f, a));
    // Drawn before the cell and 3 px larger on each side, so it shows as a rim around it.
    if (step == playheads[t] && flash[t] > 0.05f)
    {
        g.setColour(theme::atLevel(theme::white, 0.35f * flash[t]));
        g.fillRect(juce::Rectangle<float>(cx - 3.0f, cy - 3.0f, std::max(cw + 6.0f, 0.0f), std::max(ch + 6.0f, 0.0f)));
    }
    const int shown = muted[t] ? juce::roundToInt(0.45f * static_cast<float>(alpha)) : alpha;
    g.setColour(theme::white.withAlpha(static_cast<juce::uint8>(shown)));
    g.fillRect(cell);
    // The same threshold as kAccentVelocity in StepGridEditing.cpp; the two must change together,
    // or the red bar and the menu's tick would disagree.
    if (s.velocity >= 112)
    {
        g.setColour(theme::red);
        g.fillRect(juce::Rectangle<float>(cx, cy, cw, 2.5f));
    }
    if (isMelodic(r))
    {
        g.setColour(theme::bg);
        g.setFont(theme::caps(9.0f));
        g.drawText(processor.surface->noteName(r, s.pitch),
                   juce::Rectangle<float>(cx, cy + 2.0f, cw, std::max(ch - 2.0f, 0.0f)), juce::Justification::centred,
                   false);
        // The connector bridges to the next cell, across the gap after a group.
        if (s.slide && c < visibleSteps - 1)
        {
            g.setColour(theme::white);
            // Painted cells lie 3 px apart, and the group gap adds 4 after every fourth column,
            // hence 7.
            g.fillRect(juce::Rectangle<float>(cx + cw, cy + ch / 2.0f - 1.0f, c % 4 == 3 ? 7.0f : 3.0f, 2.0f));
        }
    }
    // A ratchet of 1 is a plain single hit and gets no marks. Eight marks at 3 px intervals end 25
    // px from the cell's left edge.
    if (s.ratchet >= 2)
    {
        g.setColour(theme::bg.withAlpha(juce::uint8(0xd9)));
        for (int k = 0; k < s.ratchet; ++k)
            g.fillRect(juce::Rectangle<float>(cx + 2.0f + 3.0f * static_cast<float>(k), cy + ch - 5.0f, 2.0f, 3.0f));
    }
    if (s.cond >= 1)
    {
        // Red for the chance conditions, dark for the loop and fill ones.
        juce::Path corner;
        corner.addTriangle(cx + cw - 7.0f, cy, cx + cw, cy, cx + cw, cy + 7.0f);
        // Conditions 1 to 5 are the percentages in kCondMenu and 0 is "Always", so this test
        // depends on the order of that list.
        g.setColour(s.cond <= 5 ? theme::red : theme::bg);
        g.fillPath(corner);
    }
    // In a cell 40 px wide, a nudge of -12 gives an offset of -8, so the 2 px mark is centred 12
    // px from the left edge.
    if (s.nudge != 0)
    {
        // Left of centre for early, right for late, at most 40 % of the cell away.
        const float offset = 0.4f * cw * static_cast<float>(s.nudge) / 24.0f;
        g.setColour(theme::bg);
        g.fillRect(juce::Rectangle<float>(cx + cw / 2.0f + offset - 1.0f, cy + ch - 3.0f, 2.0f, 3.0f));
    }
}
} // namespace kv
