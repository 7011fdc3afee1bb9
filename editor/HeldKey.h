#pragma once

#include <algorithm>
#include <array>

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

// The keys that act once per physical press: a toggle or a choice (PLAY, a
// track key, MUTE, the keys panel, the browser) taken again on every X11
// auto-repeat flickers, or steps on. A key counts as held from its press
// until a frame tick finds it up; a repeat of a held key is no press. The
// false release between two repeats is followed at once by the next press,
// so the tick finds the key down again, as for HeldKey. Message thread.
class TapKeys
{
public:
    // Keys held at once, beyond which a press always counts.
    static constexpr int kCapacity = 8;

    // A press of the key `code`: true when it is a new press, false when the
    // key is held since an earlier one (an auto-repeat).
    bool press(int code) noexcept
    {
        const auto end = held.begin() + count;
        if (std::find(held.begin(), end, code) != end)
            return false;
        if (count < kCapacity)
            held[static_cast<size_t>(count++)] = code;
        return true;
    }

    // The frame tick: every key that `isDown(code)` finds up is let go.
    template <typename IsDown>
    void tick(IsDown&& isDown)
    {
        const auto end = std::remove_if(held.begin(), held.begin() + count, [&](int code) { return ! isDown(code); });
        count = static_cast<int>(end - held.begin());
    }

    bool isHeld(int code) const noexcept
    {
        return std::find(held.begin(), held.begin() + count, code) != held.begin() + count;
    }

private:
    std::array<int, kCapacity> held {};
    int count = 0;
};
} // namespace kv
