#pragma once

#include "sets/Set.h"

#include <functional>

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <vector>

// The one store of sets the whole program browses and loads. A set is
// addressed by (row, column): rows 0..7 are the factory styles in the order of
// kCategoryNames, 16 generated sets each; row 8 holds the user's set files,
// sorted by name. In rows 0..7 the column is the position in the row's byStyle
// list, in row 8 the index into userSets (it moves whenever the folder is
// rescanned).
//
// Threads: factorySets and byStyle never change once constructed and are read
// from any thread without a lock. userSets and revision are guarded by `lock`,
// which is held only for short reads and for swapping in a rescanned list,
// never while a file is read or written, and no other lock is taken under it.
// rescanUser, saveUser, renameUser and changeUserFolder belong on the message
// thread; the last three wait (up to two seconds) for another instance's
// write of the user folder.

namespace kv
{
class SetLibrary
{
public:
    struct Hit
    {
        int row = 0; // 0..8
        int col = 0; // column in that row

        bool operator==(const Hit&) const = default;
    };

    static constexpr int kUserRow = kUserCategory;
    static constexpr int kNumRows = kNumCategories;
    static constexpr int kNumFactorySets = kNumStyles * kSetsPerStyle;

    // A written set file is a few tens of KiB (the fullest pattern bank stays
    // well below half a MiB); a scan does not read anything larger.
    static constexpr juce::int64 kMaxSetFileBytes = 1 << 20;

    // The process-wide instance, built on the first call from any thread (a
    // concurrent caller waits for the construction to finish) and destroyed at
    // process exit. The first call generates the 128 factory sets and scans the
    // user folder on the calling thread.
    static SetLibrary& get();

    // Generates the factory sets and scans the user folder of the current HOME.
    // The program uses get(); an own instance is for tests and tools.
    SetLibrary();
    SetLibrary(const SetLibrary&) = delete;
    SetLibrary& operator=(const SetLibrary&) = delete;

    // Sets in a row: 16 for rows 0..7, the user sets for row 8, 0 for any other row.
    int count(int row) const;

    // A full copy of one set. Factory columns are clamped into the row; a user
    // column out of range and any other row give the INIT set.
    Set copy(int row, int col) const;

    // The set's name, or the empty string when row or column is out of range.
    juce::String name(int row, int col) const;

    // The host program of a factory set (its place in factorySets), or -1
    // outside the factory rows and their columns.
    int programOf(int row, int col) const;

    // Every set whose name plus its row's category name contains all the blank-
    // separated words of the query, ignoring case: factory rows first in row and
    // column order, then the user sets. No words match everything.
    std::vector<Hit> search(const juce::String& query) const;

    // Documents/Vessmark Studio/Korvane/User Sets; creates nothing.
    static juce::File userFolder();

    // Re-reads the "*.kvset" files directly in the user folder and swaps them in
    // as the user row; unreadable, oversized and foreign files are skipped.
    void rescanUser();

    // Reads one user set file as a scan does (the same size cap and checks),
    // with its file, category and flag set as listed; false when the file
    // cannot be read or holds no set. Touches no library state; any thread.
    static bool readUserFile(const juce::File& file, Set& set);

    // Index in the user row of the set read from `file` (the platform's own
    // file-name rules), or -1.
    int userIndexOfFile(const juce::File& file) const;

    // `name` itself when no user set has it (ignoring case), else the first
    // free "<name> 2" .. "<name> 999", shortened before the number so that it
    // fits the 40 characters a set file keeps; `name` when all are taken. The
    // set read from `except` does not count, so a set renamed only in letter
    // case keeps its new name.
    juce::String uniqueUserName(const juce::String& name, const juce::File& except = {}) const;

    // Writes `set` as a user set file and returns its column in the user row
    // after a rescan, or -1. An empty `target` makes a new file in the user
    // folder named after the set ("Deep.kvset", then "Deep2.kvset", ...);
    // otherwise `target` is overwritten. When the file cannot be written the
    // target is left as it was and nothing is rescanned.
    // Every write of the user folder, here and in other instances, happens
    // under that folder's lock, and the list is rescanned before the lock is
    // let go: what a save or rename reports is what it did, and no write of
    // another instance comes between a rename's read and its write.
    int saveUser(const Set& set, const juce::File& target);

    // Gives the user set in `file` the name `newName`, changing nothing else:
    // the file is read and written back in one step against other instances,
    // so a save another instance made a moment before is kept. Its column
    // after the rescan, or -1 when it is no longer listed, cannot be read or
    // cannot be written (it is then left as it was).
    int renameUser(const juce::File& file, const juce::String& newName);

    // Runs `change` (a file operation on the user folder that no other
    // instance's write may interleave with: a delete) under the folder's
    // lock, then rescans when it returns true. False, with `change` not run,
    // when the lock could not be had.
    bool changeUserFolder(const std::function<bool()>& change);

    std::vector<Set> factorySets;                     // style * 16 + k
    std::array<std::vector<int>, kNumStyles> byStyle; // indices into factorySets, per style
    std::vector<Set> userSets;                        // under `lock`
    // The "*.kvset" files the last scan found but could not read (unreadable,
    // oversized, not XML or not a set), by file name in natural order; under
    // `lock`. They are only reported, never changed.
    std::vector<juce::File> unreadableFiles;
    std::atomic<juce::int64> revision { 0 };          // +1 per rescan; written under `lock`
    juce::CriticalSection lock;

private:
    // Writes the set file as saveUser describes, with the folder's lock held;
    // the file written, or an empty File.
    juce::File writeUserFile(const Set& set, const juce::File& target);
    bool userColumnValid(int col) const noexcept { return col >= 0 && col < static_cast<int>(userSets.size()); }
};
} // namespace kv
