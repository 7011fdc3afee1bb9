// The set browser's view: opening and closing, tabs, search, the tile grid,
// the detail pane, the status line, keys and mouse, and following changes
// made elsewhere. The action buttons are SetBrowserActions.cpp.

#include "editor/browser/SetBrowser.h"

#include "controller/display/DisplayDrawing.h"

#include "editor/theme/Theme.h"
#include "model/Choices.h"
#include "model/Params.h"
#include "model/Vocabulary.h"
#include "processor/PluginProcessor.h"
#include "sets/SetLibrary.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace kv
{
namespace
{
const juce::Colour kPanel { 0xff111111u };
const juce::Colour kActiveTab { 0xff1e1e1eu };
const juce::Colour kTileSelected { 0xff222222u };
const juce::Colour kTileHover { 0xff1c1c1cu };
const juce::Colour kTile { 0xff151515u };
const juce::Colour kTileEdge { 0xff262626u };
const juce::Colour kCellBeat { 0xff2a2a2au };
const juce::Colour kCellOff { 0xff1e1e1eu };

const char* const kHelpText = "Click to hear a set, double-click to keep it. Arrows step, Return closes. "
                              "While it plays, a new set takes over at once, in time.";

// The panel's margins inside the browser, and its largest size.
constexpr int kMaxPanelWidth = 1340;
constexpr int kMaxPanelHeight = 860;
constexpr int kPanelMarginX = 80;
constexpr int kPanelMarginY = 60;

// The tab column.
constexpr int kTabX = 20;
constexpr int kTabWidth = 210;
constexpr int kTabTop = 76;
constexpr int kTabPitch = 36;
constexpr int kTabHeight = 32;
constexpr int kUserTabGap = 10; // the user tab sits apart from the styles

// The detail pane's pattern miniature: the third pattern, up to 32 steps.
constexpr int kShownPattern = 2;
constexpr int kMiniSteps = 32;
constexpr int kVelocityAccent = 112; // from here a step shows red

int tabY(int row)
{
    return kTabTop + kTabPitch * row + (row == SetLibrary::kUserRow ? kUserTabGap : 0);
}

int gridHeight(size_t entries)
{
    const int rows = static_cast<int>((entries + SetBrowser::kColumns - 1) / SetBrowser::kColumns);
    return std::max(SetBrowser::kMinGridHeight, rows * SetBrowser::kTilePitchY);
}

juce::Rectangle<int> tileBounds(int index)
{
    return { (index % SetBrowser::kColumns) * SetBrowser::kTilePitchX,
             (index / SetBrowser::kColumns) * SetBrowser::kTilePitchY, SetBrowser::kTileWidth,
             SetBrowser::kTileHeight };
}

// "128.0 BPM    F# MINOR"
juce::String keyLine(const Set& set)
{
    constexpr int kNotes = static_cast<int>(std::size(choice::kNoteNames));
    constexpr int kScaleCount = static_cast<int>(std::size(choice::kScales));
    return juce::String(set.values[param::grvTempo], 1) + " BPM    "
           + choice::kNoteNames[display::choiceIndex(set.values[param::grvRoot], kNotes)] + " "
           + choice::kScales[display::choiceIndex(set.values[param::grvScale], kScaleCount)];
}

void paintMiniature(juce::Graphics& g, const PatternData& pattern, float x, float y, float w)
{
    constexpr float kRowHeight = 13.0f;
    const float labelWidth = std::min(w, 52.0f);
    const float pitch = (w - labelWidth) / kMiniSteps;
    for (int t = 0; t < kNumTracks; ++t)
    {
        const float rowY = y + kRowHeight * t;
        g.setColour(theme::textFaint);
        g.setFont(theme::caps(9.0f));
        g.drawText(kTrackNames[t], juce::Rectangle<float>(x, rowY, labelWidth, kRowHeight),
                   juce::Justification::centredLeft, true);
        const TrackData& track = pattern.tracks[static_cast<size_t>(t)];
        const int shown = std::min(std::max(track.length, 1), kMiniSteps);
        for (int k = 0; k < shown; ++k)
        {
            const Step step = Step::fromWord(track.steps[static_cast<size_t>(k)]);
            if (! step.on)
                g.setColour(k % 4 == 0 ? kCellBeat : kCellOff);
            else if (step.velocity >= kVelocityAccent)
                g.setColour(theme::red);
            else
                g.setColour(theme::white.withAlpha(std::max(step.velocity, 1) * 0.6f / 127.0f + 0.3f));
            g.fillRect(x + labelWidth + k * pitch + 0.5f, rowY + 2.0f, pitch - 1.5f, 9.0f);
        }
    }
}

void setUpField(juce::TextEditor& field, const juce::String& placeholder, juce::TextEditor::Listener& listener)
{
    field.setFont(theme::body(14.0f));
    field.setIndents(10, 8);
    field.setTextToShowWhenEmpty(placeholder, theme::textFaint);
    field.addListener(&listener);
}
} // namespace

bool SetBrowser::Entry::sameSet(const Entry& other) const
{
    if (row != other.row)
        return false;
    if (row == SetLibrary::kUserRow)
        return file == other.file;
    return col == other.col && name == other.name;
}

SetBrowser::SetBrowser(KorvaneProcessor& owner) : processor(owner)
{
    setWantsKeyboardFocus(true);
    setUpField(searchEditor, "Search all sets", *this);
    setUpField(nameEditor, "Name", *this);
    setUpField(renameEditor, "New name", *this);
    nameEditor.setInputRestrictions(kMaxNameLength);
    renameEditor.setInputRestrictions(kMaxNameLength);
    addAndMakeVisible(searchEditor);
    addAndMakeVisible(nameEditor);
    addChildComponent(renameEditor);

    grid = std::make_unique<Grid>(*this);
    grid->setSize(kGridWidth, kMinGridHeight);
    viewport.setViewedComponent(grid.get(), false);
    viewport.setScrollBarsShown(true, false);
    viewport.setScrollBarThickness(8);
    // A click on a tile leaves the focus with the browser, whose arrow keys
    // step through the tiles; the viewport would scroll with them instead.
    viewport.setWantsKeyboardFocus(false);
    addAndMakeVisible(viewport);

    saveNewButton = std::make_unique<ActionButton>("SAVE AS NEW", [this] { doSave(false); });
    overwriteButton = std::make_unique<ActionButton>("OVERWRITE", [this] { doSave(true); });
    renameButton = std::make_unique<ActionButton>("RENAME", [this] { doRename(); });
    deleteButton = std::make_unique<ActionButton>("DELETE", [this] { doDelete(); });
    showFolderButton = std::make_unique<ActionButton>("SHOW FOLDER", [this] { showFolder(); });
    initButton = std::make_unique<ActionButton>("INIT SET", [this] { loadInit(); });
    closeButton = std::make_unique<ActionButton>("CLOSE", [this] { close(); });
    deleteButton->danger = true;
    for (auto* button : { saveNewButton.get(), overwriteButton.get(), renameButton.get(), deleteButton.get(),
                          showFolderButton.get(), initButton.get(), closeButton.get() })
        addAndMakeVisible(button);
}

SetBrowser::~SetBrowser()
{
    juce::Desktop::getInstance().getAnimator().cancelAnimation(this, false);
    viewport.setViewedComponent(nullptr, false);
}

double SetBrowser::now() const
{
    return clock ? clock() : juce::Time::getMillisecondCounterHiRes();
}

juce::Rectangle<int> SetBrowser::panelBounds() const
{
    const int pw = std::max(std::min(getWidth(), kMaxPanelWidth) - kPanelMarginX, 0);
    const int ph = std::max(std::min(getHeight(), kMaxPanelHeight) - kPanelMarginY, 0);
    return { (getWidth() - pw) / 2, (getHeight() - ph) / 2, pw, ph };
}

const SetBrowser::Entry* SetBrowser::selectedEntry() const
{
    return selected >= 0 && selected < static_cast<int>(items.size()) ? &items[static_cast<size_t>(selected)]
                                                                        : nullptr;
}

void SetBrowser::open(bool saveMode)
{
    SetLibrary::get().rescanUser();
    // The rescan may have re-sorted the user row: the current set's index is
    // found again before it is used to select a tile.
    processor.refreshCurrentFromLibrary();
    const CurrentSet current = processor.currentSet();

    clearSearch();
    cancelPending();
    tab = std::clamp(current.row, 0, SetLibrary::kNumRows - 1);
    rebuild();
    select(indexOf(current));
    showLoadedName(current.name);

    auto& animator = juce::Desktop::getInstance().getAnimator();
    animator.cancelAnimation(this, false);
    setAlpha(0.0f);
    setVisible(true);
    toFront(false);
    animator.animateComponent(this, getBounds(), 1.0f, kFadeMs, false, 1.0, 1.0);

    showSelected();
    if (selectedEntry() != nullptr)
        scrollToRowOf(selected);

    if (saveMode)
    {
        nameEditor.grabKeyboardFocus();
        nameEditor.selectAll();
        setStatus("Name the set and press Return, or SAVE AS NEW.", false);
    }
    else
        grabKeyboardFocus();
}

void SetBrowser::close()
{
    juce::Desktop::getInstance().getAnimator().cancelAnimation(this, false);
    setVisible(false);
    if (onClose)
        onClose();
}

void SetBrowser::rebuild()
{
    const Entry* before = selectedEntry();
    const bool hadSelection = before != nullptr;
    const Entry previous = hadSelection ? *before : Entry {};

    SetLibrary& lib = SetLibrary::get();
    // The user row with the files its entries stand for, copied at once: the
    // list only changes on this thread, but its lock is held briefly.
    std::vector<Entry> userRow;
    {
        const juce::ScopedLock sl(lib.lock);
        userRow.reserve(lib.userSets.size());
        for (size_t i = 0; i < lib.userSets.size(); ++i)
            userRow.push_back({ SetLibrary::kUserRow, static_cast<int>(i), lib.userSets[i].name,
                                lib.userSets[i].file });
    }

    items.clear();
    if (searching)
    {
        for (const SetLibrary::Hit& hit : lib.search(searchEditor.getText()))
        {
            if (hit.row != SetLibrary::kUserRow)
                items.push_back({ hit.row, hit.col, lib.name(hit.row, hit.col), {} });
            else if (hit.col < static_cast<int>(userRow.size()))
                items.push_back(userRow[static_cast<size_t>(hit.col)]);
        }
    }
    else if (tab == SetLibrary::kUserRow)
        items = std::move(userRow);
    else
        for (int col = 0; col < lib.count(tab); ++col)
            items.push_back({ tab, col, lib.name(tab, col), {} });

    seenRevision = lib.revision.load();
    seenSetCounter = processor.setCounter.load();

    int found = -1;
    if (hadSelection)
        for (size_t i = 0; i < items.size() && found < 0; ++i)
            if (items[i].sameSet(previous))
                found = static_cast<int>(i);
    // A confirmation was given for a tile in its place; when the tiles
    // moved under it, it is asked for again.
    if (found != selected)
        cancelPending();
    selected = found;

    grid->setBounds(grid->getX(), grid->getY(), grid->getWidth(), gridHeight(items.size()));
    grid->repaint();
    repaint();
}

void SetBrowser::select(int index)
{
    const bool inside = index >= 0 && index < static_cast<int>(items.size());
    if ((renaming || confirmDelete) && (! inside || ! items[static_cast<size_t>(index)].sameSet(pending)))
        cancelPending();
    selected = inside ? index : -1;
}

void SetBrowser::showLoadedName(const juce::String& name)
{
    nameEditor.setText(name == "INIT" ? juce::String() : name, false);
    nameTyped = false;
    namedSetCounter = processor.setCounter.load();
}

void SetBrowser::followLoadedName()
{
    const int64_t counter = processor.setCounter.load();
    if (counter == namedSetCounter)
        return;
    if (nameTyped)
        namedSetCounter = counter;
    else
        showLoadedName(processor.currentSet().name);
}

void SetBrowser::cancelPending()
{
    renaming = false;
    confirmDelete = false;
    renameEditor.setVisible(false);
}

int SetBrowser::indexOf(int row, int col) const
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].row == row && items[i].col == col)
            return static_cast<int>(i);
    return -1;
}

int SetBrowser::indexOf(const CurrentSet& current) const
{
    return indexOf(current.row, current.index);
}

const SetBrowser::Entry* SetBrowser::selectedUserSet() const
{
    const Entry* entry = selectedEntry();
    return entry != nullptr && entry->row == SetLibrary::kUserRow ? entry : nullptr;
}

void SetBrowser::scrollToRowOf(int index)
{
    viewport.setViewPosition(0, std::max(0, (index / kColumns) * kTilePitchY - kSelectedRowOffset));
}

void SetBrowser::scrollToTop()
{
    viewport.setViewPosition(0, 0);
}

void SetBrowser::choose(int index, bool closeAfter)
{
    if (index < 0 || index >= static_cast<int>(items.size()))
        return;
    cancelPending();
    selected = index;
    const Entry entry = items[static_cast<size_t>(index)];
    // A user set is loaded from where its file stands in the list now, which
    // a rescan since the last rebuild may have changed.
    const int col = entry.row == SetLibrary::kUserRow ? SetLibrary::get().userIndexOfFile(entry.file) : entry.col;
    if (col >= 0)
        processor.loadSet(entry.row, col);
    seenSetCounter = processor.setCounter.load();
    followLoadedName();

    const int rowTop = (index / kColumns) * kTilePitchY;
    const int viewTop = viewport.getViewPositionY();
    const int viewHeight = viewport.getViewHeight();
    if (rowTop < viewTop)
        viewport.setViewPosition(0, rowTop - 10);
    else if (rowTop + kTileHeight > viewTop + viewHeight)
        viewport.setViewPosition(0, rowTop + kTileHeight + 10 - viewHeight);

    showSelected();
    grid->repaint();
    if (closeAfter)
        close();
}

void SetBrowser::followOutsideChanges()
{
    if (! isVisible())
        return;
    SetLibrary& lib = SetLibrary::get();
    // Taken before the refresh below, which counts as a set change itself but
    // moves nothing.
    const bool setChanged = processor.setCounter.load() != seenSetCounter;
    if (lib.revision.load() != seenRevision)
    {
        processor.refreshCurrentFromLibrary();
        rebuild();
        showSelected();
    }
    // A set loaded, undone, renamed or restored elsewhere.
    followLoadedName();
    if (! setChanged)
        return;

    seenSetCounter = processor.setCounter.load();
    const int index = indexOf(processor.currentSet());
    if (index >= 0 && index != selected)
    {
        select(index);
        scrollToRowOf(index);
    }
    // Also when the selection stays: OVERWRITE follows the loaded set.
    showSelected();
    grid->repaint();
    repaint();
}

void SetBrowser::clearSearch()
{
    searching = false;
    searchEditor.clear();
}

void SetBrowser::selectTab(int row)
{
    tab = row;
    clearSearch();
    rebuild();
    select(indexOf(processor.currentSet()));
    scrollToTop();
    showSelected();
}

void SetBrowser::searchChanged()
{
    searching = searchEditor.getText().trim().isNotEmpty();
    rebuild();
    select(items.empty() ? -1 : 0);
    scrollToTop();
    showSelected();
}

juce::String SetBrowser::liveStatus() const
{
    if (statusText.isEmpty() || now() - statusMs >= kStatusMs)
        return {};
    return statusText;
}

juce::String SetBrowser::resultsText() const
{
    return searching ? juce::String(static_cast<int>(items.size())) + " RESULTS" : juce::String();
}

void SetBrowser::resized()
{
    const auto panel = panelBounds();
    const int px = panel.getX();
    const int py = panel.getY();
    const int pw = panel.getWidth();
    const int ph = panel.getHeight();
    const int column = px + 902;
    const int columnWidth = std::max(pw - 922, 0);
    const int half = (pw - 914) / 2;
    const int g = std::max((pw - 930) / 2, 0);

    searchEditor.setBounds(px + 250, py + 22, 420, 36);
    closeButton->setBounds(px + pw - 112, py + 22, 92, 36);
    viewport.setBounds(px + 250, py + 76, 628, std::max(ph - 122, 0));
    grid->setSize(kGridWidth, gridHeight(items.size()));
    renameEditor.setBounds(column, py + 110, columnWidth, 36);
    renameButton->setBounds(column, py + 362, g, 32);
    deleteButton->setBounds(column + half, py + 362, g, 32);
    nameEditor.setBounds(column, py + ph - 202, columnWidth, 36);
    saveNewButton->setBounds(column, py + ph - 158, g, 34);
    overwriteButton->setBounds(column + half, py + ph - 158, g, 34);
    showFolderButton->setBounds(column, py + ph - 102, g, 32);
    initButton->setBounds(column + half, py + ph - 102, g, 32);
}

void SetBrowser::paint(juce::Graphics& g)
{
    const auto panel = panelBounds();
    const int px = panel.getX();
    const int py = panel.getY();

    {
        // The panel is opaque: the dimming and its shadow are only blended
        // where they show, which halves the cost of a repaint.
        const juce::Graphics::ScopedSaveState outside(g);
        g.excludeClipRegion(panel);
        g.fillAll(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0xb2)));
        g.setColour(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x80)));
        g.fillRect(px - 6, py + 2, panel.getWidth() + 12, panel.getHeight() + 12);
    }
    g.setColour(kPanel);
    g.fillRect(panel);
    g.setColour(theme::plateEdge);
    g.drawRect(panel, 1);
    g.setColour(theme::red);
    g.fillRect(px, py, panel.getWidth(), 3);

    g.setColour(theme::white);
    g.setFont(theme::caps(30.0f));
    g.drawText("SETS", px + 22, py + 18, 200, 40, juce::Justification::centredLeft, true);

    paintTabs(g, panel, processor.currentSet().row);

    if (searching)
    {
        g.setColour(theme::textDim);
        g.setFont(theme::caps(11.0f));
        g.drawText(resultsText(), viewport.getX(), py + 60, 300, 14, juce::Justification::centredLeft, true);
    }

    if (const Entry* entry = selectedEntry())
        paintDetail(g, *entry, panel);

    const auto field = nameEditor.getBounds();
    g.setColour(theme::textFaint);
    g.setFont(theme::caps(11.0f));
    g.drawText("SAVE WHAT IS PLAYING", field.getX(), field.getY() - 22, field.getWidth(), 14,
               juce::Justification::centredLeft, true);
    g.setColour(theme::plateEdge);
    g.fillRect(field.getX(), field.getY() - 32, field.getWidth(), 1);

    paintStatus(g, panel);
}

void SetBrowser::paintTabs(juce::Graphics& g, juce::Rectangle<int> panel, int currentRow)
{
    const SetLibrary& lib = SetLibrary::get();
    for (int row = 0; row < SetLibrary::kNumRows; ++row)
    {
        const int tx = panel.getX() + kTabX;
        const int ty = panel.getY() + tabY(row);
        const bool active = row == tab && ! searching;
        if (active)
        {
            g.setColour(kActiveTab);
            g.fillRect(tx, ty, kTabWidth, kTabHeight);
            g.setColour(theme::red);
            g.fillRect(tx, ty, 3, kTabHeight);
        }
        if (row == SetLibrary::kUserRow)
        {
            g.setColour(theme::plateEdge);
            g.fillRect(tx, ty - 6, kTabWidth, 1);
        }
        if (row == currentRow)
        {
            g.setColour(theme::red);
            g.fillRect(tx + 12, ty + 13, 6, 6);
        }
        g.setColour(active ? theme::white : theme::text.withAlpha(static_cast<juce::uint8>(0xbf)));
        g.setFont(theme::caps(15.0f));
        g.drawText(display::categoryLabel(row), tx + 28, ty, 182, kTabHeight, juce::Justification::centredLeft, true);
        g.setColour(theme::textFaint);
        g.setFont(theme::number(11.0f));
        g.drawText(juce::String(lib.count(row)), tx, ty, 200, kTabHeight, juce::Justification::centredRight, true);
    }
}

void SetBrowser::paintDetail(juce::Graphics& g, const Entry& entry, juce::Rectangle<int> panel)
{
    const Set set = SetLibrary::get().copy(entry.row, entry.col);
    const int py = panel.getY();
    const int x = renameEditor.getX();
    const int w = renameEditor.getWidth();

    g.setColour(theme::red);
    g.setFont(theme::caps(11.0f));
    g.drawText(display::categoryLabel(entry.row), x, py + 76, w, 16, juce::Justification::centredLeft, true);
    if (! renaming)
    {
        g.setColour(theme::white);
        g.setFont(theme::caps(34.0f));
        g.drawFittedText(entry.name.toUpperCase(), x, py + 92, w, 44, juce::Justification::topLeft, 1, 0.8f);
    }
    g.setColour(theme::textDim);
    g.setFont(theme::number(13.0f));
    g.drawText(keyLine(set), x, py + 148, w, 18, juce::Justification::centredLeft, true);

    const PatternData& pattern = set.patterns[kShownPattern];
    g.setColour(theme::textFaint);
    g.setFont(theme::caps(10.0f));
    g.drawText("PATTERN 3  " + pattern.name.toUpperCase(), x, py + 180, w, 14, juce::Justification::centredLeft,
               true);
    paintMiniature(g, pattern, static_cast<float>(x), static_cast<float>(py + 198), static_cast<float>(w));
}

void SetBrowser::paintStatus(juce::Graphics& g, juce::Rectangle<int> panel)
{
    const juce::Rectangle<int> line(panel.getX() + 250, panel.getBottom() - 38, panel.getWidth() - 270, 26);
    const juce::String status = liveStatus();
    if (status.isNotEmpty())
    {
        g.setColour(statusError ? theme::red : theme::text);
        g.setFont(theme::body(12.5f));
        g.drawText(status, line, juce::Justification::centredLeft, true);
    }
    else
    {
        g.setColour(theme::textFaint);
        g.setFont(theme::body(12.0f));
        g.drawText(kHelpText, line, juce::Justification::centredLeft, true);
    }
}

bool SetBrowser::keyPressed(const juce::KeyPress& key)
{
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::escapeKey)
    {
        close();
        return true;
    }
    const int n = static_cast<int>(items.size());
    if (n == 0)
        return false;
    const int from = selectedEntry() != nullptr ? selected : -1;
    if (code == juce::KeyPress::returnKey)
        close();
    else if (code == juce::KeyPress::upKey)
        choose(std::max(from - kColumns, 0), false);
    else if (code == juce::KeyPress::downKey)
        choose(std::min(std::max(from, 0) + kColumns, n - 1), false);
    else if (code == juce::KeyPress::leftKey)
        choose(std::max(from - 1, 0), false);
    else if (code == juce::KeyPress::rightKey)
        choose(std::min(std::max(from, 0) + 1, n - 1), false);
    else
        return false;
    return true;
}

void SetBrowser::mouseDown(const juce::MouseEvent& e)
{
    const auto panel = panelBounds();
    const juce::Point<int> at = e.getPosition();
    if (! panel.contains(at))
    {
        close();
        return;
    }
    for (int row = 0; row < SetLibrary::kNumRows; ++row)
        if (juce::Rectangle<int>(panel.getX() + kTabX, panel.getY() + tabY(row), kTabWidth, kTabHeight).contains(at))
        {
            selectTab(row);
            return;
        }
    grabKeyboardFocus();
}

void SetBrowser::textEditorTextChanged(juce::TextEditor& editor)
{
    if (&editor == &searchEditor)
        searchChanged();
    else if (&editor == &nameEditor)
        nameTyped = nameEditor.getText().trim().isNotEmpty();
}

void SetBrowser::textEditorReturnKeyPressed(juce::TextEditor& editor)
{
    if (&editor == &nameEditor)
        doSave(false);
    else if (&editor == &renameEditor)
        doRename();
    else if (&editor == &searchEditor && selectedEntry() != nullptr)
        choose(selected, false);
}

void SetBrowser::textEditorEscapeKeyPressed(juce::TextEditor& editor)
{
    if (&editor == &renameEditor)
    {
        cancelPending();
        showSelected();
        grabKeyboardFocus();
    }
    else if (&editor == &searchEditor && searchEditor.getText().isNotEmpty())
    {
        searchEditor.clear();
        searchChanged();
    }
    else
        close();
}

SetBrowser::Grid::Grid(SetBrowser& owner) : browser(owner) {}

int SetBrowser::Grid::tileAt(juce::Point<float> point) const
{
    for (size_t i = 0; i < browser.items.size(); ++i)
        if (tileBounds(static_cast<int>(i)).toFloat().contains(point))
            return static_cast<int>(i);
    return -1;
}

juce::String SetBrowser::Grid::emptyText() const
{
    if (browser.searching)
        return "Nothing matches.";
    if (browser.tab == SetLibrary::kUserRow)
        return "No sets of your own yet. Save one on the right.";
    return "Empty.";
}

void SetBrowser::Grid::mouseMove(const juce::MouseEvent& e)
{
    const int under = tileAt(e.position);
    if (under != hover)
    {
        hover = under;
        repaint();
    }
}

void SetBrowser::Grid::mouseExit(const juce::MouseEvent&)
{
    hover = -1;
    repaint();
}

void SetBrowser::Grid::mouseUp(const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown())
        return;
    if (const int index = tileAt(e.position); index >= 0)
        browser.choose(index, false);
}

void SetBrowser::Grid::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (const int index = tileAt(e.position); index >= 0)
        browser.choose(index, true);
}

void SetBrowser::Grid::paint(juce::Graphics& g)
{
    const auto& items = browser.items;
    if (items.empty())
    {
        g.setColour(theme::textDim);
        g.setFont(theme::body(14.0f));
        g.drawText(emptyText(), 0, 0, getWidth(), 80, juce::Justification::centred, true);
        return;
    }

    const CurrentSet current = browser.processor.currentSet();
    const juce::Rectangle<int> clip = g.getClipBounds();
    const int selected = browser.selectedEntry() != nullptr ? browser.selected : -1;
    for (size_t i = 0; i < items.size(); ++i)
    {
        const int index = static_cast<int>(i);
        const juce::Rectangle<int> tile = tileBounds(index);
        if (! tile.intersects(clip))
            continue;
        const Entry& entry = items[i];
        const bool isSelected = index == selected;
        const bool loaded = entry.row == current.row && entry.col == current.index;
        const int tx = tile.getX();
        const int ty = tile.getY();

        g.setColour(isSelected ? kTileSelected : index == hover ? kTileHover : kTile);
        g.fillRect(tile);
        g.setColour(isSelected ? theme::text.withAlpha(static_cast<juce::uint8>(0x73)) : kTileEdge);
        g.drawRect(tile, 1);
        if (loaded)
        {
            g.setColour(theme::red);
            g.fillRect(tx, ty, 4, kTileHeight);
        }

        g.setColour(theme::textFaint);
        g.setFont(theme::number(11.0f));
        g.drawText(juce::String(entry.col + 1).paddedLeft('0', 2), tx + 12, ty, 22, kTileHeight,
                   juce::Justification::centredLeft, true);

        g.setColour(loaded ? theme::white : theme::text.withAlpha(static_cast<juce::uint8>(0xe0)));
        g.setFont(theme::caps(15.0f));
        if (! browser.searching)
        {
            g.drawText(entry.name, tx + 38, ty, 154, kTileHeight, juce::Justification::centredLeft, true);
            continue;
        }
        const float left = static_cast<float>(tx + 38);
        g.drawText(entry.name, juce::Rectangle<float>(left, ty + 4.0f, 154.0f, 24.8f),
                   juce::Justification::bottomLeft, true);
        g.setColour(theme::textFaint);
        g.setFont(theme::caps(10.0f));
        g.drawText(display::categoryLabel(entry.row), juce::Rectangle<float>(left, ty + 28.8f, 154.0f, 19.2f),
                   juce::Justification::centredLeft, true);
    }
}
} // namespace kv
