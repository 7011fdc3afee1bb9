#include "controller/surface/Surface.h"

// The overlay on the main display: a short confirmation of what a button,
// pot or menu entry did, shown over the home screen for a moment.

namespace kv
{
void Surface::showOverlay(const juce::String& title, const juce::String& text, int kind, int index)
{
    const juce::ScopedLock sl(overlayLock);
    overlayTitle = title;
    overlayText = text;
    overlayKind = kind;
    overlayIndex = index;
    overlayUntilMs = now() + kOverlayMs;
    // Woken inside the lock: the frame that follows sees the whole record.
    wake();
}

Surface::Overlay Surface::overlayCopy() const
{
    const juce::ScopedLock sl(overlayLock);
    return { overlayTitle, overlayText, overlayKind, overlayIndex, overlayUntilMs.load() };
}

Surface::Overlay Surface::liveOverlay(double time) const
{
    Overlay shown = overlayCopy();
    return time < shown.untilMs ? shown : Overlay {};
}
} // namespace kv
