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

namespace kv
{
void Surface::menuAction(int)
{
    wake();
}

void Surface::setTakeover(int newMode)
{
    takeover = std::clamp(newMode, 0, kNumTakeoverModes - 1);
    for (PotState& p : pots)
        p.targetKey = -999999;
    wake();
}

void Surface::setMode(Mode next) noexcept
{
    if (mode.exchange(next) == Mode::Browse && next != Mode::Browse)
        browseIndex = -1;
    wake();
}

int Surface::stepKeyStep(int key) const
{
    if (key < 0 || key >= kStepsPerPage || section.load() >= kFxSection)
        return -1;
    const PageInfo shown = currentPage();
    if (shown.kind != 1)
        return -1;
    const int step = shown.firstStep + key;
    return step < trackLength(section.load()) ? step : -1;
}

void Surface::stepKey(int)
{
    wake();
}
} // namespace kv
