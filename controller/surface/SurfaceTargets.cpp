/*
 * Resolves a pot number to the thing it controls, and moves that thing's value to and from the 0
 * to 1 range. Control starts in potTarget, which reads the section, the shown page, mute mode, the
 * slot page and the focused step; targetNorm then reads the target and setTargetNorm writes it,
 * which is the pair takeOver works with. The label, text, mark and position queries resolve the
 * pot anew on each call, so they follow a page change without a stored mapping. Writing a step
 * also moves focusStep, which redirects the field slots to that step. Track edits go through the
 * processor's changeTrack, and setTargetNorm ends by waking the surface.
 */
#include "controller/surface/Surface.h"

#include "model/Params.h"
#include "model/ValueText.h"
#include "sets/SetLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// What each pot controls on the current page, and every target seen as a
// value between 0 and 1. Discrete targets round x · (positions − 1) to the
// nearest whole number, ties to even, in single precision; parameter values
// are rounded by the host, halves away from zero.

namespace kv
{
namespace
{
// Pots of the controller, by the part of the panel they sit in.
constexpr int kPagePot = 0;
// potTarget tests half-open ranges between these starts, so moving one start also moves the end of
// the group before it: pots 1 to 8 belong to the page, 9 to 12 to the slots, 15 to 19 to the
// strip.
constexpr int kFirstPagePot = 1;
constexpr int kFirstSlotPot = 9;
constexpr int kPatternPot = 13;
constexpr int kSetPot = 14;
// SurfacePots.cpp keeps its own copies of this number and of the first level pot to pick the
// overlay; the two places have to change together.
constexpr int kFirstStripPot = 15; // channel strip, or the master strip in FX
constexpr int kFirstLevelPot = 20;
constexpr int kFilterPot = 28;
constexpr int kSpacePot = 29;

// Listed in pot order. These are keys within a track, which param::track turns into a parameter
// index, while kMasterStrip holds parameter indices that are used directly.
constexpr int kStripKeys[] = { param::chtone, param::length, param::duck, param::echo, param::halle };
constexpr int kMasterStrip[] = { param::mstLow, param::mstHigh, param::mstDrive, param::mstGlue, param::mstVolume };

constexpr int kDrumPadPositions = 128;
// Velocities 0, 1 and 2 switch the step off, so the low end of the pot has a small dead zone
// rather than one exact position.
constexpr int kPadOnVelocity = 3; // a drum pad below this switches the step off
constexpr int kAccentVelocity = 112;

// A whole-numbered value v shown as (v + offset) / span.
struct Span
{
    // Added before dividing, so it is the negated lowest value: pitch starts at -24 and has offset
    // 24, velocity starts at 1 and has offset -1.
    int offset;
    // Highest value minus lowest, one less than the number of positions.
    int span;

    // Not clamped: a value outside the span gives a result outside 0..1. Pitch 0 gives (0 + 24) /
    // 60 = 0.4, and pitch -30 gives -0.1.
    float norm(int value) const noexcept { return (float) (value + offset) / (float) span; }
    // The inverse of norm for whole values inside the span: for pitch, 0.5 gives 30 - 24 = 6. It
    // does not clamp either, so x has to be in 0..1 already.
    int fromNorm(float x) const noexcept { return (int) std::nearbyint(x * (float) span) - offset; }
    int positions() const noexcept { return span + 1; }
};

// The step fields, indexed by field code (slot::velocity .. slot::slide).
constexpr Span kFieldSpans[] = {
    { 0, 1 },   // unused
    { -1, 126 }, // velocity 1..127
    { 24, 60 },  // pitch -24..36; the pot's range, the step may hold more
    { 0, 19 },   // condition
    { -1, 7 },   // ratchet 1..8
    { 24, 48 },  // nudge -24..24
    { 0, 15 },   // gate
    { 0, 1 },    // slide
};
// Length counts from 1, so the pot's lower end gives one step and a length of zero cannot be
// dialled in.
constexpr Span kLengthSpan { -1, kMaxSteps - 1 };
constexpr Span kRateSpan { 0, kNumRates - 1 };
constexpr Span kPatternSpan { 0, kNumPatterns - 1 };

// Guards the index into kFieldSpans, whose entry 0 is only a placeholder. Slot kinds that are not
// step fields, such as parameter, length and rate, are told apart from fields before or by this
// test.
bool validField(int field) noexcept
{
    return field >= slot::velocity && field <= slot::slide;
}

int fieldValue(const Step& s, int field) noexcept
{
    switch (field)
    {
        case slot::velocity: return s.velocity;
        case slot::pitch: return s.pitch;
        case slot::condition: return s.cond;
        case slot::ratchet: return s.ratchet;
        case slot::nudge: return s.nudge;
        case slot::gate: return s.gate;
        case slot::slide: return s.slide ? 1 : 0;
        default: return 0;
    }
}

// The field must have passed validField, because it indexes the table before the switch is
// reached.
void setField(Step& s, int field, float x) noexcept
{
    const int v = kFieldSpans[field].fromNorm(x);
    switch (field)
    {
        case slot::velocity: s.velocity = v; break;
        case slot::pitch: s.pitch = v; break;
        case slot::condition: s.cond = v; break;
        case slot::ratchet: s.ratchet = v; break;
        case slot::nudge: s.nudge = v; break;
        case slot::gate: s.gate = v; break;
        // Uses a threshold instead of the rounded v: at exactly 0.5 rounding to even would give 0,
        // while this switches the slide on.
        case slot::slide: s.slide = x >= 0.5f; break;
        default: break;
    }
}

bool isSynthTrack(int track) noexcept
{
    return PatternBank::clampTrack(track) >= kTrackBass;
}

// `index` of `count` detents as 0..1; a target of fewer than three divides by one.
float detentNorm(int index, int count) noexcept
{
    // Keeps a target with one or no entry from dividing by zero. With two entries the divisor is 1
    // as well, so they sit at 0 and 1; with five, index 2 gives 2 / 4 = 0.5.
    return (float) index / (float) (count < 3 ? 1 : count - 1);
}

int detentOf(float x, int count) noexcept
{
    // The upper limit is held at 0 or more because std::clamp needs ordered bounds; an empty list
    // therefore gives detent 0. With five detents, 0.6 gives 2.4 and so detent 2.
    return std::clamp((int) std::nearbyint(x * (float) (count - 1)), 0, std::max(count - 1, 0));
}

juce::String signedText(int value)
{
    // Only the plus is added here, since a negative number brings its own minus; zero stays
    // without a sign.
    return (value > 0 ? "+" : "") + juce::String(value);
}
} // namespace

// Depends on live surface state, so the same pot can give another target on the next call. A pot
// with nothing to control returns the Target with its kind left as constructed, which callers
// handle in their default branch.
Surface::Target Surface::potTarget(int pot) const
{
    const int s = section.load();
    const bool trackSection = s >= 0 && s < kFxSection;
    Target t;
    auto parameter = [&t](int index)
    {
        // A negative index marks an empty place in a page's pot list and leaves the target unset.
        if (index >= 0)
        {
            t.kind = target::parameter;
            t.param = index;
        }
        return t;
    };

    if (pot == kPagePot)
    {
        t.kind = target::page;
        return t;
    }
    if (pot >= kFirstPagePot && pot < kFirstSlotPot)
    {
        const int k = pot - kFirstPagePot;
        // Mute mode comes before the page lookup: the page pots become the track levels whatever
        // page is shown.
        if (muteMode.load())
            return parameter(param::track(k, param::level));
        const PageInfo shown = currentPage();
        if (shown.kind != 1)
            return parameter(shown.potParams[k]);
        const int step = shown.firstStep + k;
        // Steps past the track's end get no target. With firstStep 8 and a length of 12, the first
        // four page pots reach steps 8 to 11 and the other four do nothing.
        if (step < trackLength(s))
        {
            t.kind = target::step;
            t.track = s;
            t.step = step;
        }
        return t;
    }
    if (pot >= kFirstSlotPot && pot < kPatternPot)
    {
        const auto& pages = seqPages(s);
        const SeqPage::Slot& slotDef = pages[(size_t) std::clamp(seqPage.load(), 0, (int) pages.size() - 1)]
                                           .slots[pot - kFirstSlotPot];
        // Tested ahead of the section check, so a slot holding a parameter also works outside the
        // track sections.
        if (slotDef.kind == slot::parameter)
            return parameter(slotDef.param);
        // Track fields exist only in a track section.
        if (! trackSection)
            return t;
        t.track = s;
        if (slotDef.kind == slot::length)
            t.kind = target::length;
        else if (slotDef.kind == slot::rate)
            t.kind = target::rate;
        else if (validField(slotDef.kind))
        {
            t.kind = target::field;
            t.field = slotDef.kind;
            // The focus may lie beyond the track, for instance after its length was shortened:
            // focus 12 in an 8-step track edits step 7. The inner max keeps the bounds ordered.
            t.step = std::clamp(focusStep.load(), 0, std::max(trackLength(s) - 1, 0));
        }
        return t;
    }
    if (pot == kPatternPot)
    {
        t.kind = target::pattern;
        return t;
    }
    if (pot == kSetPot)
    {
        t.kind = target::set;
        return t;
    }
    if (pot >= kFirstStripPot && pot < kFirstLevelPot)
    {
        const int k = pot - kFirstStripPot;
        return parameter(trackSection ? param::track(s, (param::TrackKey) kStripKeys[k]) : kMasterStrip[k]);
    }
    if (pot >= kFirstLevelPot && pot < kFirstLevelPot + kNumTracks)
        return parameter(param::track(pot - kFirstLevelPot, param::level));
    if (pot == kFilterPot)
        return parameter(param::mstFilter);
    if (pot == kSpacePot)
        return parameter(param::mstSpace);
    return t;
}

// Reads the live value rather than what a pot last wrote, which is how takeOver notices a change
// made elsewhere.
float Surface::targetNorm(const Target& t) const
{
    switch (t.kind)
    {
        case target::parameter:
        {
            if (t.param < 0 || t.param >= kNumParams)
                return 0.0f;
            const ParamInfo& info = params()[(size_t) t.param];
            // An empty range has no position and would divide by zero below.
            if (info.min >= info.max)
                return 0.0f;
            const float v = processor->rawValue(t.param);
            // The logarithmic branch mirrors the pow in setTargetNorm: in a range of 10 to 1000,
            // the value 100 sits at log(10) / log(100) = 0.5. Raising v to the minimum first keeps
            // the logarithm from going negative or undefined.
            const float x = info.logScale ? std::log(std::max(v, info.min) / info.min) / std::log(info.max / info.min)
                                          : (v - info.min) / (info.max - info.min);
            return std::clamp(x, 0.0f, 1.0f);
        }
        case target::step:
        {
            // A step is packed in one atomic word, so a single relaxed load gives fields that
            // belong together. The mask keeps the index within 64 entries.
            const Step s = Step::fromWord(currentTrack(t.track).steps[(size_t) (t.step & 63)].load(std::memory_order_relaxed));
            if (! s.on)
                return 0.0f;
            if (! isSynthTrack(t.track))
                return (float) s.velocity / 127.0f;
            const auto choices = stepNoteChoices(t.track);
            const int n = (int) choices.size();
            // Entry 0 of the choices stands for the rest, so a sounding step reads at least index
            // 1 and stays distinct from an off step at 0. With 25 choices, index 12 reads 12 / 24
            // = 0.5.
            return (float) nearestNoteIndex(choices, s.pitch) / (float) (n <= 2 ? 1 : n - 1);
        }
        case target::field:
        {
            if (! validField(t.field))
                return 0.0f;
            const Step s = Step::fromWord(currentTrack(t.track).steps[(size_t) (t.step & 63)].load(std::memory_order_relaxed));
            // Left unclamped on purpose of the takeover rule: a stored pitch of 40 reads 64 / 60,
            // about 1.07, and takeOver uses that to let the pot catch the note only from the upper
            // end.
            return kFieldSpans[t.field].norm(fieldValue(s, t.field));
        }
        case target::length:
            return kLengthSpan.norm(currentTrack(t.track).length.load(std::memory_order_relaxed));
        case target::rate:
            return kRateSpan.norm(currentTrack(t.track).rate.load(std::memory_order_relaxed));
        case target::page:
        {
            const int count = numPages();
            return detentNorm(std::clamp(page.load(), 0, count - 1), count);
        }
        case target::pattern:
        {
            const int queued = processor->engineShared().queuedPattern.load();
            // A queued pattern counts as the value already, so the knob shows the pending choice
            // instead of the pattern still playing; a negative number means none is queued.
            return kPatternSpan.norm(queued >= 0 ? PatternBank::clampPattern(queued) : currentPatternIndex());
        }
        case target::set:
        {
            // An index left behind by another instance that removed user sets
            // would point past the end of the row.
            const CurrentSet current = processor->currentSet();
            return setNorm(current.row, current.index);
        }
        default:
            return 0.0f;
    }
}

// The norm is clamped first, so a pot cannot write a value outside the target's range even where
// targetNorm can read one. The gesture flag matters to parameters only; the other targets ignore
// it.
void Surface::setTargetNorm(const Target& t, float norm, bool gesture)
{
    const float x = std::clamp(norm, 0.0f, 1.0f);
    if (t.kind == target::parameter)
    {
        if (t.param >= 0 && t.param < kNumParams)
        {
            // A value that is not finite (a NaN norm) becomes the default in setValue.
            const ParamInfo& info = params()[(size_t) t.param];
            // Equal pot travel multiplies the value by equal factors on a logarithmic range: from
            // 10 to 1000, x = 0.5 gives 10 * 100^0.5 = 100.
            const float value = info.logScale ? info.min * std::pow(info.max / info.min, x)
                                              : info.min + x * (info.max - info.min);
            processor->setValue(t.param, value, gesture);
        }
        wake();
        return;
    }
    // NaN survives the clamp and has no whole number.
    if (std::isnan(norm))
    {
        wake();
        return;
    }

    // Track edits land in the current pattern, even while another one is queued.
    const int pattern = currentPatternIndex();
    const size_t index = (size_t) (t.step & 63);
    switch (t.kind)
    {
        case target::step:
            if (isSynthTrack(t.track))
            {
                const auto choices = stepNoteChoices(t.track);
                const int i = detentOf(x, (int) choices.size());
                const int pitch = choices[(size_t) i];
                processor->changeTrack(pattern, t.track, [index, i, pitch](TrackData& d) {
                    Step s = Step::fromWord(d.steps[index]);
                    s.on = i > 0;
                    // Detent 0 only switches the step off and leaves its pitch stored. With 25
                    // choices, x below about 0.02 rounds to that detent.
                    if (i > 0)
                        s.pitch = pitch;
                    d.steps[index] = s.pack();
                });
            }
            else
            {
                const int velocity = detentOf(x, kDrumPadPositions);
                processor->changeTrack(pattern, t.track, [index, velocity](TrackData& d) {
                    Step s = Step::fromWord(d.steps[index]);
                    // Below the threshold the pad is off and remembers its velocity.
                    s.on = velocity >= kPadOnVelocity;
                    if (s.on)
                        s.velocity = velocity;
                    d.steps[index] = s.pack();
                });
            }
            // The step just turned becomes the one the field slots edit, because potTarget takes
            // their step from here.
            focusStep = std::clamp(t.step, 0, kMaxSteps - 1);
            break;
        case target::field:
            if (validField(t.field))
            {
                const int field = t.field;
                processor->changeTrack(pattern, t.track, [index, field, x](TrackData& d) {
                    // Unpacking the word, changing one field and packing it again leaves the
                    // step's other fields as they were.
                    Step s = Step::fromWord(d.steps[index]);
                    setField(s, field, x);
                    d.steps[index] = s.pack();
                });
            }
            break;
        case target::length:
        {
            const int length = kLengthSpan.fromNorm(x);
            processor->changeTrack(pattern, t.track, [length](TrackData& d) { d.length = length; });
            break;
        }
        case target::rate:
        {
            const int rate = kRateSpan.fromNorm(x);
            processor->changeTrack(pattern, t.track, [rate](TrackData& d) { d.rate = rate; });
            break;
        }
        case target::page:
        {
            // Clamped because it indexes pageMemory, which keeps the chosen page per section
            // alongside the page shown now.
            const int s = std::clamp(section.load(), 0, kNumSections - 1);
            const int chosen = detentOf(x, sectionPageCount(s));
            page = chosen;
            pageMemory[(size_t) s] = chosen;
            break;
        }
        case target::pattern:
        {
            // The choice is handed to the engine rather than stored here; targetNorm then reads it
            // back from the queue or the current pattern.
            dsp::choosePattern(processor->engineShared(), std::clamp(kPatternSpan.fromNorm(x), 0, kNumPatterns - 1));
            break;
        }
        case target::set:
        {
            const int row = processor->currentSet().row;
            const int count = SetLibrary::get().count(row);
            if (count <= 0)
                break;
            // The time first: the frame thread loads a choice once it has rested,
            // and must not see a new choice beside an old time.
            browseChangedMs = now();
            browseCategory = row;
            browseIndex = detentOf(x, count);
            break;
        }
        default:
            break;
    }
    wake();
}

// The number of distinct positions, with 0 standing for a continuous pot or one without a target.
// An Int parameter from -12 to 12 has 25.
int Surface::potPositions(int pot) const
{
    const Target t = potTarget(pot);
    switch (t.kind)
    {
        case target::parameter:
        {
            const ParamInfo& info = params()[(size_t) t.param];
            switch (info.kind)
            {
                case Kind::Choice: return info.choices.size();
                case Kind::Bool: return 2;
                case Kind::Int: return (int) (info.max - info.min) + 1;
                case Kind::Float: return 0;
            }
            return 0;
        }
        case target::step:
            return isSynthTrack(t.track) ? (int) stepNoteChoices(t.track).size() : kDrumPadPositions;
        // The field can index the table unchecked here, since potTarget gives this kind only after
        // validField.
        case target::field: return kFieldSpans[t.field].positions();
        case target::length: return kLengthSpan.positions();
        case target::rate: return kRateSpan.positions();
        case target::page: return numPages();
        case target::pattern: return kPatternSpan.positions();
        case target::set: return SetLibrary::get().count(processor->currentSet().row);
        default: return 0;
    }
}

// Starts at 1 to skip the rest at entry 0. The strict comparison lets the earlier entry win a tie:
// with notes 0, 3 and 7 at entries 1 to 3, pitch 5 stays at entry 2. A list of two or fewer
// returns 1 without being read.
int Surface::nearestNoteIndex(const std::vector<int>& choices, int pitch) noexcept
{
    int nearest = 1;
    for (int i = 2; i < (int) choices.size(); ++i)
        if (std::abs(choices[(size_t) i] - pitch) < std::abs(choices[(size_t) nearest] - pitch))
            nearest = i;
    return nearest;
}

float Surface::setNorm(int row, int index)
{
    // A negative index counts as the first set, and one past the end is held at 1: index 9 in a
    // row of four gives 9 / 3 = 3 before the clamp.
    return std::clamp(detentNorm(std::max(index, 0), SetLibrary::get().count(row)), 0.0f, 1.0f);
}

// Where to draw the physical pot when it stands apart from the value, or -1 for no mark. In JUMP
// mode the value follows the pot, so there is nothing to show.
float Surface::potMark(int pot) const
{
    // The answers that need no target first: finding a page pot's target
    // builds its section's page list, and the editor asks for every knob at
    // every refresh.
    if (takeover.load() == takeover::jump)
        return -1.0f;
    const int raw = pots[(size_t) std::clamp(pot, 0, kNumPots - 1)].raw.load();
    // A negative raw value means the pot has not reported yet, so its place is unknown.
    if (raw < 0)
        return -1.0f;
    const Target t = potTarget(pot);
    // A range test on the numbering of the target kinds: a kind inserted between parameter and
    // rate would get a mark too. Page, pattern and set pots choose directly and need none.
    if (t.kind < target::parameter || t.kind > target::rate)
        return -1.0f;
    const float position = (float) raw / 127.0f;
    return std::abs(position - targetNorm(t)) > kMarkDistance ? position : -1.0f;
}

bool Surface::potBipolar(int pot) const
{
    const Target t = potTarget(pot);
    // Of the step fields only these two have spans that reach below zero.
    if (t.kind == target::field)
        return t.field == slot::pitch || t.field == slot::nudge;
    if (t.kind != target::parameter)
        return false;
    return parameterBipolar(t.param);
}

bool Surface::parameterBipolar(int parameter)
{
    const ParamInfo& info = params()[(size_t) parameter];
    // Zero must lie strictly inside the range, so a parameter from 0 to 1 is not bipolar, nor is
    // an Int from -12 to 12.
    return info.kind == Kind::Float && info.min < 0.0f && info.max > 0.0f;
}

juce::String Surface::parameterText(int parameter, bool compact) const
{
    return formatValue(params()[(size_t) parameter], processor->rawValue(parameter), compact);
}

juce::String Surface::potLabel(int pot) const
{
    const Target t = potTarget(pot);
    switch (t.kind)
    {
        case target::parameter:
            // Levels are named after their track instead of the parameter, both on the mixer pots
            // and on the page pots that mute mode turns into levels.
            if (pot >= kFirstLevelPot && pot < kFirstLevelPot + kNumTracks)
                return kTrackNames[pot - kFirstLevelPot];
            if (pot >= kFirstPagePot && pot < kFirstSlotPot && muteMode.load())
                return kTrackNames[pot - kFirstPagePot];
            return params()[(size_t) t.param].shortName;
        case target::step: return "STEP " + juce::String(t.step + 1);
        case target::field:
        {
            // Picks the page with the same clamp as potTarget, so the label belongs to the slot
            // that was resolved.
            const auto& pages = seqPages(section.load());
            return pages[(size_t) std::clamp(seqPage.load(), 0, (int) pages.size() - 1)].slots[pot - kFirstSlotPot].label;
        }
        case target::length: return "LENGTH";
        case target::rate: return "RATE";
        case target::page: return "PAGE";
        case target::pattern: return "PATTERN";
        case target::set: return "SET";
        default: return {};
    }
}

juce::String Surface::potValueText(int pot, bool compact) const
{
    const Target t = potTarget(pot);
    const BankTrack& track = currentTrack(t.track);
    const Step s = Step::fromWord(track.steps[(size_t) (t.step & 63)].load(std::memory_order_relaxed));
    switch (t.kind)
    {
        case target::parameter:
            return parameterText(t.param, compact);
        case target::step:
            if (! s.on)
                return isSynthTrack(t.track) ? "REST" : "OFF";
            if (! isSynthTrack(t.track))
                return s.velocity >= kAccentVelocity ? juce::String("ACCENT") : juce::String(s.velocity);
            return noteName(t.track, s.pitch) + (s.slide ? " ~" : "");
        case target::field:
            switch (t.field)
            {
                case slot::velocity: return juce::String(s.velocity);
                case slot::pitch:
                    if (isSynthTrack(t.track))
                        return noteName(t.track, s.pitch);
                    return signedText(s.pitch) + (compact ? "" : " st");
                case slot::condition: return kCondNames[s.cond];
                case slot::ratchet: return s.ratchet == 1 ? juce::String("OFF") : "x" + juce::String(s.ratchet);
                case slot::nudge:
                {
                    // Nudge is shown as a share of 48: 12 gives +25% and the limit of 24 gives
                    // +50%. The smallest nudge, 1, rounds to 2%, so ON GRID appears for zero
                    // alone.
                    const int percent = (int) std::nearbyint((float) s.nudge / 48.0f * 100.0f);
                    return percent == 0 ? juce::String("ON GRID") : signedText(percent) + "%";
                }
                case slot::gate: return juce::String(kGateNames[s.gate]) + (compact ? "" : " STEP");
                case slot::slide: return s.slide ? "ON" : "OFF";
                default: return {};
            }
        case target::length:
        {
            const int length = track.length.load(std::memory_order_relaxed);
            return juce::String(length) + (compact ? "" : " STEPS");
        }
        case target::rate:
            return kRateNames[std::clamp(track.rate.load(std::memory_order_relaxed), 0, kNumRates - 1)];
        case target::page: return currentPage().name;
        case target::pattern:
        {
            PatternBank& bank = processor->patternBank();
            const int queued = processor->engineShared().queuedPattern.load();
            const int p = queued >= 0 ? PatternBank::clampPattern(queued) : currentPatternIndex();
            juce::String name;
            {
                // The name is copied under the spin lock and the text is built after it is
                // released, which keeps the time others may spin short.
                const juce::SpinLock::ScopedLockType sl(bank.nameLock);
                name = bank.names[(size_t) p];
            }
            return juce::String(p + 1) + (name.isEmpty() ? "" : " " + name);
        }
        case target::set: return processor->currentSet().name;
        default: return {};
    }
}
} // namespace kv
