#include "controller/link/ControllerLink.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

// Ownership between real processes: probe programs, each one instance with its
// own controller link, share the owner file through the same home folder.

namespace kv
{
namespace
{
double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

// How long a wait for an event goes on before the test counts it as never
// coming: only a hang gets near it. The probes' ticks run late on a loaded
// machine, so the test waits for what a tick does, not for the tick's time.
constexpr double kHangMs = 60000.0;

// Polls until `condition` holds or `timeoutMs` pass; returns the time it took, or -1.
double waitFor(const std::function<bool()>& condition, double timeoutMs = kHangMs)
{
    const double start = nowMs();
    while (! condition())
    {
        if (nowMs() - start > timeoutMs)
            return -1.0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return nowMs() - start;
}

class Probe
{
public:
    Probe(const juce::File& controlFolder, const juce::String& probeName) : control(controlFolder), name(probeName) {}

    ~Probe()
    {
        if (process.isRunning())
            process.kill();
    }

    bool start()
    {
        return process.start(juce::StringArray { KORVANE_OWNERSHIP_PROBE, control.getFullPathName(), name }, 0);
    }

    // "1" owner, "0" not, empty before the probe has reported.
    juce::String state() const { return control.getChildFile(name + ".state").loadFileAsString(); }
    bool owns() const { return state() == "1"; }
    bool reported() const { return state().isNotEmpty(); }

    void command(const juce::String& text) const
    {
        const juce::File temp = control.getChildFile(name + ".cmd.tmp");
        temp.replaceWithText(text, false, false, nullptr);
        temp.moveFileTo(control.getChildFile(name + ".cmd"));
    }

    void kill() { process.kill(); }
    bool finish(int timeoutMs) { return process.waitForProcessToFinish(timeoutMs); }

private:
    juce::File control;
    juce::String name;
    juce::ChildProcess process;
};

TEST(OwnershipBetweenProcesses, ClaimsStaleOwnersAndCleanExits)
{
    test::TempHome home; // the probes inherit HOME, so they share one owner file
    const juce::File control = home.folder().getChildFile("probes");
    ASSERT_TRUE(control.createDirectory());
    // The arbitration tick (300 ms).
    const double tick = ControllerLink::kTimerMs;

    Probe a(control, "a"), b(control, "b"), c(control, "c");

    // The first instance finds no owner and takes the controller.
    ASSERT_TRUE(a.start());
    ASSERT_GE(waitFor([&] { return a.owns(); }), 0.0);

    // A second one keeps away from a current owner.
    ASSERT_TRUE(b.start());
    ASSERT_GE(waitFor([&] { return b.reported(); }), 0.0);
    std::this_thread::sleep_for(std::chrono::milliseconds((int) (2 * tick)));
    EXPECT_FALSE(b.owns());
    EXPECT_TRUE(a.owns());

    // A claim moves ownership: B at once, A at its next arbitration tick.
    b.command("claim");
    ASSERT_GE(waitFor([&] { return b.owns(); }), 0.0);
    EXPECT_GE(waitFor([&] { return ! a.owns(); }), 0.0);
    std::this_thread::sleep_for(std::chrono::milliseconds((int) (2 * tick)));
    EXPECT_TRUE(b.owns());
    EXPECT_FALSE(a.owns());

    // A killed owner keeps the controller until its heartbeat goes stale. The
    // heartbeat it left is read from the owner file rather than assumed: on a
    // loaded machine its timer may have run late, so the file can be older
    // than one heartbeat period when it dies.
    b.kill();
    ASSERT_TRUE(b.finish(static_cast<int>(kHangMs)));
    const juce::StringArray record = juce::StringArray::fromLines(ControllerLink::ownerFile().loadFileAsString());
    ASSERT_GE(record.size(), 2);
    const double lastHeartbeat = record[1].getDoubleValue();
    double firstSeenOwning = -1.0;
    ASSERT_GE(waitFor(
                  [&]
                  {
                      if (! a.owns())
                          return false;
                      firstSeenOwning = (double) juce::Time::currentTimeMillis();
                      return true;
                  }),
              0.0);
    // A writes its state only after it has decided, so the moment it is seen
    // owning is never before the heartbeat went stale.
    EXPECT_GE(firstSeenOwning, lastHeartbeat + ControllerLink::kOwnerStaleMs);

    // A clean exit deletes the owner file (ControllerLinkTest shows it), and
    // another instance takes the controller.
    ASSERT_TRUE(c.start());
    ASSERT_GE(waitFor([&] { return c.reported(); }), 0.0);
    EXPECT_FALSE(c.owns());
    a.command("quit");
    ASSERT_TRUE(a.finish(static_cast<int>(kHangMs)));
    EXPECT_GE(waitFor([&] { return c.owns(); }), 0.0);

    // The last instance leaving removes the file.
    c.command("quit");
    ASSERT_TRUE(c.finish(static_cast<int>(kHangMs)));
    EXPECT_FALSE(ControllerLink::ownerFile().exists());
}
} // namespace
} // namespace kv
