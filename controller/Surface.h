#pragma once

#include "controller/ControllerLink.h"
#include "controller/ControllerProtocol.h"
#include "controller/OledCanvas.h"
#include "controller/SurfaceHost.h"
#include "model/Pages.h"
#include "model/SpscRing.h"
#include "model/Vocabulary.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace kv
{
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

    // Message thread. Reads the setting "takeover", registers with the
    // process-wide link as "Korvane" and starts the frame thread.
    explicit Surface(SurfaceHost& host);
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
    // The name of a step note ("C4" for MIDI note 60), from the track's base
    // note, the groove root and the track's octave.
    juce::String noteName(int track, int offset) const;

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
    void controllerMessage(const juce::MidiMessage& message) override;
    void controllerOwnershipChanged(bool isOwner) override;

    // Input operations (any input thread)
    void pot(int index, int raw);
    void encoder(int delta);
    void encoderClick();
    void button(int id, bool down);

    // Wakes the frame thread so the displays follow at once.
    void wake() noexcept { notify(); }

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
    juce::CriticalSection overlayLock; // guards the four overlay fields below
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
    double inboxLastMs = -1e9; // frame thread: when a queued message was last applied

    int sectionPageCount(int sectionIndex) const noexcept;
    int trackLength(int track) const noexcept;
};
} // namespace kv
