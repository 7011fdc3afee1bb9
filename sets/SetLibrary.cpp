#include "sets/SetLibrary.h"

#include "sets/FactorySets.h"
#include "model/FolderLock.h"
#include "model/SafeXml.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace kv
{
namespace
{
// Master-volume trims in dB that even out the loudness of the generated sets
// (the quiet Minimal sets come up, the dense Industrial ones down), indexed
// style * 16 + k like factorySets; multiples of 0.1.
constexpr float kLoudnessTrim[SetLibrary::kNumFactorySets] = {
    // Peak Time
    -1.6f, -2.9f, -3.1f, -2.6f, -1.9f, -3.0f, -2.7f, -2.0f, -2.2f, -2.4f, -1.2f, -1.9f, -1.8f, -2.6f, -1.1f, -2.1f,
    // Hypnotic
    -2.4f, -1.9f, -3.3f, -2.2f, -2.6f, -1.3f, -2.8f, -2.0f, -2.5f, -1.7f, -2.9f, -2.1f, -2.3f, -1.8f, -2.7f, -1.5f,
    // Industrial
    -3.1f, -3.3f, -4.2f, -3.8f, -4.0f, -3.5f, -4.1f, -4.1f, -3.3f, -4.1f, -2.7f, -3.6f, -4.2f, -3.7f, -3.1f, -4.0f,
    // Acid
    -0.8f, -1.4f, 0.1f, -1.1f, -1.8f, -0.6f, -1.2f, -0.9f, -1.5f, -0.4f, -1.3f, -1.0f, -0.7f, -1.6f, -0.9f, -1.2f,
    // Dub
    -0.5f, -1.0f, 0.2f, -0.8f, -1.3f, -0.3f, -0.7f, -0.6f, -1.1f, 0.0f, -0.9f, -0.4f, -0.8f, -0.2f, -1.0f, -0.5f,
    // Detroit
    -0.9f, 0.6f, -1.8f, -0.4f, -1.1f, 0.2f, -0.7f, -1.3f, -0.2f, -0.8f, -0.7f, -1.0f, -0.5f, -1.4f, -0.4f, -0.6f,
    // Minimal
    2.0f, 2.3f, 2.4f, 2.1f, 2.9f, 2.0f, 2.5f, 1.1f, 2.9f, 2.8f, 2.5f, 2.4f, 1.7f, 2.8f, 3.5f, 2.2f,
    // Electro
    0.4f, -1.5f, 1.3f, -0.3f, 0.7f, -0.8f, 0.2f, -0.6f, 1.0f, -0.2f, 0.5f, -1.1f, 0.1f, 0.6f, -0.4f, 0.7f,
};

const char* const kSetSuffix = ".kvset";

// Numbers tried after a name that is taken: "Deep 2" .. "Deep 999".
constexpr int kFirstNameNumber = 2;
constexpr int kLastNameNumber = 999;

// File names a new set may try when other instances claim the free ones at
// the same moment: each loser moves on to the next free number.
constexpr int kNewFileClaims = 64;

// How long a write of the user folder waits for another instance's. Writes
// take milliseconds; a holder past this is stuck, and the write fails and
// says so rather than hang the window.
constexpr int kFolderLockWaitMs = 2000;

// A set file nests four elements deep and never carries a document type;
// anything deeper is refused before it reaches the parser.
constexpr int kMaxNesting = 16;

// The sets in natural order of their names (case ignored, digit runs by
// value), ties by file name so the order never depends on how the file system
// lists the folder. A set is 64 KiB of steps, so the order is found on indices
// and each set moved once. stable_sort because the natural comparison is not
// guaranteed to be a strict weak order for every pair of texts, and std::sort
// may run out of its range on such a comparator; a merge sort stays inside it.
std::vector<Set> sortedByName(std::vector<Set>&& sets)
{
    std::vector<size_t> order(sets.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&sets](size_t i, size_t j) {
        const Set& a = sets[i];
        const Set& b = sets[j];
        if (const int byName = a.name.compareNatural(b.name, false); byName != 0)
            return byName < 0;
        return a.file.getFileName() < b.file.getFileName();
    });
    std::vector<Set> sorted;
    sorted.reserve(sets.size());
    for (size_t i : order)
        sorted.push_back(std::move(sets[i]));
    return sorted;
}

// The first free "<name>.kvset", "<name>2.kvset", ... in `folder`.
juce::File newUserFile(const juce::File& folder, const juce::String& setName)
{
    juce::String base = juce::File::createLegalFileName(setName).trim();
    if (base.isEmpty())
        base = "Untitled";
    // getChildFile takes a name beginning with '~' for a home-relative path,
    // which would put the file outside the folder; "./" keeps it a child.
    if (base.startsWithChar('~'))
        base = "./" + base;
    return folder.getNonexistentChildFile(base, kSetSuffix, false);
}

bool matchesAll(const juce::String& setName, int row, const juce::StringArray& words)
{
    const juce::String text = (setName + " " + kCategoryNames[row]).toLowerCase();
    return std::all_of(words.begin(), words.end(), [&](const juce::String& word) { return text.contains(word); });
}
} // namespace

SetLibrary& SetLibrary::get()
{
    static SetLibrary lib;
    return lib;
}

SetLibrary::SetLibrary()
{
    const ParamInfo& volume = params()[param::mstVolume];
    factorySets.reserve(kNumFactorySets);
    for (int style = 0; style < kNumStyles; ++style)
        for (int k = 0; k < kSetsPerStyle; ++k)
        {
            Set set;
            factory::buildSet(set, static_cast<factory::Style>(style), k);
            float& v = set.values[param::mstVolume];
            v = validValue(volume, v + kLoudnessTrim[style * kSetsPerStyle + k]);
            factorySets.push_back(std::move(set));
        }

    for (int b = 0; b < kNumFactorySets; ++b)
    {
        Set& set = factorySets[static_cast<size_t>(b)];
        set.factory = true;
        byStyle[static_cast<size_t>(std::clamp(set.category, 0, kNumStyles - 1))].push_back(b);
    }

    // What writes into the folder left when their process died. Earlier
    // versions wrote "<name>.kvset.tmp" through the framework's temporary
    // "<name>.kvset_temp<hex>.tmp"; only the second can be told from a file of
    // the user's own, so the first is left alone.
    removeStaleWrites(userFolder(), "*.kvset", { "*.kvset_temp#.tmp" });
    rescanUser();
}

// A file cut short or damaged is refused whole (and listed as unreadable)
// rather than read with patterns missing.
bool SetLibrary::readUserFile(const juce::File& file, Set& set)
{
    const auto text = readTextCapped(file, SetLibrary::kMaxSetFileBytes);
    const auto xml = text ? parseWellFormed(*text, kMaxNesting) : nullptr;
    if (xml == nullptr || !setFromXml(*xml, set))
        return false;
    set.file = file;
    set.category = kUserCategory;
    set.factory = false;
    return true;
}

int SetLibrary::count(int row) const
{
    if (row >= 0 && row < kNumStyles)
        return static_cast<int>(byStyle[static_cast<size_t>(row)].size());
    if (row == kUserRow)
    {
        const juce::ScopedLock sl(lock);
        return static_cast<int>(userSets.size());
    }
    return 0;
}

int SetLibrary::programOf(int row, int col) const
{
    if (row < 0 || row >= kNumStyles)
        return -1;
    const auto& list = byStyle[static_cast<size_t>(row)];
    return col >= 0 && col < static_cast<int>(list.size()) ? list[static_cast<size_t>(col)] : -1;
}

Set SetLibrary::copy(int row, int col) const
{
    if (row >= 0 && row < kNumStyles)
    {
        const auto& list = byStyle[static_cast<size_t>(row)];
        if (list.empty())
            return Set::init();
        const int at = std::clamp(col, 0, static_cast<int>(list.size()) - 1);
        return factorySets[static_cast<size_t>(list[static_cast<size_t>(at)])];
    }
    if (row == kUserRow)
    {
        const juce::ScopedLock sl(lock);
        if (userColumnValid(col))
            return userSets[static_cast<size_t>(col)];
    }
    return Set::init();
}

juce::String SetLibrary::name(int row, int col) const
{
    if (row >= 0 && row < kNumStyles)
    {
        const auto& list = byStyle[static_cast<size_t>(row)];
        if (col >= 0 && col < static_cast<int>(list.size()))
            return factorySets[static_cast<size_t>(list[static_cast<size_t>(col)])].name;
    }
    else if (row == kUserRow)
    {
        const juce::ScopedLock sl(lock);
        if (userColumnValid(col))
            return userSets[static_cast<size_t>(col)].name;
    }
    return {};
}

std::vector<SetLibrary::Hit> SetLibrary::search(const juce::String& query) const
{
    juce::StringArray words;
    words.addTokens(query.toLowerCase(), " ", "");
    words.removeEmptyStrings(true);

    std::vector<Hit> hits;
    for (int row = 0; row < kNumStyles; ++row)
    {
        const auto& list = byStyle[static_cast<size_t>(row)];
        for (int col = 0; col < static_cast<int>(list.size()); ++col)
            if (matchesAll(factorySets[static_cast<size_t>(list[static_cast<size_t>(col)])].name, row, words))
                hits.push_back({ row, col });
    }

    const juce::ScopedLock sl(lock);
    for (int col = 0; col < static_cast<int>(userSets.size()); ++col)
        if (matchesAll(userSets[static_cast<size_t>(col)].name, kUserRow, words))
            hits.push_back({ kUserRow, col });
    return hits;
}

juce::File SetLibrary::userFolder()
{
    return userLocation(juce::File::userDocumentsDirectory)
        .getChildFile("Vessmark Studio")
        .getChildFile("Korvane")
        .getChildFile("User Sets");
}

void SetLibrary::rescanUser()
{
    std::vector<Set> scanned;
    std::vector<juce::File> unreadable;
    const juce::File folder = userFolder();
    if (folder.getFullPathName().isNotEmpty() && folder.isDirectory())
    {
        const auto files = folder.findChildFiles(juce::File::findFiles, false, juce::String("*") + kSetSuffix,
                                                 juce::File::FollowSymlinks::yes);
        scanned.reserve(static_cast<size_t>(files.size()));
        for (const juce::File& file : files)
        {
            scanned.emplace_back();
            if (!readUserFile(file, scanned.back()))
            {
                scanned.pop_back();
                unreadable.push_back(file);
            }
        }
        scanned = sortedByName(std::move(scanned));
        // stable_sort for the reason given at sortedByName.
        std::stable_sort(unreadable.begin(), unreadable.end(), [](const juce::File& a, const juce::File& b) {
            return a.getFileName().compareNatural(b.getFileName(), false) < 0;
        });
    }

    {
        const juce::ScopedLock sl(lock);
        userSets.swap(scanned);
        unreadableFiles.swap(unreadable);
        ++revision;
    }
    // The previous list is freed here, after the lock is released.
}

juce::String SetLibrary::uniqueUserName(const juce::String& name, const juce::File& except) const
{
    const juce::ScopedLock sl(lock);
    auto taken = [this, &except](const juce::String& candidate) {
        return std::any_of(userSets.begin(), userSets.end(), [&](const Set& s) {
            return s.name.equalsIgnoreCase(candidate) && s.file != except; // every listed set has a file
        });
    };
    if (!taken(name))
        return name;
    for (int n = kFirstNameNumber; n <= kLastNameNumber; ++n)
    {
        // The number never pushes a name past what a set file keeps: reading
        // the file back would cut the number off and the set would carry the
        // taken name again.
        const juce::String suffix = " " + juce::String(n);
        const juce::String candidate = name.substring(0, kMaxSetNameLength - suffix.length()).trimEnd() + suffix;
        if (!taken(candidate))
            return candidate;
    }
    return name;
}

int SetLibrary::userIndexOfFile(const juce::File& file) const
{
    const juce::ScopedLock sl(lock);
    for (size_t i = 0; i < userSets.size(); ++i)
        if (userSets[i].file == file)
            return static_cast<int>(i);
    return -1;
}

bool SetLibrary::changeUserFolder(const std::function<bool()>& change)
{
    const juce::File folder = userFolder();
    FolderLock folderLock(folder);
    if (! makeFolder(folder) || folderLock.tryFor(kFolderLockWaitMs) != FolderLock::Result::taken)
        return false;
    if (change())
        rescanUser();
    return true;
}

int SetLibrary::saveUser(const Set& set, const juce::File& target)
{
    juce::File written;
    changeUserFolder([&] {
        written = writeUserFile(set, target);
        return written != juce::File();
    });
    return written == juce::File() ? -1 : userIndexOfFile(written);
}

int SetLibrary::renameUser(const juce::File& file, const juce::String& newName)
{
    juce::File written;
    changeUserFolder([&] {
        // Read again under the lock: the file as the last save of any
        // instance left it.
        Set onDisk;
        if (userIndexOfFile(file) < 0 || ! readUserFile(file, onDisk))
            return false;
        onDisk.name = newName;
        written = writeUserFile(onDisk, file);
        return written != juce::File();
    });
    return written == juce::File() ? -1 : userIndexOfFile(written);
}

juce::File SetLibrary::writeUserFile(const Set& set, const juce::File& target)
{
    const juce::File folder = userFolder();
    juce::File file = target;
    WriteResult result = WriteResult::failed;
    if (file.getFullPathName().isEmpty())
    {
        if (folder.getFullPathName().isEmpty())
            return {};
        // The name is claimed as the file is written, so another instance
        // saving a set of the same name at the same moment never overwrites
        // this one: the second to claim takes the next free number.
        for (int claim = 0; claim < kNewFileClaims; ++claim)
        {
            file = newUserFile(folder, set.name);
            if (file.getParentDirectory() != folder)
                return {};
            result = writeSetFile(set, file, WriteMode::createNew);
            if (result != WriteResult::taken)
                break;
        }
    }
    // Moving over a directory would delete it when it is empty.
    else if (! file.isDirectory())
        result = writeSetFile(set, file, WriteMode::replace);
    return result == WriteResult::written ? file : juce::File();
}
} // namespace kv
