#pragma once

#include "controller/display/OledCanvas.h"
#include "controller/display/OledFont.h"
#include "processor/PluginProcessor.h"

#include <array>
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

// A page such as a display shows, drawn with the controller's canvas, as a
// frame of 1024 bytes (the second half zero for a 32-row display).
inline std::array<uint8_t, 1024> samplePage(int height)
{
    OledCanvas canvas(height);
    canvas.setFont(oled::u8g2_font_helvB08_tf);
    canvas.drawUTF8(2, 10, "TUNE");
    canvas.setFont(oled::u8g2_font_6x10_tf);
    canvas.drawUTF8(70, 10, "48.0 Hz");
    canvas.drawFrame(2, 16, 124, 10);
    canvas.drawBox(4, 18, 50, 6);
    if (height == 64)
    {
        canvas.drawRFrame(10, 34, 108, 24, 4);
        canvas.drawUTF8(30, 50, "PEAK TIME");
    }
    std::array<uint8_t, 1024> frame {};
    std::memcpy(frame.data(), canvas.buffer.data(), canvas.buffer.size());
    return frame;
}
} // namespace kv::test
