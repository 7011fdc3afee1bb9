#pragma once

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

// What the editor asks of the desktop: putting a file into the user's trash
// so a file manager can restore it, and showing a folder in the file manager.
namespace kv::desktop
{
// The user's trash folder: $XDG_DATA_HOME/Trash, or ~/.local/share/Trash when
// that variable is unset or not an absolute path.
juce::File trashFolder();

// The text a trash entry stores as the file's original place: the absolute
// path, or for a trash at the top of another file system the path from that
// top folder `top`, with every byte of its UTF-8 form outside A-Z, a-z, 0-9,
// "-._~" and "/" written as %XX, as the desktop's own tools write it.
juce::String trashInfoPath(const juce::File& file, const juce::File& top = {});

// Moves `file` into the trash a file manager restores it from: files/NAME
// plus info/NAME.trashinfo naming where it came from and when. NAME is the
// file's name, or "stem.N.ext" with the first free N from 2. A file on the
// home's file system goes to the home trash (trashFolder); one on another
// goes to that file system's own, "$top/.Trash/$uid" where an administrator
// made a shared ".Trash" (a folder with the sticky bit, not a link), else
// "$top/.Trash-$uid", $top being its mount point. False, and the file left
// where it was, when no trash could take it. Message thread.
bool moveToTrash(const juce::File& file);

// Starts the desktop's opener for a folder with the path as its one argument
// (no shell reads it) and reaps the finished openers later, so nothing waits
// on the message thread. One instance serves every editor in the process:
// hold it through juce::SharedResourcePointer<desktop::FolderOpener>.
class FolderOpener final : private juce::Timer
{
public:
    FolderOpener() = default;
    ~FolderOpener() override;

    FolderOpener(const FolderOpener&) = delete;
    FolderOpener& operator=(const FolderOpener&) = delete;

    // False when no opener program is found on PATH or it could not be started.
    bool open(const juce::File& folder);

    // Openers started and not yet seen to finish.
    int running() const noexcept { return static_cast<int>(children.size()); }

private:
    void timerCallback() override;

    std::vector<std::unique_ptr<juce::ChildProcess>> children;
};

// The first executable called `name` in the folders of PATH, or an empty File.
juce::File findOnPath(const juce::String& name);
} // namespace kv::desktop
