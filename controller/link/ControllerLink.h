#pragma once

#include "controller/link/ControllerPorts.h"
#include "controller/link/RowSink.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kv
{
// The program's connection to the Tamberk Controller, one per process and
// shared by every processor instance in it. It opens the controller's MIDI
// ports, hands incoming controller messages to the one registered client that
// owns the controller, sends SysEx to the device and, together with the links
// of other running processes, decides through an owner file on disk which
// client owns the controller.
//
// The owner file holds the owner's client id, a heartbeat (wall-clock
// milliseconds) and a label, one per line. An owner is current while its
// heartbeat is less than 3000 ms old; the owning process refreshes it about
// every 1.2 s from the 300 ms timer; a claim rewrites it at once.
class ControllerLink : public RowSink, private juce::MidiInputCallback, private juce::Timer
{
public:
    // What the link delivers to; implemented by the controller surface.
    class Client
    {
    public:
        virtual ~Client() = default;
        // A message from the controller's input port (MIDI input thread, under `clientsLock`).
        virtual void controllerMessage(const juce::MidiMessage& message) = 0;
        // This client gained or lost the controller (the thread that joins,
        // leaves or claims, or the message thread's timer; under
        // `clientsLock`, so never once leave() has returned for it).
        virtual void controllerOwnershipChanged(bool owner) = 0;
    };

    struct Entry
    {
        Client* client = nullptr;
        juce::String id;
        juce::String label;
    };

    // Wall-clock milliseconds, the clock of the owner file's heartbeat.
    using WallClock = std::function<double()>;

    static constexpr double kOwnerStaleMs = 3000.0;
    static constexpr double kHeartbeatMs = 1000.0;
    static constexpr int kTimerMs = 300;
    static constexpr int kTicksPerScan = 5; // a port scan every 1.5 s
    static constexpr juce::int64 kMaxOwnerFileBytes = 4096;

    // The process-wide link, created on first use (message thread). It lives
    // while any returned pointer does.
    static std::shared_ptr<ControllerLink> acquire();

    // Message thread. Starts the 300 ms timer, then scans the ports once. The
    // program uses `acquire`; tests build links of their own on stand-in ports
    // and clocks.
    explicit ControllerLink(std::unique_ptr<ControllerPorts> ports = makeSystemPorts(), WallClock clock = {});
    // Any thread: on another than the message thread it waits (2 s at most)
    // for a timer callback under way there to return.
    ~ControllerLink() override;

    ControllerLink(const ControllerLink&) = delete;
    ControllerLink& operator=(const ControllerLink&) = delete;

    // Registers a client (message thread): it becomes the preferred client when
    // there is none, then ownership is arbitrated without a claim.
    void join(Client& client, const juce::String& id, const juce::String& label);

    // Removes a client (message thread, or a host's thread that destroys the
    // plug-in while the timer runs). When it owned the controller, the
    // remaining preferred client takes it at once, or, with none left, the
    // owner file is deleted if it still names this process. The leaving client
    // is not notified, then or later.
    void leave(Client& client);

    // Makes `client` the preferred client and takes the controller for it (message thread).
    void claim(Client& client);

    // Decides the owner from the owner file; with `claim` the preferred client
    // takes the controller whoever holds it (message thread).
    void arbitrate(bool claim);

    // Both controller ports are open. Any thread, no lock.
    bool isConnected() const noexcept { return inputOpen.load() && outputOpen.load(); }

    // Sends F0, the body, F7 when the output is open. Any thread; takes `midiLock`.
    void send(const uint8_t* body, int length) override;

    // Sends one display row: 128 bytes of the display's page layout.
    void sendRow(int display, int row, const uint8_t* data) override;

    // A new client id: the lower-case hexadecimal digits of a random 64-bit
    // number followed by those of the high-resolution tick counter.
    static juce::String makeClientId();

    // "owner.txt" in "Tamberk Controller" in "Vessmark Studio" in "Application
    // Support" in the user's application-data folder.
    static juce::File ownerFile();

    // Writes the owner file with the current time as heartbeat, through a
    // temporary sibling moved over it (message thread).
    void writeOwner(const juce::String& id, const juce::String& label);

    // Opens the first input and output whose names contain "Tamberk" (any
    // case), closes ports that vanished or changed (message thread).
    void rescan();

    juce::CriticalSection clientsLock; // guards the five fields below
    std::vector<Entry> entries;
    Client* preferred = nullptr;
    Client* active = nullptr;
    juce::String foreignOwnerLabel; // the owner's label when another process owns the controller
    int64_t membership = 0;         // grows with every join and leave

    double lastOwnerWriteMs = 0.0; // message thread only
    int ticks = 0;                 // message thread only

    juce::CriticalSection midiLock; // guards the ports and the identifiers
    juce::String inputId, outputId;
    std::atomic<bool> inputOpen { false };
    std::atomic<bool> outputOpen { false };
    std::atomic<int64_t> generation { 0 }; // grows after every scan that opened or closed a port

private:
    struct OwnerRecord
    {
        juce::String id;
        double heartbeat = 0.0;
        juce::String label;
    };

    OwnerRecord readOwner() const;
    double wallNow() const;
    bool joined(const Client* client) const; // under clientsLock
    bool clientsChangedSince(int64_t seenMembership) const;
    void makeActive(Client* client);

    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;
    void timerCallback() override;

    std::unique_ptr<ControllerPorts> ports;
    WallClock clock;
};
} // namespace kv
