// The set browser's buttons and what they do: save, overwrite, rename, the
// two-step delete to the trash, showing the folder, the INIT set, closing,
// and the status line they report to.

#include "editor/browser/SetBrowser.h"

#include "editor/theme/Theme.h"
#include "processor/PluginProcessor.h"
#include "sets/SetLibrary.h"

#include <algorithm>
#include <utility>

namespace kv
{
namespace
{
const juce::Colour kButton { 0xff181818u };
const juce::Colour kButtonHover { 0xff232323u };
const juce::Colour kButtonDisabledEdge { 0xff1f1f1fu };

juce::String quoted(const juce::String& name)
{
    return "\"" + name + "\"";
}
} // namespace

SetBrowser::ActionButton::ActionButton(const juce::String& caption, std::function<void()> action)
    : onClick(std::move(action)), text(caption)
{
}

void SetBrowser::ActionButton::setText(const juce::String& caption)
{
    if (caption == text)
        return;
    text = caption;
    repaint();
}

void SetBrowser::ActionButton::mouseEnter(const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void SetBrowser::ActionButton::mouseExit(const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void SetBrowser::ActionButton::mouseDown(const juce::MouseEvent&)
{
    pressed = true;
    repaint();
}

void SetBrowser::ActionButton::mouseUp(const juce::MouseEvent& e)
{
    pressed = false;
    repaint();
    // isEnabled() is false while any parent is disabled too.
    if (isEnabled() && getLocalBounds().contains(e.getPosition()) && onClick)
        onClick();
}

void SetBrowser::ActionButton::paint(juce::Graphics& g)
{
    const bool enabled = isEnabled();
    const juce::Rectangle<float> area(0.5f, 0.5f, static_cast<float>(std::max(getWidth() - 1, 0)),
                                      static_cast<float>(std::max(getHeight() - 1, 0)));
    if (pressed)
        g.setColour(theme::red.withAlpha(static_cast<juce::uint8>(0x4c)));
    else
        g.setColour(hover && enabled ? kButtonHover : kButton);
    g.fillRect(area);

    if (! enabled)
        g.setColour(kButtonDisabledEdge);
    else if (danger)
        g.setColour(theme::red);
    else
        g.setColour(hover ? theme::text.withAlpha(static_cast<juce::uint8>(0x99)) : theme::plateEdge);
    g.drawRect(area, 1.0f);

    g.setColour(! enabled ? theme::textFaint : danger ? theme::red : theme::text);
    g.setFont(theme::caps(12.0f));
    g.drawText(text, getLocalBounds(), juce::Justification::centred, true);
}

void SetBrowser::showSelected()
{
    const CurrentSet current = processor.currentSet();
    overwriteButton->setEnabled(current.row == SetLibrary::kUserRow && current.userFile.existsAsFile());
    const bool userSet = selectedUserSet() != nullptr;
    renameButton->setEnabled(userSet);
    deleteButton->setEnabled(userSet);
    renameButton->setText(renaming ? "OK" : "RENAME");
    deleteButton->setText(confirmForGood ? "DELETE FOR GOOD" : confirmDelete ? "CONFIRM DELETE" : "DELETE");
    repaint();
}

void SetBrowser::setStatus(const juce::String& text, bool error)
{
    statusText = text;
    statusError = error;
    statusMs = now();
    repaint();
}

void SetBrowser::doSave(bool overwrite)
{
    juce::String name = nameEditor.getText().trim();
    if (name.isEmpty())
        name = processor.currentSet().name;
    // The processor makes the name safe and keeps the file inside the user
    // folder; the browser builds no path of its own.
    if (! processor.saveCurrentAsUser(name, overwrite))
    {
        setStatus("Could not write to " + SetLibrary::userFolder().getFullPathName(), true);
        return;
    }

    const CurrentSet saved = processor.currentSet();
    tab = SetLibrary::kUserRow;
    clearSearch();
    rebuild();
    select(indexOf(saved));
    showLoadedName(saved.name);
    showSelected();
    setStatus("Saved " + quoted(saved.name) + " to your sets.", false);
}

void SetBrowser::doRename()
{
    const Entry* entry = selectedUserSet();
    if (entry == nullptr)
        return;

    if (! renaming)
    {
        renaming = true;
        pending = *entry;
        renameEditor.setText(entry->name, false);
        renameEditor.setVisible(true);
        renameEditor.grabKeyboardFocus();
        renameEditor.selectAll();
        showSelected();
        return;
    }

    const juce::String newName = renameEditor.getText().trim();
    const Entry target = pending;
    renaming = false;
    renameEditor.setVisible(false);
    if (newName.isEmpty() || newName == target.name)
    {
        showSelected();
        return;
    }

    // The set is looked up by its file, wherever a rescan has put it, and read
    // again from that file in the same step against other instances that
    // writes it: another instance may have saved it since this browser's
    // scan, and a rename changes only the name. A file that cannot be read is
    // left as it is.
    SetLibrary& lib = SetLibrary::get();
    // Two tiles of one name could not be told apart: a name another set has
    // gets a number, as a new set's would.
    const juce::String wanted = newName.substring(0, kMaxNameLength);
    const juce::String finalName = lib.uniqueUserName(wanted, target.file);
    if (finalName == target.name)
    {
        showSelected();
        setStatus("Another set is called " + quoted(wanted) + "; the name stays " + quoted(finalName) + ".", false);
        return;
    }
    if (lib.renameUser(target.file, finalName) == -1)
    {
        showSelected();
        setStatus("Could not rename.", true);
        return;
    }

    processor.refreshCurrentFromLibrary();
    followLoadedName(); // the loaded set may be the one renamed
    rebuild();
    select(indexOf(SetLibrary::kUserRow, lib.userIndexOfFile(target.file)));
    showSelected();
    if (finalName == wanted)
        setStatus("Renamed to " + quoted(finalName) + ".", false);
    else
        setStatus("Renamed to " + quoted(finalName) + ": another set is called " + quoted(wanted) + ".", false);
}

void SetBrowser::doDelete()
{
    const Entry* entry = selectedUserSet();
    if (entry == nullptr)
        return;

    if (! confirmDelete)
    {
        confirmDelete = true;
        pending = *entry;
        showSelected();
        setStatus("Press again to move it to the Trash.", false);
        return;
    }

    const bool forGood = confirmForGood;
    confirmDelete = false;
    confirmForGood = false;
    const Entry target = pending;
    const int before = selected;
    SetLibrary& lib = SetLibrary::get();
    // The confirmed set, found by its file: not whatever now sits at its old place.
    if (lib.userIndexOfFile(target.file) < 0)
    {
        showSelected();
        setStatus("Could not delete.", true);
        return;
    }

    const juce::File& file = target.file;
    enum class Gone
    {
        already,
        trashed,
        deleted,
        cannotTrash,
        no
    };
    Gone gone = Gone::no;
    // Against other instances' writes of the folder: a save of this set in
    // the same moment is either in the file that goes, or written after.
    lib.changeUserFolder([&] {
        if (file.getFullPathName().isEmpty() || ! file.exists())
            gone = Gone::already;
        else if (forGood)
            gone = file.deleteFile() ? Gone::deleted : Gone::no;
        else
            gone = desktop::moveToTrash(file) ? Gone::trashed : Gone::cannotTrash;
        return true;
    });

    if (gone == Gone::cannotTrash)
    {
        // The press promised the Trash: the set stays until the user says
        // once more that it may go for good.
        confirmDelete = true;
        confirmForGood = true;
        showSelected();
        setStatus(quoted(target.name) + " cannot go to the Trash. Press again to delete it for good.", true);
        return;
    }
    if (gone == Gone::no)
    {
        showSelected();
        setStatus("Could not delete.", true);
        return;
    }

    processor.refreshCurrentFromLibrary();
    rebuild();
    select(std::min(before, static_cast<int>(items.size()) - 1));
    showSelected();
    if (gone == Gone::deleted)
        setStatus(quoted(target.name) + " deleted for good.", false);
    else
        setStatus(quoted(target.name) + " moved to the Trash.", false);
}

void SetBrowser::showFolder()
{
    const juce::File folder = SetLibrary::userFolder();
    folder.createDirectory();
    if (! folderOpener->open(folder))
        setStatus("Could not open " + folder.getFullPathName(), true);
}

void SetBrowser::loadInit()
{
    processor.initSet();
    followLoadedName();
    setStatus("A kick on the beat, hats between, and nothing else.", false);
}
} // namespace kv
