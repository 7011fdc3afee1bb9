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
    while (! threadShouldExit())
        wait(kIdleFrameMs);
}
} // namespace kv
