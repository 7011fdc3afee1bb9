#pragma once

#include "controller/surface/Surface.h"
#include "dsp/Engine.h"
#include "model/pattern/PatternEdit.h"
#include "model/pattern/Pattern.h"
#include "model/Realtime.h"
#include "processor/HostClock.h"
#include "processor/KeyboardInput.h"
#include "processor/ParamChanges.h"
#include "processor/ReportedValues.h"
#include "processor/SurfaceBridge.h"
#include "sets/CurrentSet.h"
#include "sets/Set.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kv
{
// The plug-in processor: owns the parameter tree and the undo history, the
// engine and the pattern bank it plays, the on-screen keyboard's state, the
// current-set record and the controller surface. Always heap-allocated (it
// holds the engine and the patterns by value).
//
// Threads: construction, destruction, edits' undo records, the timer and the
// set operations run on the message thread; processBlock on the audio thread;
// setValue, changeTrack and the static settings functions on any thread. A
// host may call the state and program functions on any thread: a restore or
// program change made off the message thread is handed to it and waited for.
class KorvaneProcessor : public juce::AudioProcessor,
                         private juce::AudioProcessorValueTreeState::Listener,
                         private juce::Timer
{
public:
    static constexpr int kTimerMs = 50;
    static constexpr int kMinBlockSize = 16;
    static constexpr int kMidiReserveBytes = 8192;
    static constexpr int kUndoUnits = 120000;
    static constexpr int kUndoTransactions = 80;
    static constexpr int kGroupPauseMs = 600; // a pause this long starts a new undo transaction
    // The longest text a state block may state, in bytes; a longer one is
    // refused before it is read. The largest factory set's state holds
    // 17 KiB, the fullest state the program can write (every step of every
    // pattern with every field set, the longest names and path) 292 KiB. A
    // block at this cap restores in under a tenth of a second with some
    // 15 MB (measured blown up by one attribute, by many small elements and
    // by one long list of steps).
    static constexpr int kMaxStateBytes = 1024 * 1024;

    KorvaneProcessor();
    ~KorvaneProcessor() override;

    KorvaneProcessor(const KorvaneProcessor&) = delete;
    KorvaneProcessor& operator=(const KorvaneProcessor&) = delete;

    // Host properties and buses (PluginProcessor.cpp)
    const juce::String getName() const override { return "Korvane"; }
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 8.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    // The editor comes from the installed factory (processor/EditorFactory.h).
    bool hasEditor() const override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // Host programs (CurrentSet.cpp): the 128 factory sets, named
    // "<STYLE> - <name>"; names cannot be changed. Any thread: a program
    // change made elsewhere is handed to the message thread.
    int getNumPrograms() override;
    int getCurrentProgram() override { return currentProgram.load(); }
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int, const juce::String&) override {}

    // Plug-in state (PluginState.cpp): parameters, patterns, the current set,
    // the current pattern and track and the surface's position, as the
    // framework's binary XML block. A block that cannot be used changes nothing.
    // Any thread: a save reads only what is safe to read anywhere; a restore
    // made elsewhere is handed to the message thread.
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    // Audio thread (AudioCallback.cpp).
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) KV_NONBLOCKING override;
    using juce::AudioProcessor::processBlock;

    // Settings file (Settings.cpp). The static functions touch no processor
    // state and may run on any thread; the setters belong on the message thread.
    static juce::File settingsFile();
    static juce::String loadSetting(const char* key, const juce::String& fallback);
    // Sets one key and rewrites the file, changing no other key, also when
    // another process saves at the same moment. False when the file could
    // not be written (the option then holds only until the program ends);
    // every such failure is counted in settingsSaveFailures().
    static bool saveSetting(const char* key, const juce::String& value);
    // The settings saves that failed in this process, for the editor to say so.
    static std::atomic<juce::int64>& settingsSaveFailures();
    // Clears what writes of the settings file left behind when their process died.
    static void removeStaleSettingsWrites();
    void setFollowHost(bool on);
    void setHighQuality(bool on);

    // Edits (Edits.cpp)
    // Any thread. Sets parameter `index` (0 .. kNumParams - 1, others ignored) from a plain
    // value: non-finite becomes the default, clamped, rounded unless a Float.
    void setValue(int index, float value, bool gesture);
    // Any thread. Runs `edit` on a copy of one track (indices clamped), clamps
    // length and rate, stores it when it changed and records it for undo.
    void changeTrack(int pattern, int track, const std::function<void(TrackData&)>& edit);
    // Puts track and name changes already in the bank into the undo history;
    // from any thread but the message thread the record is posted there.
    void recordUndo(std::vector<PatternEdit::Change> changes, std::vector<PatternEdit::NameChange> names = {});
    // Message thread. Step `step` & 63 of `track` in the current pattern.
    void setStep(int track, int step, const Step& value);

    // Undo history (Undo.cpp), message thread. Undoes, or redoes, the last
    // step; the parameter changes the tree has not recorded yet go in first.
    // False when there was nothing to undo or redo.
    bool undo(bool redo);

    // Processor timer (ProcessorTimer.cpp), message thread.
    void timerCallback() override;
    // The current parameters and patterns become the reference of edited detection.
    void storeAsReference();

    // Current set (CurrentSet.cpp). Any thread.
    CurrentSet currentSet() const;
    // The operations below belong on the message thread. Loads set `index`
    // (clamped) of library row `row` (0..7 a style, 8 the user sets); an empty
    // or unknown row does nothing.
    void loadSet(int row, int index);
    // Makes `set` the current set and the reference, recorded as (row, index);
    // `program` (0..127) becomes the current program, -1 keeps it. The load is
    // one undo step, and undoing it brings back the set it replaced.
    void loadSetData(const Set& set, int row, int index, int program = -1);
    // Loads the next (+1) or previous (-1) set across all rows, passing over empty ones.
    void stepSet(int delta);
    // Finds the current user set again after the user folder was rescanned.
    void refreshCurrentFromLibrary();
    // Saves the parameters and patterns as a user set and makes it current;
    // false when the file could not be written (then nothing changes).
    bool saveCurrentAsUser(const juce::String& name, bool overwrite);
    void initSet();

    // Track and pattern operations (TrackOperations.cpp), message thread. The
    // pattern operations take the pattern (clamped 0..15), so a job posted by
    // the controller acts on the pattern it named even after a switch; the
    // track operations act on the current pattern. Each one that changes
    // something is its own named undo step.
    void copyPattern(int pattern);
    void pastePattern(int pattern);
    void clearPattern(int pattern);
    void copyTrack(int track);
    void pasteTrack(int track);
    void clearTrack(int track);
    void randomTrack(int track);
    // The steps of `track` when `steps` is true and `track` >= 0, otherwise
    // the sound of section `track` (-1: effects, master and groove).
    void vary(int track, bool steps, float amount);
    // The same two with a given random source instead of a freshly seeded one.
    void randomTrack(int track, juce::Random& random);
    void vary(int track, bool steps, float amount, juce::Random& random);

    // Members, in construction order. Threads are noted where several meet.
    juce::AudioProcessorValueTreeState apvts;
    juce::UndoManager undoManager { kUndoUnits, kUndoTransactions }; // message thread only
    dsp::Engine engine;
    PatternBank bank;
    juce::MidiKeyboardState keyboardState; // the on-screen keys; merged on the audio thread
    std::array<std::atomic<float>*, kNumParams> rawValues {};            // written only while constructing
    std::array<juce::RangedAudioParameter*, kNumParams> paramObjects {}; // written only while constructing

private:
    // Edited detection: the set as loaded or saved (message thread).
    std::array<float, kNumParams> referenceValues {};
    std::array<PatternData, kNumPatterns> referencePatterns;
    int comparedRevision = 0;
    bool patternsEdited = false;

public:
    std::atomic<bool> edited { false };   // state differs from the reference
    std::atomic<bool> loading { false };  // a set or state is being applied: no change stamps
    std::atomic<int64_t> setCounter { 0 }; // grows after every set load, save or refresh

    juce::CriticalSection trackEditLock; // one changeTrack at a time (any thread but the audio thread)
    juce::CriticalSection currentLock; // guards the four current-set fields below
    juce::String currentName { "INIT" };
    int currentCategory = 0;
    int currentIndex = -1;
    juce::File currentFile;
    std::atomic<int> currentProgram { 0 }; // written on the message thread

    // Clipboards of the track and pattern operations (message thread); the
    // flags are read by the controller's menu on its input thread.
    PatternData patternClipboard;
    TrackData trackClipboard;
    std::atomic<bool> hasPatternClipboard { false };
    std::atomic<bool> hasTrackClipboard { false };

    // Jobs posted to the message thread hold this weakly and run only while it is true.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);

private:
    // Tells paramChanges which parameter moved, and refuses a stale value a
    // host hands back after a restore. One listener per parameter, so a
    // change arrives with its catalogue index and needs no lookup by id; the
    // parameter tree calls it after storing the new raw value, on the thread
    // that changed it.
    struct ChangeMarker final : juce::AudioProcessorValueTreeState::Listener
    {
        void parameterChanged(const juce::String&, float) override
        {
            changes->mark(index);
            processor->refuseHandedBack(index);
        }
        ParamChanges* changes = nullptr;
        KorvaneProcessor* processor = nullptr;
        int index = 0;
    };
    ParamChanges paramChanges; // marked on any thread, taken by the audio callback
    std::array<ChangeMarker, kNumParams> changeMarkers {};

    // Audio callback state: prepareToPlay writes it while no callback runs.
    // The snapshot keeps the values of the parameters that did not move.
    Snapshot snapshot;
    juce::AudioBuffer<float> scratch;
    juce::MidiBuffer routedMidi;
    juce::MidiBuffer chunkMidi;
    KeyboardInput keyboardInput { keyboardState }; // the on-screen keys' way to the audio thread
    HostClock hostClock;
    double sampleRate = 48000.0;
    int blockSize = 512;
    // Keeps prepareToPlay and the quality switch from preparing the engine at
    // the same time (a host may call prepareToPlay off the message thread).
    juce::CriticalSection prepareLock;

public:
    std::atomic<float> cpuLoad { 0.0f }; // smoothed share of real time used by the audio callback
    std::atomic<bool> highQuality { true };

private:
    // What the surface reaches of this processor; outlives the surface.
    SurfaceBridge surfaceHost { *this };

public:
    std::unique_ptr<Surface> surface; // never null between construction and destruction

    std::atomic<int64_t> lastChangeMs { 0 }; // wall-clock time of the last parameter or pattern change

private:
    int64_t seenChangeMs = 0; // the stamp the timer last noticed (message thread)

    // What the last set load or restore gave each parameter: the plain value
    // as read, and the normalised value the parameter took from it. While the
    // parameter still holds that normalised value a save writes the value as
    // read, so a restored state saves back byte for byte. Written on the
    // message thread, read by saves on any thread.
    std::array<std::atomic<float>, kNumParams> appliedValues {};
    std::array<std::atomic<float>, kNumParams> appliedNormalised {};

    // Audio blocks begun, counted by the audio callback.
    std::atomic<int64_t> blocksStarted { 0 };
    // Set loads report values only once the constructor's own first load is
    // done: until then no wrapper listens.
    std::atomic<bool> reportsReachHost { false };
    ReportedValues reportedValues; // message thread

    // A plain value made valid for parameter `index`: the default when not
    // finite, clamped to the range, whole (halves away from zero) unless a Float.
    static float validValue(int index, float value) noexcept;

    void parameterChanged(const juce::String& parameterID, float newValue) override;
    // Audio thread (AudioCallback.cpp). The block's MIDI without the
    // controller's messages and the events outside the block, the on-screen
    // keys merged in, into routedMidi; `midi` is left empty.
    void routeMidi(juce::MidiBuffer& midi, int numSamples) noexcept;
    // The events of routedMidi in samples pos .. pos + n - 1, moved to start
    // at 0: routedMidi itself when the chunk is the whole block.
    const juce::MidiBuffer& chunkOfMidi(int pos, int n, int numSamples) noexcept;
    void applyRecordings();
    // Message thread. Gives every parameter the normalised form of its valid
    // plain value, re-sending each one whose normalised value differs. A set
    // load's values reach a host as reports; a restore's do not (the host
    // restores them itself).
    enum class Applied { bySetLoad, byRestore };
    void applyValues(const std::array<float, kNumParams>& values, Applied how);
    // Message thread, the processor's tick: the restored values a VST3 host
    // may have overwritten with values reported before the restore are
    // reported again (ReportedValues.h).
    void repeatReportsAfterRestore();
    // Any thread that changed parameter `index`: a value reported before a
    // restore and handed back by the host after it gives way to the restored
    // one at once (ReportedValues.h).
    void refuseHandedBack(int index);
    // An LV2 host knows a parameter's value only from what the plug-in
    // reports, and the framework's LV2 wrapper reports changes alone: values
    // loaded before it listened (the first set) or left as they were (a switch
    // the host set off its grid, which the wrapper snaps back unreported)
    // would never reach it. So after preparing, a restore or a program change
    // every value is reported again. Not for other formats: a VST3 host takes
    // reports as edits. Not on the audio thread.
    void reportValuesToLv2Host();
    // The value a save writes for parameter `index`.
    float savedValue(int index) const;
    // Message thread. The parameter tree takes the parameters' values now,
    // recording them in the undo transaction that is open.
    void flushParameterTree();
    // Message thread: the bodies of setCurrentProgram and setStateInformation.
    void loadProgram(int index);
    void restoreState(const juce::XmlElement& state);
    void performPatternEdit(std::vector<PatternEdit::Change> changes, std::vector<PatternEdit::NameChange> names);
    // The set's values (made valid) and patterns become the reference of edited detection.
    void storeReference(const Set& set);

    // What names the parameters and patterns that are loaded: the current-set
    // record, the program, the reference of edited detection and the values a
    // save writes back as read. A set load keeps the one it replaced and its
    // own in its undo step, so undo and redo bring back, with the content, the
    // record that names it: a save never writes one set into another's file.
    struct LoadedReference
    {
        std::array<float, kNumParams> values {};
        std::array<PatternData, kNumPatterns> patterns;
        std::array<float, kNumParams> appliedValues {};
        std::array<float, kNumParams> appliedNormalised {};

        bool operator==(const LoadedReference&) const = default;
    };
    struct LoadedSet
    {
        CurrentSet record;
        int program = 0;
        std::shared_ptr<const LoadedReference> reference; // never null (loadedSet)

        bool sameAs(const LoadedSet& other) const;
    };
    class LoadedSetChange; // the undoable action (Undo.cpp)

    // Message thread.
    LoadedSet loadedSet() const;
    void restoreLoadedSet(const LoadedSet& loaded);
    // Puts the change from `before` to what is loaded now into the open undo step.
    void recordLoadedSetChange(const LoadedSet& before);
    // Under currentLock: a current user set with a file takes the index and
    // name the library now lists it under, or forgets the file when the
    // library no longer lists it. False for any other current set.
    bool refindUserSetLocked();
    // The host is told that the program changed.
    void notifyProgramChanged();
    // The current pattern, read afresh for every use.
    int currentPatternIndex() const noexcept;
};
} // namespace kv
