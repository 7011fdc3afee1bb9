#include "controller/Surface.h"

// The display pages. Each frame redraws every display from the surface's
// state; nothing carries over from one frame to the next.

namespace kv
{
void Surface::render(int, OledCanvas&, const Meters&)
{
    // The pages are not drawn yet: every canvas keeps what is on it.
}
} // namespace kv
