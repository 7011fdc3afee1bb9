// The current set: which library set the parameters and patterns were last
// loaded from or saved as; loading, stepping through, saving and the host
// programs, which are the factory sets.

#include "processor/PluginProcessor.h"

#include "processor/MessageThreadCall.h"
#include "sets/SetLibrary.h"

#include <algorithm>

namespace kv
{
namespace
{
// A loaded set starts on its first pattern with notes, looked for in this order.
constexpr int kStartPatternOrder[kNumPatterns] = { 2, 0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };

// Stepping passes over empty rows; the factory rows are never empty, so this
// bound is only a guard.
constexpr int kMaxStepTries = 600;

// The name a set is saved under: trimmed, "Untitled" when nothing is left,
// at most 40 characters.
juce::String userSetName(const juce::String& name)
{
    const juce::String trimmed = name.trim();
    if (trimmed.isEmpty())
        return "Untitled";
    return trimmed.substring(0, kMaxSetNameLength); // characters, not bytes
}

// Whether `file` is one of the listed user sets inside the user folder: the
// only files a save may overwrite. The current file may come from a restored
// state, which is outside input.
bool isListedUserFile(const SetLibrary& lib, const juce::File& file)
{
    return file.getFullPathName().isNotEmpty() && file.existsAsFile()
           && file.getParentDirectory() == SetLibrary::userFolder() && lib.userIndexOfFile(file) >= 0;
}
} // namespace

CurrentSet KorvaneProcessor::currentSet() const
{
    const juce::ScopedLock sl(currentLock);
    return { currentName, currentCategory, currentIndex, currentFile };
}

void KorvaneProcessor::applyValues(const std::array<float, kNumParams>& values, Applied how)
{
    // Only a VST3 host queues reports as edits to hand back.
    const bool reportsQueued = how == Applied::bySetLoad && wrapperType == wrapperType_VST3 && reportsReachHost.load();
    if (how == Applied::bySetLoad)
        reportedValues.cancel();
    for (size_t i = 0; i < values.size(); ++i)
    {
        auto* parameter = paramObjects[i];
        if (parameter == nullptr)
            continue;
        // Compared exactly: a host may have left a switch on an off-grid value
        // (0.23 on a Bool reads as off), and it must read what was loaded.
        const float normalised = parameter->convertTo0to1(values[i]);
        if (parameter->getValue() != normalised)
        {
            parameter->setValueNotifyingHost(normalised);
            if (reportsQueued)
                reportedValues.reported(static_cast<int>(i), normalised, blocksStarted.load());
        }
        appliedValues[i] = values[i];
        appliedNormalised[i] = parameter->getValue();
    }
}

void KorvaneProcessor::reportValuesToLv2Host()
{
    if (wrapperType != wrapperType_LV2)
        return;
    // Unchanged values pass the parameter tree and the processor's own
    // listeners by; only the wrapper takes them in.
    for (auto* parameter : paramObjects)
        if (parameter != nullptr)
            parameter->sendValueChangedMessageToListeners(parameter->getValue());
}

void KorvaneProcessor::flushParameterTree()
{
    // The tree takes in changed parameter values only on its own timer,
    // unless a copy is asked for.
    (void) apvts.copyState();
}

void KorvaneProcessor::loadSetData(const Set& set, int row, int index, int program)
{
    // Edits the tree has not taken in yet belong to the step before the load.
    flushParameterTree();
    const LoadedSet replaced = loadedSet();
    loading = true;
    undoManager.beginNewTransaction("Set");

    std::vector<PatternEdit::Change> changes;
    std::vector<PatternEdit::NameChange> names;
    for (int p = 0; p < kNumPatterns; ++p)
    {
        const PatternData& next = set.patterns[static_cast<size_t>(p)];
        for (int t = 0; t < kNumTracks; ++t)
        {
            const TrackData now = bank.copyTrack(p, t);
            if (! (now == next.tracks[static_cast<size_t>(t)]))
                changes.push_back({ p, t, now, next.tracks[static_cast<size_t>(t)] });
        }
        // The names go with the steps, so the set an undo brings back is
        // heard, shown and saved under its own pattern names.
        const juce::String nameNow = bank.nameOf(p);
        const juce::String nameNext = cutPatternName(next.name);
        if (nameNow != nameNext)
            names.push_back({ p, nameNow, nameNext });
    }

    std::array<float, kNumParams> values {};
    for (int i = 0; i < kNumParams; ++i)
        values[static_cast<size_t>(i)] = validValue(i, set.values[static_cast<size_t>(i)]);
    applyValues(values, Applied::bySetLoad);

    for (int p = 0; p < kNumPatterns; ++p)
        bank.setPattern(p, set.patterns[static_cast<size_t>(p)]);
    recordUndo(std::move(changes), std::move(names));
    // The loaded values join the step now, not on the tree's timer after the
    // step has ended: one undo takes back the parameters and the patterns.
    flushParameterTree();

    storeReference(set);
    loading = false;

    {
        const juce::ScopedLock sl(currentLock);
        currentName = set.name;
        currentCategory = row;
        currentIndex = index;
        currentFile = set.file;
    }
    if (program >= 0)
        currentProgram = program;

    if (! engine.shared.playing.load())
    {
        engine.shared.queuedPattern = -1;
        int first = 0;
        for (int p : kStartPatternOrder)
            if (set.patterns[static_cast<size_t>(p)].hasNotes())
            {
                first = p;
                break;
            }
        engine.shared.currentPattern = first;
    }

    edited = false;
    ++setCounter;
    recordLoadedSetChange(replaced);
    undoManager.beginNewTransaction();
}

void KorvaneProcessor::storeReference(const Set& set)
{
    for (int i = 0; i < kNumParams; ++i)
        referenceValues[static_cast<size_t>(i)] = validValue(i, set.values[static_cast<size_t>(i)]);
    referencePatterns = set.patterns;
    comparedRevision = 0;
}

void KorvaneProcessor::loadSet(int row, int index)
{
    SetLibrary& lib = SetLibrary::get();
    if (row < 0 || row >= SetLibrary::kNumRows)
        return;
    const int n = lib.count(row);
    if (n <= 0)
        return;
    index = std::clamp(index, 0, n - 1);
    loadSetData(lib.copy(row, index), row, index, lib.programOf(row, index));
}

void KorvaneProcessor::stepSet(int delta)
{
    SetLibrary& lib = SetLibrary::get();
    int row = 0;
    int64_t i = -1; // wide, so no delta can overflow it
    {
        const juce::ScopedLock sl(currentLock);
        row = std::clamp(currentCategory, 0, SetLibrary::kNumRows - 1);
        i = std::max(currentIndex, -1);
    }

    for (int tries = 0; tries < kMaxStepTries; ++tries)
    {
        const int n = lib.count(row);
        i += delta;
        if (i >= n)
        {
            row = (row + 1) % SetLibrary::kNumRows;
            i = 0;
        }
        else if (i < 0)
        {
            row = (row + SetLibrary::kNumRows - 1) % SetLibrary::kNumRows;
            i = lib.count(row) - 1;
        }
        if (lib.count(row) > 0 && i >= 0)
        {
            loadSet(row, static_cast<int>(i));
            return;
        }
    }
}

bool KorvaneProcessor::refindUserSetLocked()
{
    if (currentCategory != SetLibrary::kUserRow || currentFile.getFullPathName().isEmpty())
        return false;
    const SetLibrary& lib = SetLibrary::get();
    const int k = lib.userIndexOfFile(currentFile);
    if (k < 0)
    {
        currentIndex = -1;
        currentFile = juce::File();
    }
    else
    {
        currentIndex = k;
        currentName = lib.name(SetLibrary::kUserRow, k);
    }
    return true;
}

void KorvaneProcessor::refreshCurrentFromLibrary()
{
    bool refound = false;
    {
        const juce::ScopedLock sl(currentLock);
        refound = refindUserSetLocked();
    }
    if (refound)
        ++setCounter;
}

bool KorvaneProcessor::saveCurrentAsUser(const juce::String& name, bool overwrite)
{
    SetLibrary& lib = SetLibrary::get();
    Set set;
    {
        const juce::ScopedLock sl(currentLock);
        set.name = currentName;
        set.category = currentCategory;
    }
    for (int i = 0; i < kNumParams; ++i)
        set.values[static_cast<size_t>(i)] = rawValues[static_cast<size_t>(i)]->load();
    for (int p = 0; p < kNumPatterns; ++p)
        set.patterns[static_cast<size_t>(p)] = bank.copyPattern(p);
    set.file = juce::File();
    set.factory = false;

    int row = 0;
    juce::File file;
    {
        const juce::ScopedLock sl(currentLock);
        row = currentCategory;
        file = currentFile;
    }

    juce::String finalName = userSetName(name);
    juce::File target;
    if (overwrite && row == SetLibrary::kUserRow && isListedUserFile(lib, file))
        target = file;
    else
        finalName = lib.uniqueUserName(finalName);

    set.name = finalName;
    const int index = lib.saveUser(set, target);
    if (index < 0)
        return false;

    {
        const juce::ScopedLock sl(currentLock);
        currentName = finalName;
        currentCategory = SetLibrary::kUserRow;
        currentIndex = index;
        const juce::ScopedLock libraryLock(lib.lock);
        currentFile = index < static_cast<int>(lib.userSets.size()) ? lib.userSets[static_cast<size_t>(index)].file
                                                                    : juce::File();
    }
    storeAsReference();
    edited = false;
    ++setCounter;
    return true;
}

void KorvaneProcessor::initSet()
{
    Set set = Set::init();
    set.name = "INIT";
    loadSetData(set, 0, -1);
}

int KorvaneProcessor::getNumPrograms()
{
    return std::max(1, static_cast<int>(SetLibrary::get().factorySets.size()));
}

const juce::String KorvaneProcessor::getProgramName(int index)
{
    const auto& sets = SetLibrary::get().factorySets;
    if (sets.empty())
        return {};
    const Set& f = sets[static_cast<size_t>(std::clamp(index, 0, static_cast<int>(sets.size()) - 1))];
    return juce::String(kCategoryShort[std::clamp(f.category, 0, kNumCategories - 1)]) + " - " + f.name;
}

void KorvaneProcessor::setCurrentProgram(int index)
{
    // Hosts call this on their own threads; a set load belongs to the message thread.
    callOnMessageThread(alive, [this, index] { loadProgram(index); });
}

void KorvaneProcessor::loadProgram(int index)
{
    SetLibrary& lib = SetLibrary::get();
    if (index < 0 || index >= static_cast<int>(lib.factorySets.size()))
        return;
    const Set& f = lib.factorySets[static_cast<size_t>(index)];
    const int row = std::clamp(f.category, 0, kNumStyles - 1);
    const auto& list = lib.byStyle[static_cast<size_t>(row)];
    const auto found = std::find(list.begin(), list.end(), index);
    const int position = found == list.end() ? 0 : static_cast<int>(found - list.begin());
    loadSetData(f, row, position, index);
    reportValuesToLv2Host();
}
} // namespace kv
