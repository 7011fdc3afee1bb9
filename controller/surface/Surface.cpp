/*
 * Keeps track of where the controller stands (section, page, pots 9..12 page, focus step) and
 * works out which pages a section has. Fixed pages come first, followed by step pages generated
 * from the track's current length, so the number of pages changes with the pattern. Selections are
 * clamped to that number, stored in atomics, remembered per section and followed by a wake of the
 * frame thread. The position travels as a short text, and restoring it ends in the same section
 * selection that a live change uses.
 */
#include "controller/surface/Surface.h"

#include "model/Choices.h"
#include "model/Pages.h"
#include "model/Params.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace kv
{
namespace
{
constexpr int kNoteOff = -999;
constexpr int kMaxSeqPage = 3;

// MIDI note of offset 0 on each track at octave 0.
constexpr int kBaseNotes[kNumTracks] = { 60, 60, 60, 60, 60, 24, 48, 60 };

// The leading decimal integer of a text, as atoi reads it, saturated to int.
int leadingInt(const juce::String& text)
{
    // Text without a leading number gives 0, and "12x" gives 12. The clamp matters where long is
    // wider than int.
    const long value = std::strtol(text.toRawUTF8(), nullptr, 10);
    return (int) std::clamp<long>(value, INT_MIN, INT_MAX);
}

// Choice and Int parameter values round halves away from zero.
int roundedValue(float value)
{
    // 2.5 becomes 3 and -2.5 becomes -3. NaN and infinity give 0 before lround sees them, since
    // its result for them is unspecified.
    return std::isfinite(value) ? (int) std::clamp(std::lround(value), -100000L, 100000L) : 0;
}
} // namespace

Surface::Surface(SurfaceHost& host, std::shared_ptr<ControllerLink> givenLink, FrameThread frames)
    : juce::Thread("Korvane surface"),
      processor(&host),
      alive(std::make_shared<std::atomic<bool>>(true))
{
    for (int d = 0; d < kNumDisplays; ++d)
        canvases[(size_t) d] = std::make_unique<OledCanvas>(d == kMainDisplay ? 64 : 32);

    takeover = std::clamp(leadingInt(processor->loadSetting("takeover", "1")), 0, 2);

    // Joining comes after the canvases and the takeover mode are set, because input may arrive
    // from here on. The frame thread starts last, as it draws into those canvases.
    link = givenLink != nullptr ? std::move(givenLink) : ControllerLink::acquire();
    link->join(*this, ControllerLink::makeClientId(), "Korvane");

    if (frames == FrameThread::start)
        startThread(juce::Thread::Priority::low);
}

Surface::~Surface()
{
    // Cleared first, so jobs already posted to the message thread find the surface gone.
    alive->store(false);
    signalThreadShouldExit();
    notify();
    // Waited for however long it takes: the frame loop looks for the exit
    // between frames, so this is one frame, or the set library's first build
    // on a slow machine. A thread killed by force would die half way through
    // it, holding what it held, and take the host down later.
    stopThread(-1);
    // Left only after the thread has stopped, since a frame may still be sending rows through the
    // link.
    link->leave(*this);
}

int Surface::currentPatternIndex() const noexcept
{
    // Read afresh on each call, so two calls in a row can name different patterns if the engine
    // switches between them.
    return PatternBank::clampPattern(processor->engineShared().currentPattern.load());
}

const BankTrack& Surface::currentTrack(int track) const noexcept
{
    return processor->patternBank().track(currentPatternIndex(), track);
}

int Surface::trackLength(int track) const noexcept
{
    return std::clamp(currentTrack(track).length.load(std::memory_order_relaxed), 0, kMaxSteps);
}

int Surface::sectionPageCount(int s) const noexcept
{
    // Must agree with the size of pageList(s), so change the two together. A track of 20 steps
    // adds (20 + 7) / 8 = 3 step pages; an empty one adds none.
    const int clamped = std::clamp(s, 0, kNumSections - 1);
    int count = (int) fixedPages(clamped).size();
    if (s < kFxSection)
        count += (trackLength(clamped) + kStepsPerPage - 1) / kStepsPerPage;
    return count;
}

std::vector<Surface::PageInfo> Surface::pageList(int s) const
{
    const int clamped = std::clamp(s, 0, kNumSections - 1);
    std::vector<PageInfo> list;
    for (const PageDef& def : fixedPages(clamped))
    {
        PageInfo info;
        info.name = def.name;
        info.title = def.title;
        info.kind = def.kind;
        std::copy(std::begin(def.potParams), std::end(def.potParams), info.potParams);
        info.toggle = def.toggle;
        info.toggleIsMute = def.toggleIsMute;
        list.push_back(info);
    }
    if (s >= kFxSection)
        return list;

    // Step pages: eight steps each, the last one as short as the track.
    const int length = trackLength(clamped);
    // Length 20 gives pages 1-8, 9-16 and 17-20, with firstStep 0, 8 and 16.
    for (int first = 0; first < length; first += kStepsPerPage)
    {
        const juce::String from(first + 1), to(std::min(first + kStepsPerPage, length));
        PageInfo info;
        info.name = "STEPS " + from + "-" + to;
        info.title = "Steps " + from + " to " + to;
        info.kind = 1;
        info.toggle = param::track(clamped, param::mute);
        info.toggleIsMute = true;
        info.firstStep = first;
        list.push_back(info);
    }
    return list;
}

Surface::PageInfo Surface::currentPage() const
{
    const auto list = pageList(section.load());
    // Clamped again here because the track may have become shorter, or the section changed, since
    // the page was stored.
    return list[(size_t) std::clamp(page.load(), 0, (int) list.size() - 1)];
}

int Surface::numPages() const noexcept
{
    return sectionPageCount(section.load());
}

void Surface::selectPage(int newPage) noexcept
{
    // Read once, so the page and its memory entry belong to the same section.
    const int s = section.load();
    const int chosen = std::clamp(newPage, 0, sectionPageCount(s) - 1);
    page = chosen;
    pageMemory[(size_t) std::clamp(s, 0, kNumSections - 1)] = chosen;
    wake();
}

void Surface::selectSection(int newSection) noexcept
{
    const int s = std::clamp(newSection, 0, kNumSections - 1);
    section = s;
    // Live MIDI plays the track shown; FX leaves it where it was.
    if (newSection < kFxSection)
        processor->engineShared().selectedTrack = s;
    seqPage = std::clamp(seqPage.load(), 0, (int) seqPages(s).size() - 1);
    // The remembered page may lie past the end if the track was shortened meanwhile.
    const int remembered = std::clamp(pageMemory[(size_t) s].load(), 0, sectionPageCount(s) - 1);
    page = remembered;
    pageMemory[(size_t) s] = remembered;
    wake();
}

void Surface::cycleSeqPage() noexcept
{
    const int n = (int) seqPages(section.load()).size();
    seqPage = n < 2 ? 0 : (seqPage.load() + 1) % n;
    wake();
}

std::vector<int> Surface::stepNoteChoices(int) const
{
    const int scale = std::clamp(roundedValue(processor->rawValue(param::grvScale)), 0, 7);
    std::vector<int> degrees;
    for (int d : choice::kScaleSteps[scale])
    {
        if (d == choice::kScaleEnd)
            break;
        degrees.push_back(d);
    }
    // Degrees 0, 3 and 7 would give -999, -12, -9, -5, 0, 3, 7, 12, 15, 19, 24.
    std::vector<int> choices { kNoteOff };
    for (int octave : { -12, 0, 12 })
        for (int d : degrees)
            choices.push_back(d + octave);
    choices.push_back(24);
    return choices;
}

juce::String Surface::noteName(int track, int offset) const
{
    const int t = std::clamp(track, 0, kNumTracks - 1);
    const int octaveParam = t == kTrackBass ? param::bassOctave : t == kTrackStab ? param::stabOctave : param::sigOctave;
    const int octave = roundedValue(processor->rawValue(octaveParam));
    const int root = roundedValue(processor->rawValue(param::grvRoot));
    // Offset -12 on a base of 60 with root 3 and octave 1 is note 63: name 63 % 12 = 3, octave
    // number 63 / 12 - 1 = 4. The lower clamp also keeps the name index from going negative.
    const int note = std::clamp(offset + kBaseNotes[t] + root + 12 * octave, 0, 127);
    return juce::String(choice::kNoteNames[note % 12]) + juce::String(note / 12 - 1);
}

juce::String Surface::positionText() const
{
    return "sec=" + juce::String(section.load()) + ";page=" + juce::String(page.load()) + ";seq="
           + juce::String(seqPage.load()) + ";focus=" + juce::String(focusStep.load());
}

void Surface::restorePosition(const juce::String& text)
{
    // A text without "sec" or "page" selects 0 for it, while a missing "seq" or "focus" leaves the
    // current value.
    int restoredSection = 0;
    int restoredPage = 0;
    for (const juce::String& item : juce::StringArray::fromTokens(text, ";", ""))
    {
        const juce::String key = item.upToFirstOccurrenceOf("=", false, false);
        const int value = leadingInt(item.fromFirstOccurrenceOf("=", false, false));
        if (key == "sec")
            restoredSection = value;
        else if (key == "page")
            restoredPage = value;
        else if (key == "seq")
            seqPage = std::clamp(value, 0, kMaxSeqPage);
        else if (key == "focus")
            focusStep = std::clamp(value, 0, kMaxSteps - 1);
    }
    const int s = std::clamp(restoredSection, 0, kNumSections - 1);
    // Stored unclamped because selectSection reads it back and clamps it to the track's length at
    // that moment: page 9 of a section with 5 pages becomes 4.
    pageMemory[(size_t) s] = restoredPage;
    selectSection(s);
}
} // namespace kv
