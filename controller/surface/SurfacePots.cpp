#include "controller/surface/Surface.h"

#include "sets/SetLibrary.h"

#include <algorithm>
#include <cmath>

// Pot reports from the controller. Value targets (parameters, steps, step
// fields, a track's length and rate) go through the takeover rule, so a pot
// that does not sit where the value is does not make it jump (unless the
// player chose JUMP); the page, pattern and set pots choose directly.

namespace kv
{
namespace
{
constexpr int kNoTarget = -999999;

// All compared as 32-bit floats.
constexpr float kMovedElsewhere = 2.0f / 127.0f; // the value was changed by something else
constexpr float kCatchWindow = 1.5f / 127.0f;    // near enough to take the value over
constexpr float kMeetWindow = 0.0001f;           // a value leading the pot catches only on meeting it

constexpr int kFirstStripPot = 15;
constexpr int kFirstMixerPot = 20;
constexpr int kPotPositions = 128;
constexpr int kPatternDetent = 8; // pot positions per pattern

// Identifies a value target, so a pot's record starts afresh when its target changes.
int targetKey(const Surface::Target& t) noexcept
{
    switch (t.kind)
    {
        case target::parameter: return t.param;
        case target::step: return 100000 + 1000 * t.track + t.step;
        case target::field: return 200000 + 10000 * t.field + 1000 * t.track + t.step;
        case target::length: return 300000 + t.track;
        case target::rate: return 310000 + t.track;
        default: return kNoTarget;
    }
}
} // namespace

void Surface::pot(int index, int raw)
{
    if (index < 0 || index >= kNumPots)
        return;
    raw = std::clamp(raw, 0, kPotPositions - 1);
    lastPot = index;
    lastPotMs = now();

    const Target t = potTarget(index);
    PotState& record = pots[(size_t) index];
    dsp::EngineShared& engine = processor->engineShared();
    switch (t.kind)
    {
        case target::page:
        {
            record.raw = raw;
            const int n = numPages();
            const int chosen = std::min(raw * n / kPotPositions, n - 1);
            if (chosen != page.load())
                selectPage(chosen);
            break;
        }
        case target::pattern:
        {
            record.raw = raw;
            const int chosen = raw / kPatternDetent;
            const int queued = engine.queuedPattern.load();
            const int current = currentPatternIndex();
            if (chosen == (queued >= 0 ? queued : current))
                break;
            dsp::choosePattern(engine, chosen);
            break;
        }
        case target::set:
        {
            record.raw = raw;
            // Pot 14 browses the current set's own row only.
            const int row = processor->currentSet().row;
            const int count = row >= 0 && row < kBrowseRows ? SetLibrary::get().count(row) : 0;
            if (count <= 0)
                break;
            // The time first: the frame thread loads a choice once it has rested.
            browseChangedMs = now();
            browseCategory = row;
            browseIndex = std::min(count - 1, raw * count / kPotPositions);
            break;
        }
        case target::parameter:
        case target::step:
        case target::field:
        case target::length:
        case target::rate:
            takeOver(index, raw, t);
            break;
        default:
            record.raw = raw;
            break;
    }

    // The channel-strip and mixer pots show their group on the main display,
    // whether or not the value moved.
    if (index >= kFirstMixerPot)
        showOverlay("MIXER", {}, overlay::mixer, index - kFirstMixerPot);
    else if (index >= kFirstStripPot)
        showOverlay(section.load() < kFxSection ? "CHANNEL" : "MASTER", {}, overlay::strip, index - kFirstStripPot);
    wake();
}

void Surface::takeOver(int index, int raw, const Target& t)
{
    PotState& record = pots[(size_t) index];
    const int prevRaw = record.raw.exchange(raw);
    const float cur = targetNorm(t);
    const int rule = takeover.load();

    const int key = targetKey(t);
    if (record.targetKey.load() != key)
    {
        record.targetKey = key;
        record.caught = rule == takeover::jump;
        record.lastNorm = -1.0f;
        record.lastSet = -1.0f;
    }

    // Something other than this pot (the editor, automation, a loaded set)
    // moved the value since the pot last wrote it.
    const float lastNorm = record.lastNorm.load();
    const bool movedElsewhere = lastNorm >= 0.0f && std::abs(cur - lastNorm) > kMovedElsewhere;
    if (rule != takeover::jump && movedElsewhere)
        record.caught = false;

    const float t01 = (float) raw / 127.0f;
    auto write = [&](float w)
    {
        setTargetNorm(t, w, true);
        record.lastSet = w;
        record.lastNorm = targetNorm(t);
    };

    if (record.caught.load())
    {
        write(t01);
        return;
    }

    // A step pitch outside the pot's range (a live-recorded low bass note)
    // reads outside 0..1: the pot takes it only from the end it lies beyond,
    // so neither rule can pull the note into range by surprise.
    if (cur < 0.0f || cur > 1.0f)
    {
        const float end = cur < 0.0f ? 0.0f : 1.0f;
        if (std::abs(t01 - end) <= kCatchWindow)
        {
            record.caught = true;
            write(t01);
        }
        return;
    }

    // Scaling goes on from the pot's own last output, which a stepped target
    // may have rounded.
    const float lastSet = record.lastSet.load();
    const float ref = rule == takeover::scale && lastSet >= 0.0f && ! movedElsewhere ? lastSet : cur;
    const float prev = prevRaw >= 0 ? (float) prevRaw / 127.0f : -1.0f;
    const bool crossed = prev >= 0.0f && (t01 - ref) * (prev - ref) <= 0.0f;

    if (rule == takeover::pickup)
    {
        if (crossed || std::abs(t01 - ref) <= kCatchWindow)
        {
            record.caught = true;
            write(t01);
        }
        return;
    }

    if (crossed)
    {
        record.caught = true;
        write(t01);
        return;
    }
    // The first report since start only tells where the pot is.
    if (prev < 0.0f || raw == prevRaw)
        return;
    // Value and pot arrive at the end the pot moves towards together.
    const bool up = t01 > prev;
    const float v = up ? ref + (1.0f - ref) * (t01 - prev) / (1.0f - prev) : ref - ref * (prev - t01) / prev;
    const float u = std::clamp(v, 0.0f, 1.0f);
    const bool trails = up ? u <= t01 : u >= t01;
    if (std::abs(u - t01) <= (trails ? kCatchWindow : kMeetWindow))
    {
        record.caught = true;
        write(t01);
    }
    else
    {
        write(u);
    }
}

void Surface::setTakeover(int newMode)
{
    takeover = std::clamp(newMode, 0, kNumTakeoverModes - 1);
    for (PotState& p : pots)
        p.targetKey = kNoTarget;
    saveTakeover();
    wake();
}

void Surface::saveTakeover()
{
    // The settings file is rewritten on the message thread only. A posted
    // write takes the mode the surface holds when it runs: a later change made
    // on the message thread in between has already been written and must not
    // be overwritten by this older one.
    auto write = [this] { processor->saveSetting("takeover", juce::String(takeover.load())); };
    if (juce::MessageManager::existsAndIsCurrentThread())
        write();
    else
        post(write);
}
} // namespace kv
