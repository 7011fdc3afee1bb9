#include "controller/Surface.h"

// The surface's frame thread.

namespace kv
{
namespace
{
constexpr int kIdleFrameMs = 90;
} // namespace

void Surface::run()
{
    // Between frames the thread also applies the controller messages the audio
    // thread queued (waitForInput): keep every wait of this loop going through it.
    while (waitForInput(kIdleFrameMs))
    {
    }
}
} // namespace kv
