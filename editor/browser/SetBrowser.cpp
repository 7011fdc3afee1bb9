// What the set browser does: opening and closing, tabs, search, choosing
// from the tile grid, keys and mouse, and following changes made elsewhere.
// What it paints is SetBrowserPainting.cpp; its action buttons are
// SetBrowserActions.cpp.

#include "editor/browser/BrowserGeometry.h"
#include "editor/browser/SetBrowser.h"

#include "editor/theme/Theme.h"
#include "processor/PluginProcessor.h"
#include "sets/SetLibrary.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace kv
{
namespace
{
using browser::tabBounds;
using browser::tileBounds;

// The panel's margins inside the browser, and its largest size.
constexpr int kMaxPanelWidth = 1340;
constexpr int kMaxPanelHeight = 860;
constexpr int kPanelMarginX = 80;
constexpr int kPanelMarginY = 60;

// Rounds up to whole rows, so a single tile past a full row adds another row. With no entries the
// rows come to 0 and kMinGridHeight alone sets the height.
int gridHeight(size_t entries)
{
    const int rows = static_cast<int>((entries + SetBrowser::kColumns - 1) / SetBrowser::kColumns);
    return std::max(SetBrowser::kMinGridHeight, rows * SetBrowser::kTilePitchY);
}

// A key that types a character into a text field: not a control character,
// nor one that Ctrl, Alt or Command makes a command of.
bool typesText(const juce::KeyPress& key)
{
    constexpr juce::juce_wchar kDelete = 0x7f;
    const juce::juce_wchar c = key.getTextCharacter();
    const juce::ModifierKeys mods = key.getModifiers();
    return c >= ' ' && c != kDelete && ! mods.isCommandDown() && ! mods.isCtrlDown() && ! mods.isAltDown();
}

void setUpField(juce::TextEditor& field, const juce::String& placeholder, juce::TextEditor::Listener& listener)
{
    field.setFont(theme::body(14.0f));
    field.setIndents(10, 8);
    field.setTextToShowWhenEmpty(placeholder, theme::textFaint);
    field.addListener(&listener);
}
} // namespace

// Tells whether two entries stand for one set, across a rebuild. A user set is known by its file,
// because its column shifts when the row is re-sorted; a set of another row is known by its place
// and name.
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

    unreadableNote.setFont(theme::caps(11.0f));
    unreadableNote.setColour(juce::Label::textColourId, theme::red);
    unreadableNote.setJustificationType(juce::Justification::centredLeft);
    unreadableNote.setBorderSize({});
    addChildComponent(unreadableNote);
}

// The grid is taken out of the viewport before the members go, so the viewport is not left holding
// a component that has been deleted. The fade is stopped where it stands.
SetBrowser::~SetBrowser()
{
    juce::Desktop::getInstance().getAnimator().cancelAnimation(this, false);
    viewport.setViewedComponent(nullptr, false);
}

// Milliseconds, from `clock` when one is set. liveStatus subtracts statusMs from it, so a
// replacement has to count in the same unit.
double SetBrowser::now() const
{
    return clock ? clock() : juce::Time::getMillisecondCounterHiRes();
}

// The size cap applies before the margins come off: a browser of 1480 x 920 gives 1340 - 80 = 1260
// by 860 - 60 = 800, placed at (110, 60). The size is held at 0 or more.
juce::Rectangle<int> SetBrowser::panelBounds() const
{
    const int pw = std::max(std::min(getWidth(), kMaxPanelWidth) - kPanelMarginX, 0);
    const int ph = std::max(std::min(getHeight(), kMaxPanelHeight) - kPanelMarginY, 0);
    return { (getWidth() - pw) / 2, (getHeight() - ph) / 2, pw, ph };
}

// Null when nothing is selected. The pointer goes into `items`, so it must not be kept across a
// rebuild.
const SetBrowser::Entry* SetBrowser::selectedEntry() const
{
    return selected >= 0 && selected < static_cast<int>(items.size()) ? &items[static_cast<size_t>(selected)]
                                                                        : nullptr;
}

// Shows the browser on the tab and tile of the loaded set. The order matters: the library is
// rescanned, the search cleared and the tab chosen before rebuild fills `items`, and indexOf can
// find the tile only after that.
void SetBrowser::open(bool forSaving)
{
    saveMode = forSaving;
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

    // After setVisible, because a hidden component cannot take the keyboard focus.
    takeFocus();
    if (saveMode)
    {
        nameEditor.selectAll();
        setStatus("Name the set and press Return, or SAVE AS NEW.", false);
    }
}

// While browsing, the focus stays on the browser itself so that the arrow keys reach keyPressed; a
// rename or a save starts in its text field.
void SetBrowser::takeFocus()
{
    if (renaming || saveMode)
        typingField().grabKeyboardFocus();
    else
        grabKeyboardFocus();
}

juce::TextEditor& SetBrowser::typingField()
{
    if (renaming)
        return renameEditor;
    return saveMode ? nameEditor : searchEditor;
}

// Only hides: the search, the selection and a pending rename or delete stay until open clears or
// recomputes them. onClose runs last, when the browser is already hidden.
void SetBrowser::close()
{
    juce::Desktop::getInstance().getAnimator().cancelAnimation(this, false);
    setVisible(false);
    if (onClose)
        onClose();
}

// Refills `items` from the search or the tab, then looks for the earlier selection in the new list
// by sameSet. It loads no set; callers that want another tile marked call select afterwards.
void SetBrowser::rebuild()
{
    const Entry* before = selectedEntry();
    const bool hadSelection = before != nullptr;
    // A copy, because items.clear() below destroys the entry that `before` points to.
    const Entry previous = hadSelection ? *before : Entry {};

    SetLibrary& lib = SetLibrary::get();
    // The user row with the files its entries stand for, copied at once: the
    // list only changes on this thread, but its lock is held briefly.
    std::vector<Entry> userRow;
    std::vector<juce::File> unreadable;
    {
        const juce::ScopedLock sl(lib.lock);
        userRow.reserve(lib.userSets.size());
        for (size_t i = 0; i < lib.userSets.size(); ++i)
            userRow.push_back({ SetLibrary::kUserRow, static_cast<int>(i), lib.userSets[i].name,
                                lib.userSets[i].file });
        unreadable = lib.unreadableFiles;
    }

    items.clear();
    if (searching)
    {
        for (const SetLibrary::Hit& hit : lib.search(searchEditor.getText()))
        {
            // User hits come from the copy above so that they carry their file. The search runs
            // after the lock is released, so a column past the end of the copy is skipped.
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

    // Marks both the list and the loaded set as seen. followOutsideChanges therefore has to
    // compare setCounter before it calls rebuild.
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
    // With tile 5 selected and a set added before it, the same set is found at 6: the selection
    // moves along, and a pending rename or delete is dropped. A set no longer listed leaves -1.
    selected = found;

    showUnreadable(unreadable);
    grid->setBounds(grid->getX(), grid->getY(), grid->getWidth(), gridHeight(items.size()));
    grid->repaint();
    repaint();
}

void SetBrowser::showUnreadable(const std::vector<juce::File>& files)
{
    const bool show = ! searching && tab == SetLibrary::kUserRow && ! files.empty();
    if (show)
    {
        const int n = static_cast<int>(files.size());
        unreadableNote.setText(juce::String(n) + (n == 1 ? " file could not be read" : " files could not be read"),
                               juce::dontSendNotification);
        juce::StringArray names;
        for (const juce::File& file : files)
            names.add(file.getFileName());
        // A tooltip is one line.
        unreadableNote.setTooltip("Left as they are in the folder: " + names.joinIntoString(", "));
    }
    unreadableNote.setVisible(show);
}

// Marks a tile without loading its set, which is what sets it apart from choose. An index outside
// the list clears the selection. A pending rename or delete survives only when the tile is the set
// held in `pending`.
void SetBrowser::select(int index)
{
    const bool inside = index >= 0 && index < static_cast<int>(items.size());
    if ((renaming || confirmDelete) && (! inside || ! items[static_cast<size_t>(index)].sameSet(pending)))
        cancelPending();
    selected = inside ? index : -1;
}

// Shows INIT as an empty field. The text is set without a change message, so it does not count as
// typed, and the counter is noted so that followLoadedName does not do the work twice.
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
    // A name the user has typed is kept, and the new set is only counted as seen.
    if (nameTyped)
        namedSetCounter = counter;
    else
        showLoadedName(processor.currentSet().name);
}

// `pending` keeps its old value, which select reads only while renaming or confirmDelete is set.
void SetBrowser::cancelPending()
{
    renaming = false;
    confirmDelete = false;
    confirmForGood = false;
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

// Selects a tile and loads its set at once; clicks, arrow keys and Return in the search field all
// end here. Unlike select, it drops a pending rename or delete even on the same tile.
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
    // Counted as seen, so followOutsideChanges does not take this load for one made elsewhere.
    seenSetCounter = processor.setCounter.load();
    followLoadedName();

    const int rowTop = (index / kColumns) * kTilePitchY;
    const int viewTop = viewport.getViewPositionY();
    const int viewHeight = viewport.getViewHeight();
    // Scrolls only when the tile is not wholly in view, leaving 10 pixels beside it: a row at 200
    // above a view starting at 300 moves the view to 190. For the first row the viewport holds the
    // -10 at 0.
    if (rowTop < viewTop)
        viewport.setViewPosition(0, rowTop - 10);
    else if (rowTop + kTileHeight > viewTop + viewHeight)
        viewport.setViewPosition(0, rowTop + kTileHeight + 10 - viewHeight);

    showSelected();
    grid->repaint();
    if (closeAfter)
        close();
}

// Brings the open browser up to date from two separate signals: `revision` says the list has
// changed, setCounter that the loaded set has. While hidden it does nothing, as open rescans and
// rebuilds anyway.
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
    // A loaded set that is not among the tiles leaves the selection alone; neither the tab nor the
    // search is switched to show it.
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

// The search is cleared before rebuild, since `searching` decides what is listed. The selection
// that rebuild carries over then gives way to the loaded set, or to none if that set is in another
// row.
void SetBrowser::selectTab(int row)
{
    tab = row;
    clearSearch();
    rebuild();
    select(indexOf(processor.currentSet()));
    scrollToTop();
    showSelected();
}

// Spaces alone count as no search and bring the tab back. The first tile is selected but not
// loaded; Return in the field loads it.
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
    // The column right of the grid holds pairs of buttons. At pw = 1260 it is 338 wide, half is
    // 173 and g is 165, so a pair fills it as 165 + 8 + 165.
    const int column = px + 902;
    const int columnWidth = std::max(pw - 922, 0);
    const int half = (pw - 914) / 2;
    const int g = std::max((pw - 930) / 2, 0);

    searchEditor.setBounds(px + 250, py + 22, 420, 36);
    unreadableNote.setBounds(px + 250, py + 60, 628, 14);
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

// Typed characters come first, then Escape, which has to work with no tiles; the arrows and Return
// need at least one. Returning false lets the key go on to a parent.
bool SetBrowser::keyPressed(const juce::KeyPress& key)
{
    // A typed character goes where it can be seen, never to the panel behind.
    if (typesText(key))
    {
        juce::TextEditor& field = typingField();
        field.grabKeyboardFocus();
        // The caret goes to the end so that the character is added to the text and does not
        // replace a selection. The insertion sends a change message, so in the search field it
        // runs the search.
        field.moveCaretToEnd();
        field.insertTextAtCaret(juce::String::charToString(key.getTextCharacter()));
        return true;
    }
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
    // -1 stands for no selection. The results are held inside the list: from tile 9 of 10, Right
    // gives min(10, 9) = 9, and Up from a tile of the first row gives 0.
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

// tabBounds is relative to the panel, hence the shift by its position. A press on the bare panel
// takes the focus back from a text field, so the arrow keys step through the tiles again.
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
        if ((tabBounds(row) + panel.getPosition()).contains(at))
        {
            selectTab(row);
            return;
        }
    grabKeyboardFocus();
}

// showLoadedName sends no message, so filling in a name does not count as typing. Emptying the
// field clears nameTyped, and the next set loaded then fills in its name.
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

// Escape goes back one step: out of a rename, or out of a search that has text. With neither to
// leave, it closes the browser.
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
        // clear() sends no change message, so the search is rerun by hand.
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
    // The first click has already chosen the tile through mouseUp; this adds the closing.
    if (const int index = tileAt(e.position); index >= 0)
        browser.choose(index, true);
}

} // namespace kv
