#pragma once

#include "editor/browser/DesktopFiles.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kv
{
class KorvaneProcessor;
struct CurrentSet;

// The full-window overlay in which the user looks through the factory sets
// and their own, auditions them (a click loads a set at once), and saves,
// renames or deletes their sets. What the view does (tabs, search, tiles,
// keys and mouse) is SetBrowser.cpp, what it paints SetBrowserPainting.cpp,
// and the action buttons and what they do SetBrowserActions.cpp. Message
// thread only.
//
// The selection names a set, not a position: the user row re-sorts on every
// rescan, so after each rebuild the selected set is found again (a user set
// by its file). A pending rename or delete belongs to the set it was started
// on and is dropped when the selection moves; its second step acts on that
// set's file.
class SetBrowser : public juce::Component, public juce::TextEditor::Listener
{
public:
    // One listed set.
    struct Entry
    {
        int row = 0;      // 0..7 a factory style, 8 the user sets
        int col = 0;      // index in that row, as the library addresses it
        juce::String name;
        juce::File file;  // user sets: the file it was read from

        // The same set: a user set by its file, a factory set by its place and name.
        bool sameSet(const Entry& other) const;
    };

    // The tiles, three to a row, inside the viewport.
    class Grid final : public juce::Component
    {
    public:
        explicit Grid(SetBrowser& owner);

        // The tile under `point` (grid pixels), or -1.
        int tileAt(juce::Point<float> point) const;
        // The text shown instead of tiles when the list is empty.
        juce::String emptyText() const;

        void mouseMove(const juce::MouseEvent& e) override;
        void mouseExit(const juce::MouseEvent& e) override;
        void mouseUp(const juce::MouseEvent& e) override;
        void mouseDoubleClick(const juce::MouseEvent& e) override;
        void paint(juce::Graphics& g) override;

        SetBrowser& browser;
        int hover = -1;
    };

    // A flat button of the browser; acts on a release inside it.
    class ActionButton final : public juce::Component
    {
    public:
        ActionButton(const juce::String& caption, std::function<void()> action);

        // Changes the caption, repainting only when it differs.
        void setText(const juce::String& caption);

        void mouseEnter(const juce::MouseEvent& e) override;
        void mouseExit(const juce::MouseEvent& e) override;
        void mouseDown(const juce::MouseEvent& e) override;
        void mouseUp(const juce::MouseEvent& e) override;
        void paint(juce::Graphics& g) override;

        std::function<void()> onClick;
        juce::String text;
        bool hover = false;
        bool pressed = false;
        bool danger = false;
    };

    static constexpr int kColumns = 3;
    static constexpr int kTileWidth = 200;
    static constexpr int kTileHeight = 48;
    static constexpr int kTilePitchX = 206;
    static constexpr int kTilePitchY = 54;
    static constexpr int kGridWidth = 618;
    static constexpr int kMinGridHeight = 100;
    static constexpr int kSelectedRowOffset = 80; // a re-found tile's row sits this far below the view's top
    static constexpr int kFadeMs = 140;
    static constexpr double kStatusMs = 6000.0;
    static constexpr int kMaxNameLength = 40;

    explicit SetBrowser(KorvaneProcessor& processor);
    ~SetBrowser() override;

    SetBrowser(const SetBrowser&) = delete;
    SetBrowser& operator=(const SetBrowser&) = delete;

    // Shows the browser on the current set; `forSaving` prepares the name field.
    void open(bool forSaving);
    // Fills `items` for the tab or the search and finds the selected set again.
    void rebuild();
    // Brings the buttons' captions and enabled states in line with the selection.
    void showSelected();
    // Selects and loads entry `index`; with `close` the browser then closes.
    void choose(int index, bool close);
    // Hides the browser, then runs onClose.
    void close();
    // Gives the keyboard focus back to where typing goes while the browser
    // shows: the rename field while renaming, the name field in save mode,
    // else the browser itself (its arrows step through the tiles).
    void takeFocus();
    // The field that typed characters go to: the rename field while
    // renaming, the name field in save mode, else the search field.
    juce::TextEditor& typingField();
    // The content's refresh while the browser shows: follows a rescan of the
    // user folder and a set loaded or saved elsewhere.
    void followOutsideChanges();

    // The actions (SetBrowserActions.cpp).
    void doSave(bool overwrite);
    void doRename();
    void doDelete();
    void showFolder();
    void loadInit();
    void setStatus(const juce::String& text, bool error);

    // The status message while it is fresh, else empty (the help text shows).
    juce::String liveStatus() const;
    // "<n> RESULTS" while searching, else empty.
    juce::String resultsText() const;
    // The selected entry, or nullptr when `selected` is outside `items`.
    const Entry* selectedEntry() const;
    // The panel inside the browser's bounds.
    juce::Rectangle<int> panelBounds() const;
    // The high-resolution milliseconds of `clock`, or the framework's.
    double now() const;

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;
    void textEditorTextChanged(juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& editor) override;

    std::function<void()> onClose;
    std::function<double()> clock; // empty: the framework's high-resolution counter
    KorvaneProcessor& processor;
    juce::TextEditor searchEditor;
    juce::TextEditor nameEditor;
    juce::TextEditor renameEditor;
    std::unique_ptr<Grid> grid;
    juce::Viewport viewport;
    std::unique_ptr<ActionButton> saveNewButton;
    std::unique_ptr<ActionButton> overwriteButton;
    std::unique_ptr<ActionButton> renameButton;
    std::unique_ptr<ActionButton> deleteButton;
    std::unique_ptr<ActionButton> showFolderButton;
    std::unique_ptr<ActionButton> initButton;
    std::unique_ptr<ActionButton> closeButton;
    // On the user tab: how many files of the folder could not be read, their
    // names in its tooltip. Hidden while every file was read.
    juce::Label unreadableNote;
    std::vector<Entry> items;
    int tab = 0;
    int selected = -1;
    bool searching = false;
    bool renaming = false;
    bool saveMode = false; // opened to save: typing goes to the name field
    bool confirmDelete = false;
    // The set could not go to the Trash: the next press deletes it for good.
    bool confirmForGood = false;
    Entry pending; // the set a rename or delete was started on
    int64_t seenRevision = -1;
    int64_t seenSetCounter = -1;
    // The name field follows the loaded set until the user types a name into
    // it; what they typed stays until the browser opens again or saves.
    bool nameTyped = false;
    int64_t namedSetCounter = -1; // the processor's setCounter when the field last followed
    juce::String statusText;
    bool statusError = false;
    double statusMs = 0.0;

private:
    // Selects `index` (-1 none); a pending rename or delete on another set is dropped.
    void select(int index);
    void cancelPending();
    // The name field shows `name` (the empty field for the INIT set) as the
    // loaded set's name.
    void showLoadedName(const juce::String& name);
    // Follows a change of the loaded set into the name field, unless typed into.
    void followLoadedName();
    // The entry at (row, col) of the library, or -1.
    int indexOf(int row, int col) const;
    int indexOf(const CurrentSet& current) const;
    // The selected entry when it is one of the user's sets, else nullptr.
    const Entry* selectedUserSet() const;
    // Scrolls so the row of entry `index` starts kSelectedRowOffset below the view's top.
    void scrollToRowOf(int index);
    void scrollToTop();
    // Empties the search field silently and leaves search mode.
    void clearSearch();
    void selectTab(int row);
    void searchChanged();
    // Shows or hides unreadableNote for the tab and the files of the last scan.
    void showUnreadable(const std::vector<juce::File>& files);
    void paintTabs(juce::Graphics& g, juce::Rectangle<int> panel, int currentRow);
    void paintDetail(juce::Graphics& g, const Entry& entry, juce::Rectangle<int> panel);
    void paintStatus(juce::Graphics& g, juce::Rectangle<int> panel);

    juce::SharedResourcePointer<desktop::FolderOpener> folderOpener;
};
} // namespace kv
