#pragma once

#include "processor/PluginProcessor.h"

#include <cstring>
#include <memory>

namespace kv::test
{
// Puts a surface without a frame thread of its own into a processor for the
// scope's lifetime, so whoever holds it plays the frame thread: the frames it
// publishes stay as it wrote them. The processor's own surface comes back at
// the end. Message thread, with no audio running.
class ManualSurface
{
public:
    explicit ManualSurface(KorvaneProcessor& owner) : processor(owner), bridge(owner)
    {
        own = std::move(processor.surface);
        processor.surface = std::make_unique<Surface>(bridge, nullptr, Surface::FrameThread::manual);
    }

    ~ManualSurface() { processor.surface = std::move(own); }

    ManualSurface(const ManualSurface&) = delete;
    ManualSurface& operator=(const ManualSurface&) = delete;

    Surface& surface() { return *processor.surface; }

    // Publishes `frame` (1024 bytes for display 15, 512 for the others) as display `display`.
    void publish(int display, const uint8_t* frame)
    {
        const juce::SpinLock::ScopedLockType sl(surface().mirrorLock);
        std::memcpy(surface().mirror[display], frame, display == Surface::kMainDisplay ? 1024 : 512);
    }

private:
    KorvaneProcessor& processor;
    SurfaceBridge bridge;
    std::unique_ptr<Surface> own;
};
} // namespace kv::test
