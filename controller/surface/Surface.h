#pragma once

#include "controller/surface/ButtonIds.h"
#include "controller/link/ControllerLink.h"
#include "controller/link/ControllerProtocol.h"
#include "controller/surface/Meters.h"
#include "controller/display/OledCanvas.h"
#include "controller/link/RowSender.h"
#include "controller/surface/SurfaceHost.h"
#include "controller/surface/TempoReadout.h"
#include "controller/surface/TakeoverNames.h"
#include "model/Pages.h"
#include "model/SpscRing.h"
#include "model/Vocabulary.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kv
{
// What a pot controls (`Surface::Target::kind`). The step fields of a
// `field` target use the codes of the sequencer slots (slot::velocity ..
// slot::slide).
namespace target
{
enum Kind : int
{
    none = 0,
    parameter = 1, // `param`
    step = 2,      // a step pad on a step page: `track`, `step`
    field = 3,     // one field of one step: `track`, `step`, `field`
    length = 4,    // a track's length: `track`
    rate = 5,      // a track's rate: `track`
    page = 6,      // the page of the current section
    pattern = 7,
    set = 8
};
} // namespace target

// What an overlay on the main display shows (`Surface::Overlay::kind`).
namespace overlay
{
enum Kind : int
{
    text = 0,  // a title and a line of text
    strip = 1, // the channel strip of the shown track, or the master strip in FX
    mixer = 2  // the eight levels, the DJ filter and the space
};
} // namespace overlay

// The controller model of one processor instance: which section (a track or
// FX) and page the controller shows, the pots' records, the encoder's mode,
// overlays, button timing, the sixteen display canvases and the frame thread
// that renders and streams them.
//
// Threads: controller input arrives on the MIDI input thread (through the
// link), on the audio thread (controller messages in the host's MIDI) or on
// the message thread (the editor); the frame thread renders. Every scalar
// shared between them is an atomic; the overlay's texts sit behind
// `overlayLock`, the published frames behind `mirrorLock`.
class Surface final : public ControllerLink::Client, private juce::Thread
{
public:
    static constexpr int kNumPots = protocol::kNumPots;
    static constexpr int kNumDisplays = protocol::kNumDisplays;
    static constexpr int kMainDisplay = 15;
    static constexpr int kFrameBytes = 1024;
    static constexpr int kStepsPerPage = 8;

    // Frame timing, milliseconds.
    static constexpr int kBusyFrameMs = 33;          // while the controller is in use
    static constexpr int kIdleFrameMs = 90;          // otherwise
    static constexpr double kInUseAfterInputMs = 3000.0;
    static constexpr double kSetLoadDelayMs = 260.0; // a pot-14 choice loads once it rests this long
    static constexpr double kBrowseTimeoutMs = 4000.0;

    // Button timing, milliseconds.
    static constexpr double kOverlayMs = 1700.0;     // every overlay shows this long
    static constexpr double kMuteMomentaryMs = 450.0; // MUTE held this long lets go at the release
    static constexpr double kStepTapMs = 600.0;       // STEP released sooner counts as a tap
    static constexpr double kLongPressMs = 600.0;     // VARY: the big variation; UNDO: redo

    // One pot's record.
    struct PotState
    {
        std::atomic<int> raw { -1 };             // last hardware position 0..127, -1 until reported
        std::atomic<int> targetKey { -999999 };  // identity of the target the pot last drove
        std::atomic<bool> caught { false };
        std::atomic<float> lastNorm { -1.0f };
        std::atomic<float> lastSet { -1.0f };
    };

    // What a pot controls.
    struct Target
    {
        int kind = 0;
        int param = -1;
        int track = 0;
        int step = 0;
        int field = 0;
    };

    // One page of a section.
    struct PageInfo
    {
        juce::String name;  // short, drawn on display 0
        juce::String title; // the longer line
        int kind = 0;       // 0 parameter page, 1 step page
        int potParams[kPagePots] = { -1, -1, -1, -1, -1, -1, -1, -1 };
        int toggle = -1;
        bool toggleIsMute = false;
        int firstStep = 0;
    };

    // What the main display and the encoder do.
    enum class Mode : int
    {
        Home = 0,
        Menu = 1,
        Save = 2,
        Browse = 3,
        About = 4,
        Tempo = 5
    };

    // The overlay record, copied out as one piece.
    struct Overlay
    {
        juce::String title;
        juce::String text; // may be empty
        int kind = overlay::text;
        int index = -1; // strip 0..4 or mixer 0..9: the pot that moved, from the first of its group; -1 text
        double untilMs = 0.0; // shows while the surface's clock is below this
    };

    enum class FrameThread
    {
        start, // the program: frames run on the surface's own thread
        manual // tests and benchmarks call frameCycle themselves
    };

    // Message thread. Reads the setting "takeover", registers with the link
    // as "Korvane" and starts the frame thread. The link is the process-wide
    // one unless one is given (tests use links on stand-in ports).
    explicit Surface(SurfaceHost& host, std::shared_ptr<ControllerLink> givenLink = nullptr,
                     FrameThread frames = FrameThread::start);
    // Message thread. Stops the frame thread and leaves the link.
    ~Surface() override;

    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // Sections and pages (any thread)
    std::vector<PageInfo> pageList(int section) const;
    PageInfo currentPage() const;
    int numPages() const noexcept;
    void selectPage(int newPage) noexcept;
    void selectSection(int newSection) noexcept;
    void cycleSeqPage() noexcept;

    // The note offsets a synthesiser step pad walks through: -999 (off), then
    // the groove scale's degrees an octave below, at and above the base note,
    // then 24. The argument is not used.
    std::vector<int> stepNoteChoices(int track) const;
    // The index of the note in `choices` (as stepNoteChoices gives them)
    // nearest to `pitch`: entry 0 (no note) is never chosen, the lower index
    // wins a tie, and fewer than two choices give 1.
    static int nearestNoteIndex(const std::vector<int>& choices, int pitch) noexcept;
    // The name of a step note ("C4" for MIDI note 60), from the track's base
    // note, the groove root and the track's octave.
    juce::String noteName(int track, int offset) const;

    // Pot targets and their values, viewed alike as 0..1 (any thread). The
    // pots, the displays and the editor's knobs all go through these.
    Target potTarget(int pot) const;
    float targetNorm(const Target& target) const;
    // Parameters through the host's setValue (with a change gesture when
    // asked), step data through its changeTrack; page, pattern and set
    // directly. A NaN norm changes nothing but a parameter, which it sets to
    // its default.
    void setTargetNorm(const Target& target, float norm, bool gesture);
    int potPositions(int pot) const; // detents, 0 for a continuous target
    bool potBipolar(int pot) const;  // the value is centred: a bar drawn from the middle
    // Set `index` of library row `row` as the set pot's 0..1; an index past
    // the row's end counts as its last.
    static float setNorm(int row, int index);
    // Where hardware pot `pot` stands while it does not drive its value: its
    // position 0..1 when the takeover mode is not JUMP, the pot has reported,
    // its target is a value (not a page, pattern or set) and the two lie
    // more than kMarkDistance apart; otherwise -1. The pot displays and the
    // editor's knobs mark it.
    float potMark(int pot) const;
    static constexpr float kMarkDistance = 2.5f / 127.0f;
    // A continuous parameter whose range spans zero, drawn from the middle.
    static bool parameterBipolar(int parameter);
    juce::String potLabel(int pot) const;
    // `compact` for the controller's displays, the long form for the editor.
    juce::String potValueText(int pot, bool compact) const;
    // A parameter's current value as text, `compact` as above.
    juce::String parameterText(int parameter, bool compact) const;

    // The pattern being edited (the one playing), and its track `track`
    // with the track's length 0..64, read without a lock. Any thread.
    int currentPatternIndex() const noexcept;
    const BankTrack& currentTrack(int track) const noexcept;
    int trackLength(int track) const noexcept;

    // "sec=S;page=P;seq=Q;focus=F", the position kept in the plug-in state.
    juce::String positionText() const;
    // Restores a position text: seq and focus clamped, the page remembered
    // for the section, then the section selected (which clamps the page).
    void restorePosition(const juce::String& text);

    // Controller messages
    bool isControllerMessage(const juce::MidiMessage& message) const noexcept;
    bool isControllerMessage(const uint8_t* data, int size) const noexcept;
    // Applies one controller message on the calling thread (the MIDI input
    // thread, the message thread or the frame thread; never the audio thread,
    // since what a message does may allocate or wait).
    void handleMessage(const juce::MidiMessage& message);
    // Audio thread: a controller message found in the host's MIDI, queued for
    // the frame thread, which applies them in order within a few milliseconds
    // and wakes the displays. Never waits, allocates or calls the system.
    // False when the queue is full and the message was dropped.
    bool queueFromAudio(const uint8_t* data, int size) noexcept;
    // Any thread: true while a message queued from the audio thread has not
    // yet been applied (taken off the queue and handled).
    bool hostMessagesPending() const noexcept
    {
        return inboxQueued.load(std::memory_order_acquire) != inboxApplied.load(std::memory_order_acquire);
    }
    void controllerMessage(const juce::MidiMessage& message) override;
    void controllerOwnershipChanged(bool isOwner) override;

    // Input operations. Each runs on the thread that calls it: the MIDI input
    // thread (through the link), the frame thread (the host's MIDI) or the
    // message thread (the editor). None waits for the message thread; what
    // belongs there (undo, vary, the menu's jobs, saving, loading, settings
    // writes) is posted.
    //
    // One position report 0..127 of pot `index` 0..29 (others ignored): the
    // pot's target on the current page set through the takeover rule, or the
    // page, pattern or set chosen directly.
    void pot(int index, int raw);
    // A turn by `delta` detents, clockwise positive; what it does depends on `mode`.
    void encoder(int delta);
    void encoderClick();
    // A press (`down`) or release of button `id` 2..24 (`kv::button`); others ignored.
    void button(int id, bool down);
    // Runs menu entry `item` (`kv::menu`); an item outside 0..15 goes Home.
    void menuAction(int item);
    // JUMP 0, SCALE 1, PICKUP 2 (clamped). Every pot starts afresh; the setting
    // "takeover" is written on the message thread with the mode held then.
    void setTakeover(int newMode);
    // Every mode change goes through here. Leaving Browse for another mode
    // drops the pending set choice: only a push in Browse loads it.
    void setMode(Mode next) noexcept;

    // The step track key `key` 0..7 edits while STEP is held: the current step
    // page's first step + key, or -1 (no such key, FX, not a step page, or past
    // the track's length). Any thread.
    int stepKeyStep(int key) const;
    // STEP held on a step page: track key `key` switches its step on or off.
    void stepKey(int key);

    // A place in the set library: row 0..7 a style, 8 the user sets, and an index in the row.
    struct BrowseSpot
    {
        int row = 0;
        int index = 0;
    };
    static constexpr int kBrowseRows = 9;
    // The encoder's walk through the library by `delta` detents, from the
    // number of sets in each row: past a row's end to the next row that has
    // sets (the user row wraps to style 0), and back. A detent that finds no
    // set anywhere stays where it is.
    static BrowseSpot browseWalk(const std::array<int, kBrowseRows>& counts, BrowseSpot from, int delta) noexcept;

    // Any thread. Replaces the overlay at once; it shows for kOverlayMs.
    void showOverlay(const juce::String& title, const juce::String& text, int kind = overlay::text,
                     int index = -1);
    // Any thread: the overlay record as one copy taken under `overlayLock`.
    Overlay overlayCopy() const;
    // The overlay showing at `time` (the surface's clock), or an absent one:
    // kind text, index -1, empty texts, untilMs 0.
    Overlay liveOverlay(double time) const;

    // Wakes the frame thread so the displays follow at once.
    void wake() noexcept { notify(); }

    // Runs `job` on the message thread while this surface lives: a job that
    // finds the surface gone, or that no message loop will run, is dropped.
    void post(std::function<void()> job);

    // The surface's clock in milliseconds: the framework's high-resolution
    // counter, or `manualTimeMs` when that is 0 or more. Every time the
    // model stamps or compares comes from here (only the frame thread's
    // polling of the audio thread's queue keeps to real time). Any thread.
    double now() const noexcept;
    std::atomic<double> manualTimeMs { -1.0 };

    // The wait before the next frame: short while the controller is in use
    // (input within 3 s, transport playing, an overlay up, a mode open).
    static int frameWaitMs(double now, double lastInput, bool playing, double overlayUntil, Mode shown) noexcept;
    int frameWaitMs() const noexcept;

    // Frame thread (or a test with the thread not started): one frame after
    // the wait. The delayed set load and the browse timeout, the meter
    // copies, all sixteen displays drawn and published, and the changed rows
    // sent while this instance owns the connected controller.
    void frameCycle();

    // Frame thread: draws display `display` (0..14 above the pots, 15 and any
    // other index the main display) afresh into `canvas` from the surface's
    // state and `meters`. Reads state only; tests draw into canvases of their own.
    void render(int display, OledCanvas& canvas, const Meters& meters) const;
    // The main display: the step keys while STEP is held, else a live overlay
    // in Home, else the screen of the mode. The canvas arrives cleared.
    void drawMenu(OledCanvas& canvas, const Meters& meters) const;
    // The value bar at the foot of a pot display: a frame with a 1-pixel fill
    // from the left or, `bipolar`, from the middle to `value` 0..1.
    static void drawBar(OledCanvas& canvas, int x, int y, int w, int h, float value, bool bipolar);
    // The picture of what `parameter` shapes (the kick's envelope, a filter's
    // response, the echo's repeats ...) in the rectangle, from the current
    // values of its group's parameters; nothing for a parameter without one.
    void drawPicture(OledCanvas& canvas, int parameter, int x, int y, int w, int h) const;

    // Frame thread: the tempo the displays show (TempoReadout).
    float tempoShown() const noexcept;

    SurfaceHost* processor;
    std::shared_ptr<ControllerLink> link;
    std::shared_ptr<std::atomic<bool>> alive;
    std::array<PotState, kNumPots> pots;
    std::atomic<int> section { 0 };
    std::atomic<int> page { 0 };
    std::atomic<int> seqPage { 0 };
    std::atomic<int> focusStep { 0 };
    std::atomic<int> takeover { 1 }; // JUMP 0, SCALE 1, PICKUP 2
    std::array<std::atomic<int>, kNumSections> pageMemory {};
    std::atomic<bool> muteMode { false };
    std::atomic<double> lastInputMs { 0.0 };
    std::atomic<double> mutePressMs { -1.0 };
    std::atomic<int> lastPot { -1 };
    std::atomic<double> lastPotMs { 0.0 };
    std::atomic<int> browseCategory { -1 };
    std::atomic<int> browseIndex { -1 };
    std::atomic<double> browseChangedMs { 0.0 };
    std::atomic<Mode> mode { Mode::Home };
    std::atomic<int> menuCursor { 0 };
    std::atomic<int> saveChoice { 0 };
    std::atomic<double> browseMs { 0.0 };
    mutable juce::CriticalSection overlayLock; // guards the four overlay fields below
    juce::String overlayTitle;
    juce::String overlayText;
    int overlayKind = 0; // 0 text, 1 channel strip, 2 mixer
    int overlayIndex = -1;
    std::atomic<double> overlayUntilMs { 0.0 };
    std::atomic<double> undoPressMs { -1.0 };
    std::atomic<double> varyPressMs { -1.0 };
    std::atomic<double> stepPressMs { -1.0 };
    std::atomic<bool> stepKeyUsed { false };
    std::atomic<bool> stepFromStepPage { false };
    std::atomic<int> heldStep { -1 };
    std::array<std::unique_ptr<OledCanvas>, kNumDisplays> canvases;
    juce::SpinLock mirrorLock;
    uint8_t mirror[kNumDisplays][kFrameBytes] = {};

    // Row sender state written by other threads.
    std::atomic<bool> owner { false };    // this instance owns the controller
    std::atomic<bool> resendAll { true }; // every row is to be sent again

    // Frame thread only.
    RowSender sender;
    Meters meters;

    // Controller messages from the host's MIDI on their way to the frame thread.
    struct QueuedMessage
    {
        int size = 0;
        uint8_t bytes[protocol::kLongestInput] = {};
    };
    static constexpr int kInboxSlots = 512;
    // How often the frame thread looks for queued messages while it waits (the
    // audio thread may not wake it: that takes a lock): often while the
    // controller is being played through the host, less when it has been
    // quiet for a while, so an instance without a controller stays asleep.
    static constexpr int kInboxPollMs = 4;
    static constexpr int kInboxIdlePollMs = 30;
    static constexpr double kInboxActiveMs = 3000.0;

private:
    void run() override;
    // Frame thread: applies every queued message, oldest first; true when any was.
    bool drainInbox();
    // Frame thread: waits up to `ms` for a wake-up, applying queued messages
    // as they arrive. False once the thread should exit.
    bool waitForInput(int ms);

    SpscRing<QueuedMessage, kInboxSlots> inbox;
    std::atomic<uint64_t> inboxQueued { 0 };  // audio thread: messages it queued
    std::atomic<uint64_t> inboxApplied { 0 }; // frame thread: of those, handled
    double inboxLastMs = -1e9; // frame thread: when a queued message was last applied

    // Input helpers (SurfacePots.cpp, SurfaceEncoder.cpp, SurfaceButtons.cpp).
    void takeOver(int index, int raw, const Target& target);
    void saveTakeover();
    void browse(int delta);
    void trackKey(int key);
    void stepHoldKey(int key);
    // The step page that holds the focus step (clamped to the track).
    int focusStepPage() const noexcept;
    void toggleSwitch();
    void toggleSolo();
    void play();
    void toggleRecord();
    void releaseVary();
    void releaseUndo();
    // The track the menu's track entries and RECORD name: the section's, or
    // in FX the one live MIDI plays.
    int shownTrack() const noexcept;

    void publishFrames() noexcept;
    void loadRestingChoice(double time);
    void endIdleBrowse(double time) noexcept;

    int sectionPageCount(int sectionIndex) const noexcept;
    // The frame thread's reader of the engine's tempo and block count.
    mutable TempoReadout tempoReadout;
};
} // namespace kv
