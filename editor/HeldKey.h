#pragma once

namespace kv
{
// A computer key held as a controller button (F as FILL, S as STEP).
//
// X11 auto-repeat makes a held key look up for a moment between repeats:
// the framework drops a repeat's release only when the next press is
// already queued. So a key seen up only marks its release as pending, and
// the next frame tick confirms it if the key is still up; a key that came
// back down by then was never let go. Message thread.
class HeldKey
{
public:
    bool isHeld() const noexcept { return held; }

    // The first press of the key (repeats are not presses).
    void press() noexcept
    {
        held = true;
        pending = false;
    }

    // A key state change found the key up; true when it was held.
    bool noteUp() noexcept
    {
        pending = held;
        return held;
    }

    // The frame tick, with whether the key is down now. True once, when a
    // pending release stands: the caller lets the button go.
    bool confirm(bool down) noexcept
    {
        if (! pending)
            return false;
        pending = false;
        if (down)
            return false;
        held = false;
        return true;
    }

    // Focus lost: released at once. True when it was held.
    bool releaseNow() noexcept
    {
        const bool was = held;
        held = false;
        pending = false;
        return was;
    }

private:
    bool held = false;
    bool pending = false;
};
} // namespace kv
