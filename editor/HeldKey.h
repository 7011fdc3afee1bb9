#pragma once

#include <algorithm>
#include <array>

namespace kv
{
// X11 auto-repeat makes a held key look up for a moment between repeats: the
// framework drops a repeat's release only when the next press is already
// queued. The press comes at once after, but a frame tick already waiting in
// the message queue can run before it is read, and find the key up. So a key
// is let go only when this many frame ticks in a row find it up: the repeat's
// press is always read before a second tick comes.
inline constexpr int kTicksUpToLetGo = 2;

// The frame ticks in a row that found a key up.
class TicksUp
{
public:
    // A tick, with whether the key is down now; true once it is let go.
    bool tick(bool down) noexcept
    {
        count = down ? 0 : count + 1;
        return count >= kTicksUpToLetGo;
    }

    void reset() noexcept { count = 0; }

private:
    int count = 0;
};

// A computer key held as a controller button (F as FILL, S as STEP). A key
// seen up marks its release as pending, and the frame ticks confirm it once
// they have found the key up kTicksUpToLetGo times in a row; a key found down
// again was never let go. Message thread.
class HeldKey
{
public:
    bool isHeld() const noexcept { return held; }

    // The first press of the key (repeats are not presses).
    void press() noexcept
    {
        held = true;
        pending = false;
        ticksUp.reset();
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
        if (ticksUp.tick(down))
            return releaseNow();
        pending = ! down;
        return false;
    }

    // Focus lost: released at once. True when it was held.
    bool releaseNow() noexcept
    {
        const bool was = held;
        held = false;
        pending = false;
        ticksUp.reset();
        return was;
    }

private:
    bool held = false;
    bool pending = false;
    TicksUp ticksUp;
};

// The keys that act once per physical press: a toggle or a choice (PLAY, a
// track key, MUTE, the keys panel, the browser) taken again on every X11
// auto-repeat flickers, or steps on. A key counts as held from its press
// until kTicksUpToLetGo frame ticks in a row find it up; a repeat of a held
// key is no press. Message thread.
class TapKeys
{
public:
    // Keys held at once, beyond which a press always counts.
    static constexpr int kCapacity = 8;

    // A press of the key `code`: true when it is a new press, false when the
    // key is held since an earlier one (an auto-repeat).
    bool press(int code) noexcept
    {
        if (const int at = indexOf(code); at >= 0)
        {
            keys[static_cast<size_t>(at)].ticksUp.reset();
            return false;
        }
        if (count < kCapacity)
            keys[static_cast<size_t>(count++)] = { code, {} };
        return true;
    }

    // The frame tick: every key that `isDown(code)` finds up here and at the
    // ticks before it, kTicksUpToLetGo in all, is let go.
    template <typename IsDown>
    void tick(IsDown&& isDown)
    {
        // remove_if asks about each key exactly once, so each counts one tick.
        const auto end = std::remove_if(keys.begin(), keys.begin() + count,
                                        [&](Key& key) { return key.ticksUp.tick(isDown(key.code)); });
        count = static_cast<int>(end - keys.begin());
    }

    bool isHeld(int code) const noexcept { return indexOf(code) >= 0; }

private:
    struct Key
    {
        int code = 0;
        TicksUp ticksUp;
    };

    // The key's place among the held ones, or -1.
    int indexOf(int code) const noexcept
    {
        for (int i = 0; i < count; ++i)
            if (keys[static_cast<size_t>(i)].code == code)
                return i;
        return -1;
    }

    std::array<Key, kCapacity> keys {};
    int count = 0;
};
} // namespace kv
