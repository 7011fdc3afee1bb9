// The surface's frame thread streaming to a connected controller while the
// controller's input thread turns every pot's target and the device asks for
// redraws, and the message thread moves the surface about, arbitrates and
// runs the jobs the frame thread posts (a resting set choice is loaded). The
// thread sanitizer build runs it and fails on any data race among them.

#include "controller/FakePorts.h"
#include "controller/surface/Surface.h"
#include "processor/ProcessorFixture.h"
#include "processor/SurfaceBridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kv
{
namespace
{
class SurfaceThreads : public test::ProcessorTest
{
};

TEST_F(SurfaceThreads, FramesStreamWhileEveryTargetIsTurned)
{
    auto ports = std::make_shared<test::PortState>();
    ports->plugIn();
    auto link = std::make_shared<ControllerLink>(std::make_unique<test::FakePorts>(ports),
                                                 [] { return juce::Time::currentTimeMillis() * 1.0; });
    SurfaceBridge bridge(*processor);
    auto surface = std::make_unique<Surface>(bridge, link);
    link->claim(*surface);
    ASSERT_TRUE(surface->owner.load());
    ASSERT_TRUE(link->isConnected());

    std::atomic<bool> stop { false };
    std::thread input([&]
                      {
                          const juce::uint8 redraw[] = { 0xF0, 0x7D, 0x54, 0x54, 0x10, 0xF7 };
                          for (int i = 0; ! stop; ++i)
                          {
                              const int pot = i % Surface::kNumPots;
                              ports->receive(juce::MidiMessage::controllerEvent(15, 70 + pot, i & 0x7F));
                              surface->setTargetNorm(surface->potTarget(pot), (float) (i % 128) / 127.0f, true);
                              surface->lastPot = pot;
                              surface->lastPotMs = surface->now();
                              if (i % 16 == 0)
                                  ports->receive(juce::MidiMessage(redraw, static_cast<int>(sizeof redraw)));
                              std::this_thread::sleep_for(std::chrono::microseconds(300));
                          }
                      });

    int lit = 0; // what the editor would copy out of the published frames
    for (int i = 0; i < 300; ++i)
    {
        surface->selectSection(i % kNumSections);
        surface->selectPage(i % 4);
        surface->cycleSeqPage();
        surface->mode = i % 50 < 10 ? Surface::Mode::Menu : Surface::Mode::Home;
        link->arbitrate(i % 10 == 0);
        {
            const juce::SpinLock::ScopedLockType sl(surface->mirrorLock);
            for (const uint8_t byte : surface->mirror[Surface::kMainDisplay])
                lit += byte != 0;
        }
        test::pump(1);
    }
    stop = true;
    input.join();
    test::pump(300); // the last posted loads run
    surface.reset();

    EXPECT_GE(lit, 0);
    ASSERT_FALSE(ports->sent.empty());
    for (const auto& message : ports->sent)
        EXPECT_TRUE(message.size() == (size_t) protocol::kRowMessageBytes || message.size() == 6u) << message.size();
}
} // namespace
} // namespace kv
