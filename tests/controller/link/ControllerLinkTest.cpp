#include "controller/FakePorts.h"
#include "controller/link/ControllerLink.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <memory>
#include <utility>
#include <vector>

namespace kv
{
namespace
{
constexpr double kStart = 1.7e12; // some wall-clock time

// A registered client that remembers what the link told it.
struct RecordingClient final : ControllerLink::Client
{
    std::vector<bool> changes;
    int messages = 0;

    void controllerMessage(const juce::MidiMessage&) override { ++messages; }
    void controllerOwnershipChanged(bool owner) override { changes.push_back(owner); }
};

// One link on stand-in ports and a clock the test moves; several of them in
// one test stand for several running processes sharing the owner file.
struct Process
{
    using Client = ControllerLink::Client;

    explicit Process(double& clock)
        : ports(std::make_shared<test::PortState>()),
          link(std::make_unique<test::FakePorts>(ports), [&clock] { return clock; })
    {
    }

    Client* activeClient()
    {
        const juce::ScopedLock sl(link.clientsLock);
        return link.active;
    }

    juce::String foreignLabel()
    {
        const juce::ScopedLock sl(link.clientsLock);
        return link.foreignOwnerLabel;
    }

    std::shared_ptr<test::PortState> ports;
    ControllerLink link;
};

class ControllerLinkTest : public ::testing::Test
{
protected:
    juce::StringArray ownerLines() const
    {
        return juce::StringArray::fromLines(ControllerLink::ownerFile().loadFileAsString().trimEnd());
    }

    void writeOwnerFile(const juce::String& text) const
    {
        const juce::File file = ControllerLink::ownerFile();
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE(file.replaceWithText(text, false, false, nullptr));
    }

    test::TempHome home;
    double now = kStart;
};

TEST_F(ControllerLinkTest, OwnerFileHasThreeCrLfLinesAndNoLeftovers)
{
    Process p(now);
    p.link.writeOwner("abc123", "Korvane");
    const juce::File file = ControllerLink::ownerFile();
    EXPECT_EQ(file.getFullPathName(), home.folder().getFullPathName()
                                          + "/.config/Application Support/Vessmark Studio/Tamberk Controller/owner.txt");
    EXPECT_EQ(file.loadFileAsString(), "abc123\r\n1700000000000\r\nKorvane\r\n");
    // No temporary sibling, hidden or not, stays behind.
    EXPECT_EQ(file.getParentDirectory().findChildFiles(juce::File::findFilesAndDirectories, false, "*").size(), 1);
    EXPECT_EQ(p.link.lastOwnerWriteMs, kStart);
}

TEST_F(ControllerLinkTest, ClientIdsAreLowerCaseHex)
{
    const juce::String a = ControllerLink::makeClientId();
    const juce::String b = ControllerLink::makeClientId();
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.containsOnly("0123456789abcdef")) << a;
    EXPECT_GE(a.length(), 2);
}

TEST_F(ControllerLinkTest, TwoProcessesHandTheControllerOverByClaim)
{
    Process a(now), b(now);
    RecordingClient ca, cb;

    a.link.join(ca, "aaaa", "Korvane A");
    EXPECT_EQ(a.activeClient(), &ca);
    EXPECT_EQ(ca.changes, std::vector<bool> { true });
    EXPECT_EQ(ownerLines()[0], "aaaa");

    now += 500;
    b.link.join(cb, "bbbb", "Korvane B");
    EXPECT_EQ(b.activeClient(), nullptr);
    EXPECT_EQ(b.foreignLabel(), "Korvane A");
    EXPECT_TRUE(cb.changes.empty());

    // A click in B takes the controller at once; A lets go at its next tick.
    now += 100;
    b.link.claim(cb);
    EXPECT_EQ(b.activeClient(), &cb);
    EXPECT_EQ(b.foreignLabel(), "");
    EXPECT_EQ(ownerLines()[0], "bbbb");
    EXPECT_EQ(ownerLines()[2], "Korvane B");

    a.link.arbitrate(false);
    EXPECT_EQ(a.activeClient(), nullptr);
    EXPECT_EQ(a.foreignLabel(), "Korvane B");
    EXPECT_EQ(ca.changes, (std::vector<bool> { true, false }));

    // Further ticks change nothing on either side.
    a.link.arbitrate(false);
    b.link.arbitrate(false);
    EXPECT_EQ(ca.changes.size(), 2u);
    EXPECT_EQ(cb.changes, std::vector<bool> { true });
}

TEST_F(ControllerLinkTest, OwnerIsCurrentForLessThan3000Ms)
{
    struct Case
    {
        double age;
        bool current;
    };
    // A heartbeat from the future counts only within the same window.
    const Case cases[] = { { 0, true }, { 2999, true }, { 3000, false }, { 60000, false },
                           { -2999, true }, { -3000, false }, { -1e9, false } };
    for (const Case& c : cases)
    {
        writeOwnerFile("other\r\n" + juce::String((juce::int64) (now - c.age)) + "\r\nElsewhere\r\n");
        Process p(now);
        RecordingClient client;
        p.link.join(client, "mine", "Korvane");
        EXPECT_EQ(p.activeClient() == nullptr, c.current) << c.age;
        EXPECT_EQ(p.foreignLabel(), c.current ? "Elsewhere" : "") << c.age;
        EXPECT_EQ(ownerLines()[0], c.current ? "other" : "mine") << c.age;
    }
}

TEST_F(ControllerLinkTest, UnreadableOwnerFilesNameNoOwner)
{
    const juce::String fresh = juce::String((juce::int64) now);
    const juce::String huge = "other\r\n" + fresh + "\r\n" + juce::String::repeatedString("x", 5000) + "\r\n";
    const juce::String texts[] = { "", "other", "other\r\n", "other\r\nsoon\r\nElsewhere", "other\r\ninf\r\n",
                                   "\r\n" + fresh + "\r\nNobody", huge };
    for (const juce::String& text : texts)
    {
        writeOwnerFile(text);
        Process p(now);
        RecordingClient client;
        p.link.join(client, "mine", "Korvane");
        EXPECT_EQ(p.activeClient(), &client) << text.substring(0, 40);
    }

    // A folder in the owner file's place: still no owner, and nothing breaks.
    ControllerLink::ownerFile().deleteFile();
    ASSERT_TRUE(ControllerLink::ownerFile().createDirectory());
    Process p(now);
    RecordingClient client;
    p.link.join(client, "mine", "Korvane");
    EXPECT_EQ(p.activeClient(), &client);
}

TEST_F(ControllerLinkTest, ReadsAnyLineEndingAndAMissingLabel)
{
    const juce::String fresh = juce::String((juce::int64) now);
    const juce::String texts[] = { "  other \n " + fresh + " \n Elsewhere \n", "other\r" + fresh + "\rElsewhere",
                                   "other\r\n" + fresh + "\r\nElsewhere\r\n" };
    for (const juce::String& text : texts)
    {
        writeOwnerFile(text);
        Process p(now);
        RecordingClient client;
        p.link.join(client, "mine", "Korvane");
        EXPECT_EQ(p.activeClient(), nullptr);
        EXPECT_EQ(p.foreignLabel(), "Elsewhere");
    }

    writeOwnerFile("other\r\n" + fresh + "\r\n");
    Process p(now);
    RecordingClient client;
    p.link.join(client, "mine", "Korvane");
    EXPECT_EQ(p.activeClient(), nullptr); // current owner, no label
    EXPECT_EQ(p.foreignLabel(), "");
}

TEST_F(ControllerLinkTest, OwnerRefreshesItsHeartbeatAfterASecond)
{
    Process p(now);
    RecordingClient client;
    p.link.join(client, "mine", "Korvane");
    const juce::String firstBeat = ownerLines()[1];

    now += 999;
    p.link.arbitrate(false);
    EXPECT_EQ(ownerLines()[1], firstBeat);

    now += 1;
    p.link.arbitrate(false);
    EXPECT_EQ(ownerLines()[1], juce::String((juce::int64) now));
    EXPECT_EQ(ownerLines()[0], "mine");

    // A stopped owner loses the controller 3000 ms after its last heartbeat.
    Process other(now);
    RecordingClient waiting;
    other.link.join(waiting, "other", "Korvane");
    now += 2999;
    other.link.arbitrate(false);
    EXPECT_EQ(other.activeClient(), nullptr);
    now += 1;
    other.link.arbitrate(false);
    EXPECT_EQ(other.activeClient(), &waiting);
    EXPECT_EQ(ownerLines()[0], "other");
}

TEST_F(ControllerLinkTest, ClientsOfOneProcess)
{
    Process p(now);
    RecordingClient first, second;
    p.link.join(first, "first", "Korvane");
    p.link.join(second, "second", "Korvane");
    EXPECT_EQ(p.activeClient(), &first);
    EXPECT_TRUE(second.changes.empty());

    p.link.claim(second);
    EXPECT_EQ(p.activeClient(), &second);
    EXPECT_EQ(first.changes, (std::vector<bool> { true, false }));
    EXPECT_EQ(second.changes, std::vector<bool> { true });
    EXPECT_EQ(ownerLines()[0], "second");

    // The preferred client wins over another of the same process that holds the file.
    {
        const juce::ScopedLock sl(p.link.clientsLock);
        p.link.preferred = &first;
    }
    p.link.arbitrate(false);
    EXPECT_EQ(p.activeClient(), &first);
    EXPECT_EQ(ownerLines()[0], "first");
    p.link.claim(second);

    // The owner leaves: the remaining client takes over at once and rewrites the file.
    now += 10;
    p.link.leave(second);
    EXPECT_EQ(p.activeClient(), &first);
    EXPECT_EQ(ownerLines()[0], "first");
    EXPECT_EQ(ownerLines()[1], juce::String((juce::int64) now));
    EXPECT_EQ(second.changes.back(), true); // the leaving client is not told

    p.link.leave(first);
    EXPECT_EQ(p.activeClient(), nullptr);
    EXPECT_FALSE(ControllerLink::ownerFile().exists());
}

// A host may destroy a plug-in on its own thread while the link's timer
// decides the owner on the message thread. A client that leaves in the middle
// of that (here: while the link reads the clock, after the owner file) is told
// nothing more once leave() has returned, and the other client keeps the
// controller its leaving gave it; also when the owner file named another
// process as the decision began, as the leaving client's claim is newer.
TEST_F(ControllerLinkTest, AClientThatLeftWhileTheOwnerWasDecidedIsToldNothingMore)
{
    for (const bool anotherProcessOwned : { false, true })
    {
        SCOPED_TRACE(anotherProcessOwned ? "another process owned the controller" : "this process owned it");
        ControllerLink::ownerFile().deleteFile();
        std::function<void()> whileDeciding;
        ControllerLink link(std::make_unique<test::FakePorts>(std::make_shared<test::PortState>()), [&] {
            if (auto step = std::exchange(whileDeciding, {}))
                step();
            return now;
        });
        RecordingClient leaving, staying;
        link.join(leaving, "leaving", "Korvane");
        link.join(staying, "staying", "Korvane");
        ASSERT_EQ(leaving.changes, std::vector<bool> { true });

        bool left = false;
        whileDeciding = [&] {
            link.leave(leaving);
            left = true;
        };
        now += 10;
        if (anotherProcessOwned)
            writeOwnerFile("other\r\n" + juce::String((juce::int64) now) + "\r\nOther\r\n");
        link.arbitrate(false);
        ASSERT_TRUE(left);
        EXPECT_EQ(leaving.changes, std::vector<bool> { true }) << "told after it left";
        EXPECT_EQ(staying.changes, std::vector<bool> { true });
        EXPECT_EQ(ownerLines()[0], "staying");
        const juce::ScopedLock sl(link.clientsLock);
        EXPECT_EQ(link.active, &staying);
    }
}

TEST_F(ControllerLinkTest, LeavingWithoutOwningLeavesTheFileAlone)
{
    Process p(now);
    RecordingClient owner, other;
    p.link.join(owner, "owner", "Korvane");
    p.link.join(other, "other", "Korvane");
    const juce::String before = ControllerLink::ownerFile().loadFileAsString();
    now += 5000;
    p.link.leave(other);
    EXPECT_EQ(ControllerLink::ownerFile().loadFileAsString(), before);
    EXPECT_EQ(p.activeClient(), &owner);
    {
        const juce::ScopedLock sl(p.link.clientsLock);
        EXPECT_EQ(p.link.entries.size(), 1u);
        EXPECT_EQ(p.link.preferred, &owner);
    }
}

TEST_F(ControllerLinkTest, LastOwnerLeavingKeepsAnotherProcessesFreshClaim)
{
    Process a(now), b(now);
    RecordingClient ca, cb;
    a.link.join(ca, "aaaa", "A");
    b.link.join(cb, "bbbb", "B");
    b.link.claim(cb);
    // A leaves before its next tick, still believing it owns the controller.
    a.link.leave(ca);
    ASSERT_TRUE(ControllerLink::ownerFile().existsAsFile());
    EXPECT_EQ(ownerLines()[0], "bbbb");
}

TEST_F(ControllerLinkTest, MessagesReachOnlyTheOwningClient)
{
    Process a(now), b(now);
    a.ports->plugIn();
    a.link.rescan();
    RecordingClient first, second, elsewhere;
    a.link.join(first, "first", "Korvane");
    a.link.join(second, "second", "Korvane");

    const auto pot = juce::MidiMessage::controllerEvent(15, 70, 10);
    a.ports->receive(pot);
    EXPECT_EQ(first.messages, 1);
    EXPECT_EQ(second.messages, 0);

    b.link.join(elsewhere, "elsewhere", "Korvane");
    b.link.claim(elsewhere);
    a.link.arbitrate(false);
    a.ports->receive(pot);
    EXPECT_EQ(first.messages, 1);
    EXPECT_EQ(second.messages, 0);
}

TEST_F(ControllerLinkTest, ScanningOpensTheControllerPortsAndNoticesChanges)
{
    Process p(now);
    EXPECT_FALSE(p.link.isConnected());
    EXPECT_EQ(p.link.generation.load(), 0);

    // Names match in any case; the first match wins; other devices are ignored.
    p.ports->inputs = { juce::MidiDeviceInfo("Keyboard", "kb"), juce::MidiDeviceInfo("my TAMBERK pad", "t1-in"),
                        juce::MidiDeviceInfo("Tamberk Controller", "t2-in") };
    p.ports->outputs = { juce::MidiDeviceInfo("tamberk", "t1-out") };
    p.link.rescan();
    EXPECT_TRUE(p.link.isConnected());
    EXPECT_EQ(p.link.inputId, "t1-in");
    EXPECT_EQ(p.link.outputId, "t1-out");
    EXPECT_EQ(p.link.generation.load(), 1);

    // The same devices again: nothing changes.
    p.link.rescan();
    EXPECT_EQ(p.link.generation.load(), 1);
    EXPECT_EQ(p.ports->inputOpens, 1);
    EXPECT_EQ(p.ports->outputOpens, 1);

    // The output disappears.
    p.ports->outputs.clear();
    p.link.rescan();
    EXPECT_FALSE(p.link.isConnected());
    EXPECT_TRUE(p.link.inputOpen.load());
    EXPECT_EQ(p.link.generation.load(), 2);

    // A port that will not open stays closed and is tried again next time.
    p.ports->outputs = { juce::MidiDeviceInfo("Tamberk", "t3-out") };
    p.ports->refuseOpen = true;
    p.link.rescan();
    EXPECT_FALSE(p.link.outputOpen.load());
    EXPECT_EQ(p.link.generation.load(), 2);
    p.ports->refuseOpen = false;
    p.link.rescan();
    EXPECT_TRUE(p.link.isConnected());
    EXPECT_EQ(p.link.outputId, "t3-out");
    EXPECT_EQ(p.link.generation.load(), 3);

    // Another identifier for the input: closed and reopened in one scan.
    p.ports->inputs = { juce::MidiDeviceInfo("Tamberk Controller", "t4-in") };
    p.link.rescan();
    EXPECT_EQ(p.link.inputId, "t4-in");
    EXPECT_EQ(p.ports->inputOpens, 2);
    EXPECT_EQ(p.link.generation.load(), 4);
}

TEST_F(ControllerLinkTest, SendsOnlyWhileTheOutputIsOpen)
{
    Process p(now);
    const uint8_t body[] = { 0x7D, 0x54, 0x54, 0x02 };
    p.link.send(body, 4);
    EXPECT_TRUE(p.ports->sent.empty());

    p.ports->plugIn();
    p.link.rescan();
    p.link.send(body, 4);
    ASSERT_EQ(p.ports->sent.size(), 1u);
    EXPECT_EQ(p.ports->sent[0], (std::vector<uint8_t> { 0xF0, 0x7D, 0x54, 0x54, 0x02, 0xF7 }));
}

TEST_F(ControllerLinkTest, ClosesItsPortsWhenDestroyed)
{
    auto ports = std::make_shared<test::PortState>();
    ports->plugIn();
    {
        ControllerLink link(std::make_unique<test::FakePorts>(ports), [this] { return now; });
        EXPECT_TRUE(link.isConnected()); // the constructor scans once
    }
    EXPECT_EQ(ports->callback, nullptr);
    EXPECT_FALSE(ports->outputIsOpen);
}

// A host may destroy its last instance, and with it the link, on a thread of
// its own while the message thread is in the link's timer callback: the link
// outlives the callback.
TEST_F(ControllerLinkTest, DestroyedOnAHostThreadOnlyOnceItsTimerCallbackHasReturned)
{
    struct Timing
    {
        std::atomic<bool> armed { false }, callbackReturned { false }, destroyed { false };
        std::atomic<bool> destroyedDuringCallback { false };
        juce::WaitableEvent inCallback;
    };
    auto timing = std::make_shared<Timing>();
    const double clock = now;
    auto link = std::make_shared<ControllerLink>(std::make_unique<test::FakePorts>(std::make_shared<test::PortState>()),
                                                 [timing, clock] {
                                                     if (timing->armed.exchange(false))
                                                     {
                                                         timing->inCallback.signal();
                                                         juce::Thread::sleep(200);
                                                         timing->callbackReturned = true;
                                                     }
                                                     return clock;
                                                 });
    timing->armed = true; // the next read of the clock is the timer's

    std::thread host([&] {
        timing->inCallback.wait(5000);
        link.reset();
        timing->destroyedDuringCallback = ! timing->callbackReturned.load();
        timing->destroyed = true;
    });
    const double until = juce::Time::getMillisecondCounterHiRes() + 10000;
    while (! timing->destroyed && juce::Time::getMillisecondCounterHiRes() < until)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    host.join();
    EXPECT_TRUE(timing->callbackReturned);
    EXPECT_FALSE(timing->destroyedDuringCallback);
}

TEST_F(ControllerLinkTest, SystemPortsFindNoControllerHere)
{
    // This machine has no MIDI devices: no port opens, and that is no error.
    auto link = ControllerLink::acquire();
    EXPECT_FALSE(link->isConnected());
    EXPECT_FALSE(link->inputOpen.load());
    EXPECT_EQ(link->generation.load(), 0);
    link->rescan();
    EXPECT_EQ(link->generation.load(), 0);
    EXPECT_EQ(ControllerLink::acquire(), link); // one per process
}
} // namespace
} // namespace kv
