/*
 * Drives a Surface against a test host, with no controller hardware involved. Tests write host
 * settings, parameter values, track lengths or the surface's own fields, make a call such as
 * selectSection, restorePosition or handleMessage, and read the result back from the surface or
 * from the host's shared state. Section, page, sequencer page and focus step form one position,
 * and changing the section re-clamps the pages, so the order of calls within a test matters.
 * Surfaces in the process meet in one link that names a single owner of the controller and records
 * it in a file; the last tests follow that ownership through claims and destruction.
 */
#include "controller/TestHost.h"
#include "controller/surface/Surface.h"
#include "model/Params.h"
#include "support/AllocationCounter.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv
{
namespace
{
// Member order matters: the surface is declared last, so it is destroyed first, while the host it
// was built on and the temporary home still exist.
class SurfaceTest : public ::testing::Test
{
protected:
    // Settings are read during construction, so a test that changes host.settings must build
    // another Surface to see the effect.
    void SetUp() override { surface = std::make_unique<Surface>(host); }

    // The section number is passed on unclamped, so tests can use this helper with out-of-range
    // sections too.
    std::vector<std::string> pageNames(int s) const
    {
        std::vector<std::string> names;
        for (const auto& page : surface->pageList(s))
            names.push_back(page.name.toStdString());
        return names;
    }

    test::TempHome home;
    test::TestHost host;
    std::unique_ptr<Surface> surface;
};

TEST_F(SurfaceTest, StartsWithItsInitialState)
{
    EXPECT_EQ(surface->section.load(), 0);
    EXPECT_EQ(surface->page.load(), 0);
    EXPECT_EQ(surface->takeover.load(), 1);
    EXPECT_EQ(surface->mode.load(), Surface::Mode::Home);
    // -1 lies outside the 0 to 127 of a controller value, so it marks a pot whose position has not
    // been received yet.
    EXPECT_EQ(surface->pots[29].raw.load(), -1);
    EXPECT_EQ(surface->pots[0].targetKey.load(), -999999);
    for (int d = 0; d < Surface::kNumDisplays; ++d)
        EXPECT_EQ(surface->canvases[(size_t) d]->height, d == 15 ? 64 : 32);

    // Registered with the process's link under a fresh id, and, being the
    // only instance, the owner.
    const juce::ScopedLock sl(surface->link->clientsLock);
    // Asserted rather than expected, because entries[0] is read next and must exist.
    ASSERT_EQ(surface->link->entries.size(), 1u);
    const auto& entry = surface->link->entries[0];
    EXPECT_EQ(entry.client, surface.get());
    EXPECT_EQ(entry.label, "Korvane");
    EXPECT_TRUE(entry.id.containsOnly("0123456789abcdef"));
    EXPECT_EQ(surface->link->active, surface.get());
    EXPECT_TRUE(surface->owner.load());
    // Including the line break makes the whole first line match the id, not just its beginning.
    EXPECT_TRUE(ControllerLink::ownerFile().loadFileAsString().startsWith(entry.id + "\r\n"));
}

TEST_F(SurfaceTest, TakeoverSettingIsReadAsALeadingInteger)
{
    // Leading blanks are skipped, trailing text is ignored, and the result is clamped to 0 to 2.
    // Text without digits reads as 0, and a number too large for an integer ends at 2 instead of
    // wrapping round.
    const std::pair<const char*, int> cases[] = { { "0", 0 }, { "2", 2 },  { "7", 2 },  { "-3", 0 },
                                                  { "abc", 0 }, { "1x", 1 }, { " 2", 2 }, { "99999999999999999999", 2 } };
    for (const auto& [text, expected] : cases)
    {
        host.settings["takeover"] = text;
        Surface other(host);
        EXPECT_EQ(other.takeover.load(), expected) << text;
    }
    // A missing setting gives the default of 1, unlike unreadable text such as "abc", which gives
    // 0.
    host.settings.erase("takeover");
    Surface fallback(host);
    EXPECT_EQ(fallback.takeover.load(), 1);
}

// Step pages hold eight steps each and the last one takes the remainder: 9 steps give 1-8 and 9-9,
// 12 steps give 1-8 and 9-12.
TEST_F(SurfaceTest, PagesEndWithStepPagesAsLongAsTheTrack)
{
    struct Case
    {
        int length;
        std::vector<std::string> stepPages;
    };
    const Case cases[] = {
        { 1, { "STEPS 1-1" } },
        { 9, { "STEPS 1-8", "STEPS 9-9" } },
        { 12, { "STEPS 1-8", "STEPS 9-12" } },
        { 16, { "STEPS 1-8", "STEPS 9-16" } },
        { 64, { "STEPS 1-8", "STEPS 9-16", "STEPS 17-24", "STEPS 25-32", "STEPS 33-40", "STEPS 41-48",
                "STEPS 49-56", "STEPS 57-64" } },
    };
    for (const Case& c : cases)
    {
        host.setLength(kTrackPerc, c.length);
        std::vector<std::string> expected { "PERC", "CHANNEL" };
        expected.insert(expected.end(), c.stepPages.begin(), c.stepPages.end());
        EXPECT_EQ(pageNames(kTrackPerc), expected) << c.length;
    }

    // The kick has three fixed pages, and 12 steps add two more, hence the five asserted below
    // before the last is read.
    host.setLength(kTrackKick, 12);
    const auto pages = surface->pageList(kTrackKick);
    ASSERT_EQ(pages.size(), 5u);
    const auto& last = pages.back();
    EXPECT_EQ(last.title, "Steps 9 to 12");
    EXPECT_EQ(last.kind, 1);
    // Counted from zero, while the page's title and name count from one: step 9 is index 8.
    EXPECT_EQ(last.firstStep, 8);
    EXPECT_EQ(last.toggle, param::track(kTrackKick, param::mute));
    EXPECT_TRUE(last.toggleIsMute);
    // -1 means that no parameter is assigned to the pot; a step page assigns none.
    for (int p : last.potParams)
        EXPECT_EQ(p, -1);
    // The fixed pages come over as they are.
    EXPECT_EQ(pages[1].name, "RUMBLE");
    EXPECT_EQ(pages[1].potParams[5], param::rumDelay);
    EXPECT_EQ(pages[1].potParams[6], -1);
    EXPECT_EQ(pages[1].kind, 0);
}

TEST_F(SurfaceTest, StepPagesFollowTheCurrentPattern)
{
    host.shared.currentPattern = 5;
    // Pattern 5 is current at this point and gets 24 steps, three step pages. Pattern 0 keeps its
    // own length, so switching back shows two.
    host.setLength(kTrackBass, 24);
    EXPECT_EQ(surface->pageList(kTrackBass).size(), 3u + 3u);
    host.shared.currentPattern = 0;
    EXPECT_EQ(surface->pageList(kTrackBass).size(), 3u + 2u);
    host.shared.currentPattern = 99; // clamped to the last pattern
    EXPECT_EQ(surface->pageList(kTrackBass).size(), 3u + 2u);
}

TEST_F(SurfaceTest, FxHasNoStepPagesAndSectionsClamp)
{
    const std::vector<std::string> fx { "HALLE", "ECHO", "DUCK", "MASTER", "STROBE", "GROOVE" };
    EXPECT_EQ(pageNames(8), fx);
    // Sections clamp to 0 to 8, so 12 reads as FX and -1 as the first track.
    EXPECT_EQ(pageNames(12), fx);
    EXPECT_EQ(pageNames(-1), pageNames(0));
    EXPECT_EQ(pageNames(0).back(), "STEPS 9-16");
}

TEST_F(SurfaceTest, SelectPageClampsAndIsRemembered)
{
    surface->selectSection(kTrackHat); // HAT, CHANNEL, two step pages
    surface->selectPage(-5);
    EXPECT_EQ(surface->page.load(), 0);
    EXPECT_EQ(surface->pageMemory[kTrackHat].load(), 0);
    surface->selectPage(99);
    EXPECT_EQ(surface->page.load(), 3);
    EXPECT_EQ(surface->pageMemory[kTrackHat].load(), 3);
    EXPECT_EQ(surface->numPages(), 4);
    EXPECT_EQ(surface->currentPage().name, "STEPS 9-16");

    surface->selectSection(kFxSection);
    surface->selectPage(2);
    EXPECT_EQ(surface->currentPage().name, "DUCK");

    // Back on HAT its page returns, clamped when the track got shorter meanwhile.
    surface->selectSection(kTrackHat);
    EXPECT_EQ(surface->page.load(), 3);
    surface->selectSection(kFxSection);
    // Five steps leave one step page, so HAT has three pages and the remembered page 3 no longer
    // exists. Returning shows page 2 and also overwrites the memory with 2.
    host.setLength(kTrackHat, 5);
    surface->selectSection(kTrackHat);
    EXPECT_EQ(surface->page.load(), 2);
    EXPECT_EQ(surface->pageMemory[kTrackHat].load(), 2);
    EXPECT_EQ(surface->currentPage().name, "STEPS 1-5");
    // FX still returns to its own page 2, since the page is remembered per section.
    surface->selectSection(kFxSection);
    EXPECT_EQ(surface->page.load(), 2);
}

TEST_F(SurfaceTest, SelectSectionChoosesTheLiveTrackExceptForFx)
{
    surface->selectSection(6);
    EXPECT_EQ(surface->section.load(), 6);
    EXPECT_EQ(host.shared.selectedTrack.load(), 6);

    // 9 clamps to FX, which is not a track, so the live track stays at 6. The -1 further down
    // clamps to track 0 and does change it.
    surface->selectSection(9);
    EXPECT_EQ(surface->section.load(), kFxSection);
    EXPECT_EQ(host.shared.selectedTrack.load(), 6);
    surface->selectSection(kFxSection);
    EXPECT_EQ(host.shared.selectedTrack.load(), 6);

    surface->selectSection(-1);
    EXPECT_EQ(surface->section.load(), 0);
    EXPECT_EQ(host.shared.selectedTrack.load(), 0);

    // The focus step stays; the sequencer page is clamped to what FX has.
    surface->focusStep = 17;
    // Tracks have four sequencer pages and FX has two, so 3 becomes 1.
    surface->seqPage = 3;
    surface->selectSection(kFxSection);
    EXPECT_EQ(surface->seqPage.load(), 1);
    EXPECT_EQ(surface->focusStep.load(), 17);
}

TEST_F(SurfaceTest, CycleSeqPageWraps)
{
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i)
    {
        surface->cycleSeqPage();
        seen.push_back(surface->seqPage.load());
    }
    EXPECT_EQ(seen, (std::vector<int> { 1, 2, 3, 0, 1 }));

    // The loop left page 1, which is valid on FX too and survives the switch. With two pages the
    // next step wraps to 0.
    surface->selectSection(kFxSection);
    surface->cycleSeqPage();
    EXPECT_EQ(surface->seqPage.load(), 0);
    surface->cycleSeqPage();
    EXPECT_EQ(surface->seqPage.load(), 1);
}

// The list is -999, which is no note offset, then three octaves of the scale from -12, then the
// closing 24. A scale of n notes therefore gives 1 + 3n + 1 entries: 23 for MINOR, 38 for
// CHROMATIC, 17 for PENTATONIC.
TEST_F(SurfaceTest, StepNoteChoicesWalkTheScale)
{
    host.values[param::grvScale] = 0.0f; // MINOR
    EXPECT_EQ(surface->stepNoteChoices(5), (std::vector<int> { -999, -12, -10, -9, -7, -5, -4, -2, 0, 2, 3, 5, 7, 8,
                                                               10, 12, 14, 15, 17, 19, 20, 22, 24 }));
    host.values[param::grvScale] = 7.0f; // CHROMATIC
    const auto chromatic = surface->stepNoteChoices(0);
    EXPECT_EQ(chromatic.size(), 38u);
    EXPECT_EQ(chromatic[1], -12);
    // Chromatic offsets rise by one from index 1, so index 36 holds -12 + 35 = 23.
    EXPECT_EQ(chromatic[36], 23);
    EXPECT_EQ(chromatic[37], 24);
    host.values[param::grvScale] = 5.0f; // PENTATONIC
    EXPECT_EQ(surface->stepNoteChoices(0).size(), 1u + 15u + 1u);
    host.values[param::grvScale] = 40.0f; // out of range reads as the last scale
    EXPECT_EQ(surface->stepNoteChoices(0).size(), 38u);
}

// A name comes from a MIDI note number with C4 as 60: the track's base plus root, offset and
// twelve per octave, clamped to 0 to 127. STAB starts at 48, so offset 7, root 2 and one octave up
// give 48 + 7 + 2 + 12 = 69, which is A4. BASS at -100 stops at 0 (C-1), and the signal track at
// +200 stops at 127 (G9).
TEST_F(SurfaceTest, NoteNames)
{
    struct Case
    {
        int track;
        int offset;
        float root;
        float octave; // of the track's own octave parameter
        const char* name;
    };
    const Case cases[] = {
        { kTrackBass, 0, 0, 0, "C1" },   { kTrackBass, 0, 3, 0, "D#1" },   { kTrackBass, -100, 0, 0, "C-1" },
        { kTrackBass, 11, 0, 0, "B1" },  { kTrackBass, 0, 0, 2, "C3" },    { kTrackBass, 0, 0, -2, "C-1" },
        { kTrackStab, 0, 0, 0, "C3" },   { kTrackStab, 7, 2, 1, "A4" },    { kTrackSignal, 0, 0, 0, "C4" },
        { kTrackSignal, 1, 0, 0, "C#4" }, { kTrackSignal, 200, 0, 0, "G9" }, { kTrackKick, 0, 0, 0, "C4" },
        { 12, 0, 0, 0, "C4" },           { kTrackBass, 0, 2.5f, 0, "D#1" }, // a root of 2.5 rounds up
    };
    for (const Case& c : cases)
    {
        host.values[param::grvRoot] = c.root;
        // All three octave parameters are written in every round, so a value from an earlier case
        // cannot leak into the next.
        host.values[param::bassOctave] = c.track == kTrackBass ? c.octave : 0.0f;
        host.values[param::stabOctave] = c.track == kTrackStab ? c.octave : 0.0f;
        host.values[param::sigOctave] = c.track != kTrackBass && c.track != kTrackStab ? c.octave : 0.0f;
        EXPECT_EQ(surface->noteName(c.track, c.offset), c.name) << c.track << " " << c.offset;
    }
    // Tracks other than BASS and STAB take the signal octave.
    host.values[param::grvRoot] = 0.0f;
    host.values[param::sigOctave] = 1.0f;
    EXPECT_EQ(surface->noteName(kTrackKick, 0), "C5");
}

TEST_F(SurfaceTest, PositionTextRoundTrips)
{
    // The section goes first, because selecting it brings up that section's remembered page and
    // clamps the sequencer page; set earlier, the later values could be lost.
    surface->selectSection(kTrackStab);
    surface->selectPage(2);
    surface->seqPage = 1;
    surface->focusStep = 5;
    EXPECT_EQ(surface->positionText(), "sec=6;page=2;seq=1;focus=5");

    // A separate host shows that the restore itself selects the live track, rather than finding it
    // already set.
    test::TestHost otherHost;
    Surface restored(otherHost);
    restored.restorePosition(surface->positionText());
    EXPECT_EQ(restored.positionText(), "sec=6;page=2;seq=1;focus=5");
    EXPECT_EQ(otherHost.shared.selectedTrack.load(), kTrackStab);
}

TEST_F(SurfaceTest, RestoredPositionsAreClampedToTheSection)
{
    struct Case
    {
        const char* text;
        const char* shown; // position after the restore
    };
    // The order of keys does not matter: with page=1 ahead of sec=12 the page still lands on FX.
    // Unknown keys and entries without a value are skipped, and oversized numbers stop at the
    // upper limit, page 5 being the last of the six on FX.
    const Case cases[] = {
        // OPEN has four pages (two fixed, two step pages) and four sequencer pages.
        { "sec=3;page=9;seq=7;focus=80", "sec=3;page=3;seq=3;focus=63" },
        { "sec=8;page=4;seq=3;focus=-2", "sec=8;page=4;seq=1;focus=0" },
        { "page=1;sec=12;junk;x=y;focus=9", "sec=8;page=1;seq=0;focus=9" },
        { "", "sec=0;page=0;seq=0;focus=0" },
        { "sec=abc;page=", "sec=0;page=0;seq=0;focus=0" },
        { "sec=-4;page=-3", "sec=0;page=0;seq=0;focus=0" },
        { "sec=99999999999999999999;page=99999999999999999999", "sec=8;page=5;seq=0;focus=0" },
    };
    for (const Case& c : cases)
    {
        // Keys left out keep their current values, so each case needs a fresh surface to start
        // from zeros.
        test::TestHost otherHost;
        Surface restored(otherHost);
        restored.restorePosition(c.text);
        EXPECT_EQ(restored.positionText(), c.shown) << c.text;
    }

    // The page is remembered for its section unclamped, then clamped when shown.
    surface->restorePosition("sec=3;page=9");
    EXPECT_EQ(surface->pageMemory[3].load(), 3);
    // Keys left out keep their values.
    surface->seqPage = 2;
    surface->focusStep = 40;
    surface->restorePosition("sec=1;page=0");
    EXPECT_EQ(surface->positionText(), "sec=1;page=0;seq=2;focus=40");
}

// Takes the complete message, including the opening 0xF0 and closing 0xF7. MidiMessage copies the
// bytes, so the local vector may go.
juce::MidiMessage sysex(std::vector<uint8_t> bytes)
{
    return juce::MidiMessage(bytes.data(), (int) bytes.size());
}

TEST_F(SurfaceTest, PotPositionRequestsSetOnlyThePositions)
{
    std::vector<uint8_t> all { 0xF0, 0x7D, 0x54, 0x54, 0x11 };
    for (int k = 0; k < 35; ++k)
        all.push_back((uint8_t) (k + 90)); // some above 127: only the low seven bits count
    all.push_back(0xF7);
    surface->handleMessage(sysex(all));
    for (int k = 0; k < Surface::kNumPots; ++k)
        EXPECT_EQ(surface->pots[(size_t) k].raw.load(), (k + 90) & 0x7F) << k;
    // A reported position is not a turn of the pot: it neither picks a target, nor catches it, nor
    // counts as input.
    EXPECT_EQ(surface->pots[0].targetKey.load(), -999999);
    EXPECT_FALSE(surface->pots[0].caught.load());
    EXPECT_EQ(surface->lastInputMs.load(), 0.0);

    // A short list sets the pots it covers and leaves the rest: pot 3 keeps 3 + 90 = 93 from the
    // message before.
    surface->handleMessage(sysex({ 0xF0, 0x7D, 0x54, 0x54, 0x11, 1, 2, 3, 0xF7 }));
    EXPECT_EQ(surface->pots[2].raw.load(), 3);
    EXPECT_EQ(surface->pots[3].raw.load(), 93);

    // No positions, no command byte, and a different header byte: each is ignored, so pot 0 keeps
    // the 1 it just received.
    surface->handleMessage(sysex({ 0xF0, 0x7D, 0x54, 0x54, 0x11, 0xF7 }));
    surface->handleMessage(sysex({ 0xF0, 0x7D, 0x54, 0x54, 0xF7 }));
    surface->handleMessage(sysex({ 0xF0, 0x7D, 0x55, 0x54, 0x11, 9, 0xF7 }));
    EXPECT_EQ(surface->pots[0].raw.load(), 1);
}

TEST_F(SurfaceTest, RedrawRequestAsksForEveryRow)
{
    // Cleared first so that the flag can only come from the messages below. Command 0x12 leaves it
    // alone; 0x10 sets it, whatever bytes follow.
    surface->resendAll = false;
    surface->handleMessage(sysex({ 0xF0, 0x7D, 0x54, 0x54, 0x12, 0xF7 }));
    EXPECT_FALSE(surface->resendAll.load());
    surface->handleMessage(sysex({ 0xF0, 0x7D, 0x54, 0x54, 0x10, 4, 5, 6, 0xF7 }));
    EXPECT_TRUE(surface->resendAll.load());
}

TEST_F(SurfaceTest, ControlChangesStampTheInputTimeAndMovePots)
{
    // Neither an unassigned controller number on channel 15 nor a pot's number on channel 14
    // counts as input. Pots sit on channel 15 from controller 70 up, so 72 is pot 2 and 99 is pot
    // 29.
    surface->handleMessage(juce::MidiMessage::controllerEvent(15, 27, 64));
    surface->handleMessage(juce::MidiMessage::controllerEvent(14, 72, 64));
    EXPECT_EQ(surface->lastInputMs.load(), 0.0);
    EXPECT_EQ(surface->pots[2].raw.load(), -1);

    const double before = juce::Time::getMillisecondCounterHiRes();
    surface->handleMessage(juce::MidiMessage::controllerEvent(15, 72, 101));
    EXPECT_EQ(surface->pots[2].raw.load(), 101);
    EXPECT_GE(surface->lastInputMs.load(), before);

    // The link delivers through the same path.
    surface->controllerMessage(juce::MidiMessage::controllerEvent(15, 99, 0));
    EXPECT_EQ(surface->pots[29].raw.load(), 0);

    // Encoder, switch and buttons are controller input too.
    for (auto message : { juce::MidiMessage::controllerEvent(15, 25, 63), juce::MidiMessage::controllerEvent(15, 26, 0),
                          juce::MidiMessage::controllerEvent(15, 2, 127) })
    {
        // Reset in each round, so that every message has to set the stamp itself.
        surface->lastInputMs = 0.0;
        surface->handleMessage(message);
        EXPECT_GT(surface->lastInputMs.load(), 0.0);
    }
}

TEST_F(SurfaceTest, LosingTheControllerDropsAHeldStepKey)
{
    // Stands in for a step key held down. Gaining the controller leaves it held; losing it returns
    // both fields to -1, meaning no key. Either change asks for a full redraw.
    surface->stepPressMs = 1234.0;
    surface->heldStep = 7;
    surface->resendAll = false;
    surface->controllerOwnershipChanged(true);
    EXPECT_TRUE(surface->owner.load());
    EXPECT_TRUE(surface->resendAll.load());
    EXPECT_EQ(surface->heldStep.load(), 7);

    surface->resendAll = false;
    surface->controllerOwnershipChanged(false);
    EXPECT_FALSE(surface->owner.load());
    EXPECT_TRUE(surface->resendAll.load());
    EXPECT_EQ(surface->stepPressMs.load(), -1.0);
    EXPECT_EQ(surface->heldStep.load(), -1);
}

TEST_F(SurfaceTest, AudioThreadPathsDoNotAllocate)
{
    // The audio thread only recognises controller messages in the host's MIDI
    // and queues them; what they do happens on the frame thread.
    const auto potMove = juce::MidiMessage::controllerEvent(15, 75, 12);
    const auto buttonPress = juce::MidiMessage::controllerEvent(15, 4, 127);
    const auto positions = sysex({ 0xF0, 0x7D, 0x54, 0x54, 0x11, 1, 2, 3, 4, 0xF7 });

    // Counting starts only after the messages are built, since building the sysex allocates.
    test::AllocationCounter counter;
    for (const auto* m : { &potMove, &buttonPress, &positions })
    {
        EXPECT_TRUE(surface->isControllerMessage(*m));
        EXPECT_TRUE(surface->isControllerMessage(m->getRawData(), m->getRawDataSize()));
        EXPECT_TRUE(surface->queueFromAudio(m->getRawData(), m->getRawDataSize()));
    }
    EXPECT_EQ(counter.count(), 0);
}

TEST_F(SurfaceTest, DestroyingTheOwnerDeletesTheOwnerFileAndStopsJobs)
{
    // This copy keeps the flag readable after the surface is gone.
    const auto flag = surface->alive;
    // Without this check the last expectation would also pass if the file had never been written.
    ASSERT_TRUE(ControllerLink::ownerFile().existsAsFile());
    surface.reset();
    EXPECT_FALSE(flag->load());
    EXPECT_FALSE(ControllerLink::ownerFile().exists());
}

TEST_F(SurfaceTest, ASecondSurfaceTakesOverWhenTheOwnerGoes)
{
    auto second = std::make_unique<Surface>(host);
    EXPECT_TRUE(surface->owner.load());
    EXPECT_FALSE(second->owner.load());

    // Creating a second surface does not move ownership; a claim does, and it takes it from the
    // previous owner.
    surface->link->claim(*second);
    EXPECT_TRUE(second->owner.load());
    EXPECT_FALSE(surface->owner.load());

    // Ownership goes back first so that the surface destroyed next is the owner. The second
    // inherits it, and the file stays because an owner remains.
    surface->link->claim(*surface);
    surface.reset();
    EXPECT_TRUE(second->owner.load());
    EXPECT_TRUE(ControllerLink::ownerFile().existsAsFile());

    // The surface that did not own the controller leaves the file alone.
    auto third = std::make_unique<Surface>(host);
    // The second surface owns the controller here, so the text must still be the same once the
    // third has come and gone.
    const juce::String before = ControllerLink::ownerFile().loadFileAsString();
    third.reset();
    EXPECT_EQ(ControllerLink::ownerFile().loadFileAsString(), before);
}
} // namespace
} // namespace kv
