#include "ProcessorFixture.h"

#include "sets/SetLibrary.h"
#include "support/FullDisk.h"

namespace kv
{
namespace
{
using test::HostEar;
using test::putUserSet;

struct Place
{
    int row;
    int index;
};

class CurrentSetTest : public test::ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        // The library lives for the whole process: forget the user sets an
        // earlier test left behind in its own home folder.
        lib().rescanUser();
    }

    static SetLibrary& lib() { return SetLibrary::get(); }
    int undoSteps() const { return processor->undoManager.getUndoDescriptions().size(); }

    // Where the current set is, and that its name is the library's.
    void expectAt(int row, int index) const
    {
        const CurrentSet current = processor->currentSet();
        EXPECT_EQ(current.row, row);
        EXPECT_EQ(current.index, index);
        if (index >= 0)
        {
            EXPECT_EQ(current.name, lib().name(row, index));
        }
    }

    juce::File userFile(const juce::String& fileName) const { return SetLibrary::userFolder().getChildFile(fileName); }

    void setCurrentRecord(int row, int index, const juce::File& file)
    {
        const juce::ScopedLock sl(processor->currentLock);
        processor->currentCategory = row;
        processor->currentIndex = index;
        processor->currentFile = file;
    }

    // Sets the kick's tuning to `share` of its range, whatever the set had.
    void tuneKick(float share)
    {
        const ParamInfo& info = params()[param::kickTune];
        processor->setValue(param::kickTune, info.min + share * (info.max - info.min), false);
    }
    static float tuning(const Set& set) { return set.values[param::kickTune]; }
};

TEST_F(CurrentSetTest, LoadingClampsTheIndexAndIgnoresEmptyOrUnknownRows)
{
    processor->loadSet(1, 4);
    const int64_t counter = processor->setCounter.load();
    const int steps = undoSteps();
    const int revision = processor->bank.currentRevision();
    for (const Place p : { Place { 8, 5 }, Place { 9, 0 }, Place { -1, 0 } })
    {
        processor->loadSet(p.row, p.index);
        expectAt(1, 4);
        EXPECT_EQ(processor->setCounter.load(), counter);
        EXPECT_EQ(undoSteps(), steps);
        EXPECT_EQ(processor->bank.currentRevision(), revision);
    }

    processor->loadSet(3, 99);
    expectAt(3, 15);
    EXPECT_EQ(processor->currentProgram, 63);
    EXPECT_EQ(processor->getCurrentProgram(), 63);
    EXPECT_EQ(processor->setCounter.load(), counter + 1);
    EXPECT_EQ(processor->currentSet().userFile, juce::File());
    processor->loadSet(2, -4);
    expectAt(2, 0);
    EXPECT_EQ(processor->currentProgram, 32);
}

TEST_F(CurrentSetTest, ALoadedSetStartsOnItsFirstPatternWithNotes)
{
    auto withNotesIn = [](std::initializer_list<int> patterns) {
        Set set = Set::init();
        for (auto& p : set.patterns)
            p = PatternData();
        for (int p : patterns)
            set.patterns[static_cast<size_t>(p)].tracks[3].steps[5] = 0x3800080C9;
        return set;
    };
    Set beyondLength = withNotesIn({ 1 });
    beyondLength.patterns[2].tracks[0].steps[40] = 0x3800080C9; // not played: pattern 2 has no notes

    struct Case
    {
        const char* what;
        Set set;
        int first;
    };
    const Case cases[] = {
        { "pattern 2 first", withNotesIn({ 0, 2, 5 }), 2 },
        { "then pattern 0", withNotesIn({ 0, 5 }), 0 },
        { "then 1", withNotesIn({ 1, 3 }), 1 },
        { "then in order", withNotesIn({ 7, 12 }), 7 },
        { "no notes at all", withNotesIn({}), 0 },
        { "notes only beyond the length", beyondLength, 1 },
    };
    for (const Case& c : cases)
    {
        processor->engine.shared.currentPattern = 9;
        processor->engine.shared.queuedPattern = 4;
        processor->loadSetData(c.set, 0, -1);
        EXPECT_EQ(processor->engine.shared.currentPattern.load(), c.first) << c.what;
        EXPECT_EQ(processor->engine.shared.queuedPattern.load(), -1) << c.what;
    }

    // While playing, the running pattern keeps playing with the new contents.
    processor->engine.shared.playing = true;
    processor->engine.shared.currentPattern = 9;
    processor->engine.shared.queuedPattern = 4;
    processor->loadSetData(withNotesIn({ 2 }), 0, -1);
    EXPECT_EQ(processor->engine.shared.currentPattern.load(), 9);
    EXPECT_EQ(processor->engine.shared.queuedPattern.load(), 4);
    processor->engine.shared.playing = false;
}

TEST_F(CurrentSetTest, ReloadingTheLoadedSetChangesNothingButCountsAsALoad)
{
    (void) processor->apvts.copyState(); // the parameter tree takes in the set loaded at construction
    processor->undoManager.clearUndoHistory();
    HostEar ear;
    processor->addListener(&ear);
    processor->edited = true;
    const int64_t counter = processor->setCounter.load();

    processor->loadSet(0, 0);
    (void) processor->apvts.copyState(); // what the tree's timer would take in
    EXPECT_EQ(ear.log, "");
    EXPECT_EQ(undoSteps(), 0);
    EXPECT_FALSE(processor->edited.load());
    EXPECT_EQ(processor->setCounter.load(), counter + 1);

    // Another set is one undo step "Set" for its patterns, which undo restores.
    const PatternData before = processor->bank.copyPattern(2);
    processor->loadSet(1, 0);
    EXPECT_EQ(processor->undoManager.getUndoDescription(), "Set");
    ASSERT_FALSE(before == processor->bank.copyPattern(2));
    processor->undoManager.undo();
    EXPECT_TRUE(processor->bank.copyPattern(2).tracks == before.tracks);
    processor->removeListener(&ear);
}

TEST_F(CurrentSetTest, SteppingPassesOverEmptyRowsAndWraps)
{
    struct Case
    {
        Place from;
        int delta;
        Place to;
    };
    const Case withoutUserSets[] = {
        { { 3, 15 }, +1, { 4, 0 } }, { { 4, 0 }, -1, { 3, 15 } }, { { 5, 7 }, +1, { 5, 8 } },
        { { 7, 15 }, +1, { 0, 0 } }, { { 0, 0 }, -1, { 7, 15 } },
    };
    for (const Case& c : withoutUserSets)
    {
        processor->loadSet(c.from.row, c.from.index);
        processor->stepSet(c.delta);
        expectAt(c.to.row, c.to.index);
    }
    processor->initSet();
    processor->stepSet(-1);
    expectAt(7, 15);
    processor->initSet();
    processor->stepSet(+1);
    expectAt(0, 0);

    putUserSet("a.kvset", "A");
    putUserSet("b.kvset", "B");
    lib().rescanUser();
    const Case withUserSets[] = {
        { { 7, 15 }, +1, { 8, 0 } }, { { 8, 1 }, +1, { 0, 0 } }, { { 0, 0 }, -1, { 8, 1 } }, { { 8, 0 }, -1, { 7, 15 } },
    };
    for (const Case& c : withUserSets)
    {
        processor->loadSet(c.from.row, c.from.index);
        processor->stepSet(c.delta);
        expectAt(c.to.row, c.to.index);
    }
    processor->initSet();
    processor->stepSet(-1);
    expectAt(8, 1);
}

TEST_F(CurrentSetTest, InitSetIsRowZeroWithoutAnIndexAndKeepsTheProgram)
{
    processor->setCurrentProgram(40);
    processor->edited = true;
    processor->initSet();
    const CurrentSet current = processor->currentSet();
    EXPECT_EQ(current.name, "INIT");
    EXPECT_EQ(current.row, 0);
    EXPECT_EQ(current.index, -1);
    EXPECT_EQ(current.userFile, juce::File());
    EXPECT_FALSE(processor->edited.load());
    EXPECT_EQ(processor->currentProgram, 40);
    EXPECT_TRUE(processor->bank.copyPattern(0) == Set::init().patterns[0]);
}

TEST_F(CurrentSetTest, SavedNamesAreTrimmedCutAndMadeUnique)
{
    putUserSet("lower.kvset", "night drive");
    lib().rescanUser();

    const juce::String accented = juce::String::repeatedString(juce::String::fromUTF8("\xc3\xa9"), 40);
    const juce::String fifty = juce::String::repeatedString("abcdefghij", 5);
    const juce::String forty = fifty.substring(0, 40);
    struct Case
    {
        juce::String given;
        juce::String saved;
    };
    const Case cases[] = {
        { "  Night Drive  ", "Night Drive 2" }, // "night drive" exists, ignoring case
        { "Night Drive", "Night Drive 3" },
        { fifty, forty },                       // the first 40 characters
        { accented, accented },                 // characters, not bytes
        { " \t ", "Untitled" },
        { "", "Untitled 2" },
        // A number never pushes a name past 40 characters, where reading the
        // file back would cut it off again.
        { fifty, fifty.substring(0, 38) + " 2" },
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(processor->saveCurrentAsUser(c.given, false)) << c.given;
        const CurrentSet current = processor->currentSet();
        EXPECT_EQ(current.name, c.saved);
        EXPECT_EQ(current.row, 8);
        EXPECT_EQ(lib().name(8, current.index), c.saved) << "as read back from its file";
        EXPECT_TRUE(current.userFile.existsAsFile());
        EXPECT_EQ(current.userFile.getParentDirectory(), SetLibrary::userFolder());
    }
    EXPECT_EQ(lib().count(8), 8);
}

TEST_F(CurrentSetTest, OverwritingRewritesOnlyTheCurrentListedUserSet)
{
    // A factory set is never overwritten: the save is a new user set.
    ASSERT_TRUE(processor->saveCurrentAsUser("First", true));
    const juce::File first = processor->currentSet().userFile;
    EXPECT_EQ(first, userFile("First.kvset"));

    // The current user set is rewritten in place, under the new name as given,
    // even when another set has it.
    putUserSet("other.kvset", "Other");
    lib().rescanUser();
    processor->loadSet(8, lib().userIndexOfFile(first));
    tuneKick(0.25f);
    const float tuned = processor->rawValues[param::kickTune]->load();
    ASSERT_TRUE(processor->saveCurrentAsUser("Other", true));
    EXPECT_EQ(processor->currentSet().userFile, first);
    EXPECT_EQ(lib().count(8), 2);
    EXPECT_EQ(lib().copy(8, lib().userIndexOfFile(first)).name, "Other");
    EXPECT_EQ(tuning(lib().copy(8, lib().userIndexOfFile(first))), tuned);

    // Files that are not a listed user set inside the user folder are never
    // written: the current file may come from a restored state.
    const juce::File outside = home.folder().getChildFile("outside.kvset");
    ASSERT_TRUE(writeSetFile(Set::init(), outside));
    const juce::File unlisted = SetLibrary::userFolder().getChildFile("notes.txt");
    ASSERT_TRUE(unlisted.replaceWithText("my notes"));
    const juce::File gone = userFile("Gone.kvset");
    for (const juce::File& current : { outside, unlisted, gone })
    {
        const juce::String before = current.loadFileAsString();
        const int count = lib().count(8);
        setCurrentRecord(8, 0, current);
        ASSERT_TRUE(processor->saveCurrentAsUser("Other", true));
        EXPECT_EQ(current.loadFileAsString(), before) << current.getFullPathName();
        EXPECT_EQ(lib().count(8), count + 1);
        EXPECT_EQ(processor->currentSet().userFile.getParentDirectory(), SetLibrary::userFolder());
        EXPECT_NE(processor->currentSet().userFile, current);
    }
    EXPECT_FALSE(gone.exists());
}

TEST_F(CurrentSetTest, AFailedSaveChangesNothingAndIsReported)
{
    // A file where the user folder's parent should be: no folder, no save.
    const juce::File studio = SetLibrary::userFolder().getParentDirectory().getParentDirectory();
    ASSERT_TRUE(studio.getParentDirectory().createDirectory());
    ASSERT_TRUE(studio.replaceWithText("in the way"));
    processor->loadSet(2, 3);
    processor->edited = true;
    const int64_t counter = processor->setCounter.load();

    EXPECT_FALSE(processor->saveCurrentAsUser("Lost", false));
    expectAt(2, 3);
    EXPECT_TRUE(processor->edited.load());
    EXPECT_EQ(processor->setCounter.load(), counter);

    // Overwriting that fails leaves the old file whole.
    ASSERT_TRUE(studio.deleteFile());
    ASSERT_TRUE(processor->saveCurrentAsUser("Kept", false));
    const CurrentSet saved = processor->currentSet();
    const juce::String before = saved.userFile.loadFileAsString();
    tuneKick(0.75f);
    {
        const test::FullDisk full(64);
        EXPECT_FALSE(processor->saveCurrentAsUser("Kept", true));
    }
    EXPECT_EQ(saved.userFile.loadFileAsString(), before);
    EXPECT_EQ(processor->currentSet().name, "Kept");
    EXPECT_EQ(processor->setCounter.load(), counter + 1);
}

TEST_F(CurrentSetTest, AfterASaveTheSetIsUneditedUntilTheNextEdit)
{
    tuneKick(0.1f);
    processor->timerCallback();
    ASSERT_TRUE(processor->edited.load());
    const int64_t counter = processor->setCounter.load();

    ASSERT_TRUE(processor->saveCurrentAsUser("Saved", false));
    EXPECT_FALSE(processor->edited.load());
    EXPECT_EQ(processor->setCounter.load(), counter + 1);
    processor->timerCallback();
    EXPECT_FALSE(processor->edited.load());

    tuneKick(0.9f);
    processor->timerCallback();
    EXPECT_TRUE(processor->edited.load());
}

TEST_F(CurrentSetTest, ProgramsAreTheFactorySets)
{
    EXPECT_EQ(processor->getNumPrograms(), 128);
    const auto& sets = lib().factorySets;
    EXPECT_EQ(processor->getProgramName(200), "ELECTRO - " + sets[127].name);
    EXPECT_EQ(processor->getProgramName(-5), "PEAK TIME - " + sets[0].name);
    EXPECT_EQ(processor->getProgramName(48), "ACID - " + lib().name(3, 0));

    processor->setCurrentProgram(17);
    expectAt(1, 1);
    EXPECT_EQ(processor->getCurrentProgram(), 17);

    // Choosing the program that is loaded loads it again: edits go.
    const float loaded = processor->rawValues[0]->load();
    processor->setValue(0, loaded * 0.5f, false);
    processor->setCurrentProgram(17);
    EXPECT_EQ(processor->rawValues[0]->load(), loaded);
    EXPECT_FALSE(processor->edited.load());

    const int64_t counter = processor->setCounter.load();
    for (int outside : { 128, -1, 1000 })
        processor->setCurrentProgram(outside);
    expectAt(1, 1);
    EXPECT_EQ(processor->getCurrentProgram(), 17);
    EXPECT_EQ(processor->setCounter.load(), counter);

    // A user set leaves the program as it was.
    putUserSet("u.kvset", "U");
    lib().rescanUser();
    processor->loadSet(8, 0);
    EXPECT_EQ(processor->getCurrentProgram(), 17);
    processor->changeProgramName(17, "Renamed");
    EXPECT_EQ(processor->getProgramName(17), "HYPNOTIC - " + lib().name(1, 1));
}

// The set's values as every parameter must hold them after a load: exactly
// the normalised form of the valid value.
void expectExactly(const KorvaneProcessor& p, const Set& set, const char* what)
{
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto* parameter = p.paramObjects[static_cast<size_t>(i)];
        const float v = validValue(params()[static_cast<size_t>(i)], set.values[static_cast<size_t>(i)]);
        EXPECT_EQ(parameter->getValue(), parameter->convertTo0to1(v)) << what << " " << params()[static_cast<size_t>(i)].id;
    }
}

// A host may leave any parameter anywhere, a switch or a choice between two
// of its values included; a program change sets every one of them to the
// set's, and the host hears of each one that moved.
TEST_F(CurrentSetTest, AProgramChangeSetsEveryParameterExactly)
{
    HostEar ear;
    processor->addListener(&ear);
    juce::Random random(17);
    for (int program : { 5, 77, 127 })
    {
        const Set& set = lib().factorySets[static_cast<size_t>(program)];
        int moving = 0;
        for (int i = 0; i < kNumParams; ++i)
        {
            auto* parameter = processor->paramObjects[static_cast<size_t>(i)];
            parameter->setValueNotifyingHost(random.nextFloat());
            const float target = parameter->convertTo0to1(validValue(params()[static_cast<size_t>(i)],
                                                                     set.values[static_cast<size_t>(i)]));
            moving += parameter->getValue() != target ? 1 : 0;
        }
        ear.log.clear();
        processor->setCurrentProgram(program);
        expectExactly(*processor, set, "program");
        EXPECT_EQ(ear.changes(), moving) << "each one that moved was told";
    }
    processor->removeListener(&ear);
}

// The parameter tree takes changed values into the undo history only on its
// own timer; a load hands them over before its step ends, so the step "Set"
// holds the parameters with the patterns and one undo takes both back.
TEST_F(CurrentSetTest, ASetLoadIsOneUndoStepForParametersAndPatterns)
{
    (void) processor->apvts.copyState();
    processor->undoManager.clearUndoHistory();
    tuneKick(0.3f);
    (void) processor->apvts.copyState(); // the edit is its own step, taken in by the tree
    const float tunedBefore = processor->rawValues[param::kickTune]->load();
    std::array<PatternData, kNumPatterns> patternsBefore;
    for (int p = 0; p < kNumPatterns; ++p)
        patternsBefore[static_cast<size_t>(p)] = processor->bank.copyPattern(p);
    const int stepsBefore = undoSteps();

    processor->loadSet(3, 4);
    (void) processor->apvts.copyState(); // what the tree's timer would take in
    EXPECT_EQ(undoSteps(), stepsBefore + 1);
    EXPECT_EQ(processor->undoManager.getUndoDescription(), "Set");
    const Set loaded = lib().copy(3, 4);
    ASSERT_NE(tunedBefore, tuning(loaded));

    auto patternsAre = [this](const std::array<PatternData, kNumPatterns>& expected) {
        for (int p = 0; p < kNumPatterns; ++p)
            if (! (processor->bank.copyPattern(p).tracks == expected[static_cast<size_t>(p)].tracks))
                return false;
        return true;
    };
    ASSERT_TRUE(processor->undoManager.undo());
    EXPECT_EQ(processor->rawValues[param::kickTune]->load(), tunedBefore);
    EXPECT_TRUE(patternsAre(patternsBefore));

    // Undo and redo go through the tree's plain values, which hold a
    // logarithmic value only to within a rounding step.
    auto valuesAre = [this](const Set& set) {
        for (int i = 0; i < kNumParams; ++i)
        {
            const ParamInfo& info = params()[static_cast<size_t>(i)];
            if (std::abs(processor->rawValues[static_cast<size_t>(i)]->load()
                         - validValue(info, set.values[static_cast<size_t>(i)]))
                > 1e-5f * (info.max - info.min))
                return false;
        }
        return true;
    };
    ASSERT_TRUE(processor->undoManager.redo());
    EXPECT_TRUE(valuesAre(loaded));
    EXPECT_TRUE(patternsAre(loaded.patterns));

    // An edit right after the load is a step of its own.
    test::pump(100);
    tuneKick(0.9f);
    (void) processor->apvts.copyState();
    EXPECT_EQ(undoSteps(), stepsBefore + 2);
    ASSERT_TRUE(processor->undoManager.undo());
    EXPECT_TRUE(valuesAre(loaded));
    EXPECT_TRUE(patternsAre(loaded.patterns));
}

TEST_F(CurrentSetTest, RefreshFindsTheCurrentUserSetAgain)
{
    // A factory set: nothing to find.
    int64_t counter = processor->setCounter.load();
    processor->refreshCurrentFromLibrary();
    expectAt(0, 0);
    EXPECT_EQ(processor->setCounter.load(), counter);

    ASSERT_TRUE(processor->saveCurrentAsUser("Beta", false));
    const juce::File beta = processor->currentSet().userFile;
    expectAt(8, 0);

    // Another set sorts before it: the index follows.
    putUserSet("alpha.kvset", "Alpha");
    lib().rescanUser();
    counter = processor->setCounter.load();
    processor->refreshCurrentFromLibrary();
    expectAt(8, 1);
    EXPECT_EQ(processor->setCounter.load(), counter + 1);

    // Its file was deleted: the name stays, index and file are forgotten.
    ASSERT_TRUE(beta.deleteFile());
    lib().rescanUser();
    processor->refreshCurrentFromLibrary();
    CurrentSet current = processor->currentSet();
    EXPECT_EQ(current.name, "Beta");
    EXPECT_EQ(current.row, 8);
    EXPECT_EQ(current.index, -1);
    EXPECT_EQ(current.userFile, juce::File());
    EXPECT_EQ(processor->setCounter.load(), counter + 2);

    // Without a file there is nothing more to find.
    processor->refreshCurrentFromLibrary();
    EXPECT_EQ(processor->setCounter.load(), counter + 2);
}

// Undo of a set load takes back which set is loaded together with its
// content, so OVERWRITE afterwards writes the set that is heard into that
// set's own file, and never into the file of the set the load brought in.
TEST_F(CurrentSetTest, UndoingALoadBringsBackTheSetItReplaced)
{
    auto writeUser = [](const juce::String& fileName, const juce::String& name, float tempo, int length) {
        Set set = Set::init();
        set.name = name;
        set.values[param::grvTempo] = tempo;
        set.patterns[0].tracks[2].length = length; // pattern 0 has notes, so it is written
        return putUserSet(fileName, set);
    };
    const juce::File alpha = writeUser("alpha.kvset", "Alpha", 121.0f, 7);
    const juce::File beta = writeUser("beta.kvset", "Beta", 133.0f, 9);
    lib().rescanUser();
    auto bytesOf = [](const juce::File& file) {
        juce::MemoryBlock block;
        EXPECT_TRUE(file.loadFileAsData(block));
        return block;
    };
    const juce::MemoryBlock betaBytes = bytesOf(beta);

    auto expectLoaded = [this](const juce::String& name, const juce::File& file, float tempo, int length) {
        const CurrentSet current = processor->currentSet();
        EXPECT_EQ(current.name, name);
        EXPECT_EQ(current.row, 8);
        EXPECT_EQ(current.index, lib().userIndexOfFile(file));
        EXPECT_EQ(current.userFile, file);
        EXPECT_EQ(processor->rawValues[param::grvTempo]->load(), tempo);
        EXPECT_EQ(processor->bank.copyTrack(0, 2).length, length);
        processor->timerCallback(); // compares with the reference that came back
        EXPECT_FALSE(processor->edited.load()) << name;
    };

    processor->loadSet(8, lib().userIndexOfFile(alpha));
    processor->loadSet(8, lib().userIndexOfFile(beta));
    const int64_t counter = processor->setCounter.load();
    ASSERT_TRUE(processor->undo(false));
    expectLoaded("Alpha", alpha, 121.0f, 7);
    EXPECT_GT(processor->setCounter.load(), counter) << "the views are told";

    ASSERT_TRUE(processor->saveCurrentAsUser(processor->currentSet().name, true));
    EXPECT_TRUE(bytesOf(beta) == betaBytes) << "Beta's file is untouched";
    EXPECT_EQ(lib().copy(8, lib().userIndexOfFile(alpha)).values[param::grvTempo], 121.0f);

    ASSERT_TRUE(processor->undo(true));
    expectLoaded("Beta", beta, 133.0f, 9);
    EXPECT_TRUE(bytesOf(beta) == betaBytes);
}

// A pattern's name belongs to its steps: undoing what replaced a set brings
// back the names with the steps, and OVERWRITE then writes the set that is
// heard, its own pattern names included. Redo brings the replacing names back.
TEST_F(CurrentSetTest, UndoBringsBackThePatternNamesAndOverwriteKeepsThem)
{
    // The INIT set names its first pattern "INIT" and leaves the others
    // unnamed; the factory sets name theirs INTRO .. OUTRO.
    Set mine = Set::init();
    mine.name = "Mine";
    mine.patterns[5].name = "Long Break";
    const juce::File file = putUserSet("mine.kvset", mine);
    lib().rescanUser();
    auto namesOf = [](const std::array<PatternData, kNumPatterns>& patterns) {
        juce::StringArray names;
        for (const PatternData& pattern : patterns)
            names.add(pattern.name);
        return names;
    };
    auto bankNames = [this] {
        juce::StringArray names;
        for (int p = 0; p < kNumPatterns; ++p)
            names.add(processor->bank.copyPattern(p).name);
        return names;
    };
    const juce::StringArray own = namesOf(lib().copy(8, 0).patterns);
    ASSERT_EQ(own[0], "INIT");
    ASSERT_EQ(own[5], "Long Break");

    struct Case
    {
        const char* what;
        std::function<void()> replace;
        juce::StringArray names; // what the replacing set calls its patterns
    };
    const Case cases[] = {
        { "the next set", [this] { processor->stepSet(+1); }, namesOf(lib().copy(0, 0).patterns) },
        { "INIT", [this] { processor->initSet(); }, namesOf(Set::init().patterns) },
        { "a program change", [this] { processor->setCurrentProgram(37); }, namesOf(lib().factorySets[37].patterns) },
    };
    for (const Case& c : cases)
    {
        processor->loadSet(8, lib().userIndexOfFile(file));
        ASSERT_EQ(bankNames(), own) << c.what;
        c.replace();
        ASSERT_EQ(bankNames(), c.names) << c.what;
        ASSERT_TRUE(processor->undo(false)) << c.what;
        EXPECT_EQ(processor->currentSet().name, "Mine") << c.what;
        EXPECT_EQ(bankNames(), own) << c.what;

        ASSERT_TRUE(processor->saveCurrentAsUser("Mine", true)) << c.what;
        EXPECT_EQ(namesOf(lib().copy(8, lib().userIndexOfFile(file)).patterns), own) << c.what;

        ASSERT_TRUE(processor->undo(true)) << c.what;
        EXPECT_EQ(bankNames(), c.names) << c.what;
    }
}

// The program, the factory place and INIT come back with undo and redo too;
// the host is told when the program moves.
TEST_F(CurrentSetTest, UndoAndRedoOfALoadBringBackTheProgram)
{
    HostEar ear;
    processor->addListener(&ear);

    processor->loadSet(2, 3);
    processor->loadSet(5, 1);
    ASSERT_EQ(processor->getCurrentProgram(), 81);
    ASSERT_TRUE(processor->undo(false));
    expectAt(2, 3);
    EXPECT_EQ(processor->getCurrentProgram(), 35);
    EXPECT_EQ(ear.programChanges, 1);
    ASSERT_TRUE(processor->undo(true));
    expectAt(5, 1);
    EXPECT_EQ(processor->getCurrentProgram(), 81);
    EXPECT_EQ(ear.programChanges, 2);

    processor->initSet();
    expectAt(0, -1);
    ASSERT_TRUE(processor->undo(false));
    expectAt(5, 1);
    EXPECT_EQ(processor->getCurrentProgram(), 81);
    ASSERT_TRUE(processor->undo(true));
    expectAt(0, -1);
    EXPECT_EQ(processor->currentSet().name, "INIT");
    EXPECT_EQ(processor->getCurrentProgram(), 81) << "INIT keeps the program";
    processor->removeListener(&ear);
}
} // namespace
} // namespace kv
