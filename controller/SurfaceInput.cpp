#include "controller/Surface.h"

#include <algorithm>

// The controller's input operations. A pot report keeps the hardware
// position; the takeover rules, the encoder modes and the buttons build on
// these entry points.

namespace kv
{
void Surface::pot(int index, int raw)
{
    if (index < 0 || index >= kNumPots)
        return;
    pots[(size_t) index].raw = std::clamp(raw, 0, 127);
    wake();
}

void Surface::encoder(int delta)
{
    if (delta == 0)
        return;
    wake();
}

void Surface::encoderClick()
{
    wake();
}

void Surface::button(int id, bool)
{
    if (id < protocol::kFirstButton || id > protocol::kLastButton)
        return;
    wake();
}
} // namespace kv
