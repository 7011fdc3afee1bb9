#pragma once

#include "editor/theme/Theme.h"
#include "model/pattern/Pattern.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace kv
{
class KorvaneProcessor;

// The editor's view of the pattern being edited: a header strip with the
// sixteen pattern slots (and page buttons for tracks longer than the columns),
// then one row per track with its name, M and S boxes, a trigger light and a
// cell per visible step of the current pattern.
//
// Nothing is pushed to the grid: the editor's frame timer calls tick(), which
// compares what is shown with the bank, the engine and the parameters and
// repaints only what changed. Mouse gestures edit steps through the
// processor, so every edit lands in the bank and the undo history.
//
// Message thread only. The members below the geometry are the grid's own
// state; they are public so tests can see what the grid shows.
class StepGrid final : public juce::Component
{
public:
    static constexpr int kHeaderHeight = 36;   // the pattern strip above the rows
    static constexpr int kCellsLeft = 172;     // where the first step column starts
    static constexpr int kGroupGap = 4;        // between groups of four columns
    static constexpr int kNoRow = -1;

    // What a point is over.
    enum Kind : int
    {
        nothing = 0, // the row may still be set
        cell = 1,    // a step inside the track's length
        nameBox = 2,
        muteBox = 3,
        soloBox = 4,
        slot = 5,    // a pattern slot, `index` 0..15
        pageButton = 6 // `index` 0 or 1
    };

    struct Hit
    {
        int row = kNoRow; // 0..7
        int step = -1;    // absolute step 0..63 for a cell
        int kind = nothing;
        int index = -1;   // the slot's pattern or the page

        bool operator==(const Hit&) const = default;
    };

    // What a tick repainted: tests cannot see repaint() without a window.
    enum class Repainted
    {
        nothing,
        header, // the pattern strip only, for the queued slot's pulse
        all
    };

    explicit StepGrid(KorvaneProcessor& processor);
    ~StepGrid() override;

    // The grid's geometry for its size.
    void resized() override;
    Hit hitAt(juce::Point<int> point) const;

    // Frame timer, dt in seconds (0.001..0.1): follows the bank, the engine
    // and the parameters, and repaints what changed.
    Repainted tick(float dt);

    void paint(juce::Graphics& g) override;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    // The step menu of one step, as it stands now (stepMenu shows it).
    juce::PopupMenu buildStepMenu(int row, int step) const;
    // Applies a step menu's result to that row and step of the pattern
    // current now; 0 (dismissed) and ids the menu does not have do nothing.
    void applyMenuResult(int row, int step, int result);
    // The callback a shown step menu calls: it finds the grid through a safe
    // pointer, so a result arriving after the grid is gone is dropped.
    static std::function<void(int)> menuResultHandler(StepGrid& grid, int row, int step);

    // The fill behind everything; the editor content sets it from the wall's
    // colour and repaints.
    juce::Colour background = theme::pit;

    // Geometry, replaced by the first layout.
    int firstStep = 0;    // step of the first column: 0 or a multiple of visibleSteps
    int longest = 0;      // longest track of the current pattern; 0 until the first tick
    int visibleSteps = 32; // 16 or 32 columns
    float cellWidth = 24.0f;
    float rowHeight = 26.0f;
    float gridTop = 42.0f;
    float cellsLeft = 176.0f;

    // What the last tick saw.
    int seenRevision = 0;
    std::array<int, kNumTracks> playheads { -1, -1, -1, -1, -1, -1, -1, -1 };
    std::array<int, kNumTracks> seenHits {};
    std::array<float, kNumTracks> flash {}; // trigger flash per track, 0..1
    int seenPattern = -1;
    int seenQueued = -1;
    int seenRow = -1;
    int seenFocus = -1;
    std::array<bool, kNumTracks> muted {};
    std::array<bool, kNumTracks> soloed {};
    float elapsed = 0.0f; // seconds of ticks: the queued slot's pulse
    Hit hover;

    // A gesture on a cell, from the press to the release; dragRow < 0: none.
    int dragRow = -1;
    int dragStep = -1;
    bool dragWasOn = false;
    bool dragMoved = false;
    int dragVelocity = 100;
    int dragPitch = 0;
    int dragStartY = 0;
    int dragPattern = 0; // the gesture edits the pattern it was pressed on

private:
    KorvaneProcessor& processor;

    void paintHeader(juce::Graphics& g) const;
    void paintRow(juce::Graphics& g, int row) const;
    void paintOnStep(juce::Graphics& g, int row, int column, int step, const Step& s, juce::Rectangle<float> cell) const;

    static bool isMelodic(int row) noexcept { return row >= kTrackBass; } // BASS, STAB, SIGNAL

    // Layout helpers.
    bool hasPages() const noexcept { return longest > visibleSteps; }
    float slotWidth() const noexcept;
    // Pattern slot `i` 0..15 and page button `k` 0..1 in the header strip:
    // what is painted there is what a press finds.
    juce::Rectangle<float> slotBounds(int i) const noexcept;
    juce::Rectangle<float> pageButtonBounds(int k) const noexcept;
    float columnX(int column) const noexcept;
    float rowY(int row) const noexcept { return gridTop + static_cast<float>(row) * rowHeight; }

    // Live state.
    int currentPattern() const noexcept;
    int selectedRow() const noexcept;
    int trackLength(int pattern, int row) const noexcept;

    // Step edits: one step of one pattern, read and written whole.
    Step readStep(int pattern, int row, int step) const noexcept;
    void writeStep(int pattern, int row, int step, const Step& value);

    void pressCell(const juce::MouseEvent& e, int row, int step);
    void pressSlot(int pattern);
    void stepMenu(int row, int step);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StepGrid)
};
} // namespace kv
