// The places where threads meet, each run with the threads really running at
// once: an audio thread playing through processBlock as a host drives it,
// the message thread editing, undoing and switching quality, the controller's
// input thread delivering through the link, the surface's frame thread. The
// checks are on what must hold after the dust settles; the thread sanitizer
// build runs the same tests and fails on any data race among them.

#include "../controller/FakePorts.h"
#include "../processor/ProcessorFixture.h"
#include "dsp/blocks/Rng.h"
#include "model/Params.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

namespace kv
{
namespace
{
using test::ProcessorTest;

constexpr int kBlock = 256;

// A host's audio thread: every ~millisecond one block through processBlock
// under the processor's callback lock, silence while processing is suspended,
// as the framework's players do. Each block carries live notes and, when
// asked, the controller's messages.
class AudioThread
{
public:
    explicit AudioThread(KorvaneProcessor& p, bool controllerMessages = false)
        : processor(p), withController(controllerMessages), thread([this] { run(); })
    {
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    int blocks() const noexcept { return done.load(); }
    bool allFinite() const noexcept { return finite.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer(2, kBlock);
        juce::MidiBuffer midi;
        for (int b = 0; running; ++b)
        {
            midi.clear();
            midi.addEvent(juce::MidiMessage::noteOn(1, 48 + b % 24, static_cast<juce::uint8>(100)), 3);
            midi.addEvent(juce::MidiMessage::noteOff(1, 48 + (b + 12) % 24), 200);
            midi.addEvent(juce::MidiMessage::noteOn(10, 36 + b % 8, static_cast<juce::uint8>(90)), 100);
            if (withController)
            {
                midi.addEvent(juce::MidiMessage::controllerEvent(15, 70 + b % 30, b & 0x7F), 10);
                midi.addEvent(juce::MidiMessage::controllerEvent(15, 2 + b % 23, (b & 1) * 127), 20);
            }
            {
                const juce::ScopedLock sl(processor.getCallbackLock());
                if (processor.isSuspended())
                    buffer.clear();
                else
                    processor.processBlock(buffer, midi);
            }
            for (int ch = 0; ch < 2; ++ch)
                if (! std::isfinite(buffer.getMagnitude(ch, 0, kBlock)))
                    finite = false;
            ++done;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }

    KorvaneProcessor& processor;
    const bool withController;
    std::atomic<bool> running { true };
    std::atomic<int> done { 0 };
    std::atomic<bool> finite { true };
    std::thread thread;
};

class Concurrency : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        prepare(48000.0, kBlock);
        processor->engine.shared.playRequest = true;
    }

    // Runs the message loop for `ms` while the other threads carry on.
    static void pumpFor(int ms) { test::pump(ms); }
};

TEST_F(Concurrency, PatternEditsFromTwoThreadsWhileTheAudioThreadPlays)
{
    AudioThread audio(*processor);
    std::atomic<bool> stop { false };
    // The controller's input thread edits the pattern too; its undo records go
    // to the message thread.
    std::thread controller([&]
                           {
                               dsp::Rng rng(5);
                               while (! stop)
                               {
                                   const int track = static_cast<int>(rng.next() % kNumTracks);
                                   processor->changeTrack(1, track, [&](TrackData& t) { t.steps[rng.next() % 64] ^= 1; });
                                   processor->bank.setName(1, "EDIT " + juce::String(static_cast<int>(rng.next() % 100)));
                                   std::this_thread::sleep_for(std::chrono::microseconds(300));
                               }
                           });

    dsp::Rng rng(9);
    for (int i = 0; i < 300; ++i)
    {
        Step step;
        step.on = true;
        step.velocity = 1 + i % 127;
        processor->setStep(i % kNumTracks, i % 64, step);
        processor->changeTrack(0, i % kNumTracks, [&](TrackData& t)
                               {
                                   t.length = 1 + static_cast<int>(rng.next() % 64);
                                   t.rate = static_cast<int>(rng.next() % kNumRates);
                               });
        processor->engine.shared.queuedPattern = i % 3;
        // What the editor and the displays read while it all runs.
        (void) processor->engine.scopeSample(processor->engine.scopeWriteIndex() - 1);
        (void) processor->engine.shared.positionBeats.load();
        (void) processor->bank.copyPattern(1);
        if (i % 20 == 0)
            pumpFor(1);
    }
    // On a loaded machine the edits can outrun the audio thread: let it play
    // a few blocks among them before they stop.
    EXPECT_TRUE(test::waitUntil([&] { return audio.blocks() > 10; }));
    stop = true;
    controller.join();
    // A last edit whose result is known, made while the audio still plays.
    processor->changeTrack(2, 3, [](TrackData& t) { t.length = 7; t.rate = 4; });
    audio.stop();
    pumpFor(50);

    EXPECT_GT(audio.blocks(), 10);
    EXPECT_TRUE(audio.allFinite());
    EXPECT_EQ(processor->bank.copyTrack(2, 3).length, 7);
    EXPECT_EQ(processor->bank.copyTrack(2, 3).rate, 4);
    EXPECT_TRUE(processor->undoManager.canUndo());
}

// Two threads editing one track at the same moment, each its own steps: the
// edits wait a little between reading and storing the track, so one store
// would overwrite the other's step if the two were not taken in turn.
TEST_F(Concurrency, SimultaneousEditsOfOneTrackAreAllKept)
{
    auto turnOn = [this](int from)
    {
        for (int i = from; i < from + kMaxSteps / 2; ++i)
            processor->changeTrack(4, 2, [i](TrackData& t)
                                   {
                                       std::this_thread::sleep_for(std::chrono::microseconds(50));
                                       Step step = Step::fromWord(t.steps[static_cast<size_t>(i)]);
                                       step.on = true;
                                       t.steps[static_cast<size_t>(i)] = step.pack();
                                   });
    };
    AudioThread audio(*processor);
    std::thread controller([&] { turnOn(kMaxSteps / 2); });
    turnOn(0);
    controller.join();
    audio.stop();

    const TrackData track = processor->bank.copyTrack(4, 2);
    for (int i = 0; i < kMaxSteps; ++i)
        EXPECT_TRUE(Step::fromWord(track.steps[static_cast<size_t>(i)]).on) << i;
}

TEST_F(Concurrency, NotesRecordedOnTheAudioThreadBecomeEditsOnTheMessageThread)
{
    processor->engine.shared.selectedTrack = kTrackBass;
    processor->engine.shared.record = true;
    AudioThread audio(*processor);
    while (audio.blocks() < 200)
    {
        processor->timerCallback(); // drains the recordings as its timer does
        pumpFor(2);
    }
    processor->engine.shared.record = false;
    audio.stop();
    processor->timerCallback();

    const int pattern = processor->engine.shared.playingPattern.load();
    const TrackData bass = processor->bank.copyTrack(pattern, kTrackBass);
    int on = 0;
    for (const uint64_t word : bass.steps)
        on += Step::fromWord(word).on ? 1 : 0;
    EXPECT_GT(on, 0) << "the recorded notes reached the pattern";
    EXPECT_TRUE(audio.allFinite());
}

TEST_F(Concurrency, UndoAndRedoWhilePlaying)
{
    // The history holds only this test's edits: undoing past the set the
    // processor opened with brings back values the parameter tree writes
    // again on its timer, which ends the redo steps there.
    pumpFor(300);
    processor->undoManager.clearUndoHistory();
    for (int i = 0; i < 20; ++i)
    {
        processor->undoManager.beginNewTransaction();
        processor->changeTrack(0, i % kNumTracks, [i](TrackData& t) { t.length = 1 + i; });
        processor->setValue(param::track(i % kNumTracks, param::level), 0.1f * static_cast<float>(i % 10), true);
    }
    // The parameter tree takes the values into the history on its own timer;
    // a late arrival would clear the redo steps.
    pumpFor(300);
    const PatternData edited = processor->bank.copyPattern(0);

    AudioThread audio(*processor);
    for (int round = 0; round < 10; ++round)
    {
        while (processor->undoManager.canUndo())
            processor->undoManager.undo();
        pumpFor(1);
        while (processor->undoManager.canRedo())
            processor->undoManager.redo();
        pumpFor(1);
    }
    audio.stop();
    pumpFor(20);

    EXPECT_TRUE(processor->bank.copyPattern(0) == edited);
    EXPECT_TRUE(audio.allFinite());
}

TEST_F(Concurrency, QualitySwitchWhileTheAudioRuns)
{
    AudioThread audio(*processor);
    for (int i = 0; i < 30; ++i)
    {
        processor->setHighQuality(i % 2 == 1);
        // Let a few blocks through between switches.
        const int seen = audio.blocks();
        while (audio.blocks() < seen + 2)
            std::this_thread::yield();
    }
    audio.stop();
    EXPECT_EQ(processor->engine.isHighQuality(), processor->highQuality.load());
    EXPECT_TRUE(audio.allFinite());
}

// A host calls restores and program changes on a thread of its own (a VST3
// host on Linux does, while the plug-in's own message thread runs its timers
// and posted jobs). Here that thread restores states, changes programs and
// saves thousands of times while the message thread pumps the processor's and
// the parameter tree's timers, undoes, and takes the undo records the
// controller's input thread posts, and the audio thread plays.
TEST_F(Concurrency, HostRestoresAndProgramChangesOnItsOwnThread)
{
    constexpr int kHostCalls = 2000;
    auto save = [this] {
        juce::MemoryBlock block;
        processor->getStateInformation(block);
        return block;
    };
    auto restore = [this](const juce::MemoryBlock& block) {
        processor->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    };
    std::vector<juce::MemoryBlock> states;
    for (int k = 0; k < 4; ++k)
    {
        processor->loadSet(k, 3 * k);
        processor->setValue(param::kickTune, 30.0f + 10.0f * static_cast<float>(k), false);
        states.push_back(save());
    }

    AudioThread audio(*processor);
    std::atomic<bool> stop { false };
    std::thread controller([&]
                           {
                               dsp::Rng rng(3);
                               while (! stop)
                               {
                                   processor->changeTrack(static_cast<int>(rng.next() % kNumPatterns), 2,
                                                          [&](TrackData& t) { t.steps[rng.next() % 64] ^= 1; });
                                   processor->setValue(static_cast<int>(rng.next() % kNumParams),
                                                       static_cast<float>(rng.next() % 1000) * 0.001f, true);
                                   std::this_thread::sleep_for(std::chrono::microseconds(200));
                               }
                           });
    // Runs `call` on a thread of the host's, the message loop running meanwhile.
    auto onHostThread = [](const std::function<void()>& call)
    {
        std::atomic<bool> done { false };
        std::thread host([&] { call(); done = true; });
        while (! done)
            pumpFor(1);
        host.join();
    };

    std::atomic<bool> hostDone { false };
    std::thread host([&]
                     {
                         for (int i = 0; i < kHostCalls; ++i)
                         {
                             if (i % 3 == 0)
                                 restore(states[static_cast<size_t>(i / 3) % states.size()]);
                             else if (i % 3 == 1)
                                 processor->setCurrentProgram((i * 7) % 128);
                             else
                                 (void) save();
                         }
                         hostDone = true;
                     });
    for (int tick = 0; ! hostDone; ++tick)
    {
        pumpFor(1);
        if (tick % 40 == 0)
            processor->undoManager.undo();
    }
    host.join();
    stop = true;
    controller.join();

    // With the other threads quiet, one more restore from the host's thread
    // takes effect completely.
    onHostThread([&] { restore(states[2]); });
    audio.stop();
    pumpFor(50);

    EXPECT_TRUE(save() == states[2]);
    EXPECT_FALSE(processor->undoManager.canUndo());
    EXPECT_GT(audio.blocks(), 10);
    EXPECT_TRUE(audio.allFinite());
}

// A controller plugged into a link on stand-in ports: its input thread
// delivers pot moves, buttons, encoder turns and pushes and SysEx to the
// surface (menu entries and their posted jobs included) while the message
// thread arbitrates and moves the surface around, the frame thread runs, and
// the audio thread queues copies of the controller's messages from the host.
TEST_F(Concurrency, ControllerDeliveryThroughTheLink)
{
    auto ports = std::make_shared<test::PortState>();
    ports->plugIn();
    ControllerLink link(std::make_unique<test::FakePorts>(ports), [] { return juce::Time::currentTimeMillis() * 1.0; });
    Surface& surface = *processor->surface;
    link.join(surface, ControllerLink::makeClientId(), "Korvane");
    link.claim(surface);
    link.rescan();
    ASSERT_NE(ports->callback, nullptr);

    AudioThread audio(*processor, true);
    std::atomic<bool> stop { false };
    // The input thread keeps at most two markers in the message queue ahead
    // of the message thread: each round's menu pushes post jobs there, and a
    // message thread slowed down by a sanitizer would otherwise fall ever
    // further behind and never finish its first pump.
    std::atomic<int> posted { 0 };
    auto delivered = std::make_shared<std::atomic<int>>(0);
    constexpr int kRoundsPerMarker = 16;
    constexpr int kMarkersAhead = 2;
    std::thread input([&]
                      {
                          const juce::uint8 redraw[] = { 0xF0, 0x7D, 0x54, 0x54, 0x10, 0xF7 };
                          for (int i = 0; ! stop; ++i)
                          {
                              if (i % kRoundsPerMarker == 0)
                              {
                                  while (! stop && posted.load() - delivered->load() >= kMarkersAhead)
                                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                  ++posted;
                                  juce::MessageManager::callAsync([delivered] { ++*delivered; });
                              }
                              ports->receive(juce::MidiMessage::controllerEvent(15, 70 + i % 30, i & 0x7F));
                              ports->receive(juce::MidiMessage::controllerEvent(15, 2 + i % 23, (i & 1) * 127));
                              ports->receive(juce::MidiMessage::controllerEvent(15, 25, 63 + i % 3));
                              // Pushes browse, load, save and run menu entries, whose jobs
                              // the message thread below runs; now and then, so the jobs
                              // (a set load each, some of them) keep pace.
                              if (i % 64 == 0)
                                  ports->receive(juce::MidiMessage::controllerEvent(15, 26, 127));
                              if (i % 64 == 1)
                                  ports->receive(juce::MidiMessage::controllerEvent(15, 26, 0));
                              if (i % 16 == 0)
                                  ports->receive(juce::MidiMessage(redraw, static_cast<int>(sizeof redraw)));
                              std::this_thread::sleep_for(std::chrono::microseconds(200));
                          }
                      });

    for (int i = 0; i < 200; ++i)
    {
        link.arbitrate(i % 10 == 0);
        surface.selectSection(i % kNumSections);
        surface.selectPage(i % 3);
        surface.cycleSeqPage();
        (void) surface.positionText();
        pumpFor(1);
    }
    stop = true;
    input.join();
    audio.stop();
    // The frame thread applies what the audio thread queued (waited for, not
    // timed: under load it runs late), then known last positions arrive
    // through the link.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (surface.hostMessagesPending() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(Surface::kInboxPollMs));
    ASSERT_FALSE(surface.hostMessagesPending());
    for (int k = 0; k < 30; ++k)
        ports->receive(juce::MidiMessage::controllerEvent(15, 70 + k, k + 1));
    link.leave(surface);

    for (int k = 0; k < 30; ++k)
        EXPECT_EQ(surface.pots[static_cast<size_t>(k)].raw.load(), k + 1) << k;
    EXPECT_TRUE(audio.allFinite());
}
} // namespace
} // namespace kv
