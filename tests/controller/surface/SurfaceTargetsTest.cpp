/*
 * Tests the Surface's target layer on a TestHost, whose values, pattern bank and shared state can
 * be set and read directly. One large table follows a pot number to its target, label, position
 * count and texts. The other tests send normalised values through setTargetNorm and read them back
 * with targetNorm or from the host, covering round trips, ties, thresholds, NaN and values out of
 * range. The result often depends on the selected section, page, focus step and scale, so a test
 * sets those up before it writes or reads.
 */
#include "controller/TestHost.h"
#include "controller/surface/Surface.h"
#include "model/Params.h"
#include "model/ValueText.h"
#include "sets/SetLibrary.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace kv
{
namespace
{
using Target = Surface::Target;

// The -1 for param is also what the pot table expects of a target that is no parameter. Param
// comes before track, so calls for steps and fields pass -1 to reach the later arguments.
Target makeTarget(int kind, int param = -1, int track = 0, int step = 0, int field = 0)
{
    Target t;
    t.kind = kind;
    t.param = param;
    t.track = track;
    t.step = step;
    t.field = field;
    return t;
}

class SurfaceTargetsTest : public ::testing::Test
{
protected:
    // Several expected texts rest on these values: the set pot shows "Deep Pressure", and with the
    // root at 0 a bass pitch of 3 reads D#1.
    void SetUp() override
    {
        surface = std::make_unique<Surface>(host, nullptr, Surface::FrameThread::manual);
        host.setCurrent(0, 3, "Deep Pressure");
        host.values[param::grvRoot] = 0.0f; // note names from C
        // The library lives as long as the process: it sees this test's empty user folder.
        SetLibrary::get().rescanUser();
    }

    // The section goes first because page numbers count within it. The defaults also matter: a
    // call that leaves out seq and mute puts the Surface back on the first sequencer page with
    // mute mode off.
    void show(int section, int page, int seq = 0, bool mute = false)
    {
        surface->selectSection(section);
        surface->selectPage(page);
        surface->seqPage = seq;
        surface->muteMode = mute;
    }

    // Replaces the whole step word in the current pattern, so fields not set in `s` go back to the
    // defaults of Step instead of keeping what was there.
    void putStep(int track, int step, const Step& s)
    {
        host.changeTrack(host.shared.currentPattern.load(), track,
                         [step, word = s.pack()](TrackData& t) { t.steps[(size_t) step] = word; });
    }

    // Decodes a copy of the stored word from the current pattern; changing the returned Step
    // leaves the bank as it was.
    Step stepAt(int track, int step) const
    {
        return Step::fromWord(host.bank.track(host.shared.currentPattern.load(), track).steps[(size_t) step].load());
    }

    // Writes `count` user sets and lets the library find them.
    static void makeUserSets(int count)
    {
        // ASSERT macros need a function that returns void, and a failure leaves this helper, not
        // the test that called it.
        ASSERT_TRUE(SetLibrary::userFolder().createDirectory());
        for (int i = 0; i < count; ++i)
        {
            Set set = Set::init();
            set.name = "User " + juce::String(i);
            ASSERT_TRUE(writeSetFile(set, SetLibrary::userFolder().getChildFile("u" + juce::String(i) + ".kvset")));
        }
        // Files on disk count for nothing until the library scans again; the check below makes
        // sure each of them was found.
        SetLibrary::get().rescanUser();
        ASSERT_EQ(SetLibrary::get().count(SetLibrary::kUserRow), count);
    }

    // Members are destroyed in reverse order, so the Surface goes before the host it was built on,
    // and the temporary home outlives both.
    test::TempHome home;
    test::TestHost host;
    std::unique_ptr<Surface> surface;
};

Step onStep(int velocity = 100)
{
    Step s;
    s.on = true;
    s.velocity = velocity;
    return s;
}

// Builds a step with a single field changed, on unless asked otherwise. withField(slot::ratchet,
// 3), for example, is an on step with a ratchet of 3 and the default velocity and pitch. A field
// outside the list changes nothing, and for slide any value but 0 means on.
Step withField(int field, int value, bool on = true)
{
    Step s;
    s.on = on;
    switch (field)
    {
        case slot::velocity: s.velocity = value; break;
        case slot::pitch: s.pitch = value; break;
        case slot::condition: s.cond = value; break;
        case slot::ratchet: s.ratchet = value; break;
        case slot::nudge: s.nudge = value; break;
        case slot::gate: s.gate = value; break;
        case slot::slide: s.slide = value != 0; break;
        default: break;
    }
    return s;
}

// Each row sets up a section, page, sequencer page and mute mode, then names a pot and everything
// the Surface should say about it. The kinds are written as plain numbers of target::, so 1 is a
// parameter, 2 a step pad, 3 a step field and 0 no target. A new row has to fill the columns in
// this order, since they are matched by position.
TEST_F(SurfaceTargetsTest, WhatEachPotControls)
{
    struct Case
    {
        const char* what;
        int section, page, seq;
        bool mute;
        int pot;
        int length; // of the section's track
        // May lie past the end of the track: focus 40 on a track of 16 steps is expected to act on
        // step index 15.
        int focus;
        int stepAt; // where `step` is written, -1 nowhere
        Step step;
        // Expected
        int kind, param, track, stepIndex, field;
        // nullptr stands for the parameter's own shortName.
        const char* label;
        // 0 where the value is continuous, and also where the pot has no target.
        int positions;
        bool bipolar;
        const char* compact; // nullptr: the parameter's own texts
        const char* full;
    };
    const int ch = param::track(kTrackOpen, param::chtone);
    // A step page holds eight steps. On KICK, page 4 is the second of them, so its pad 1 is step
    // index 8, labelled STEP 9; with a length of 12, pad 5 would be index 12 and has no target.
    // Synth pads count 23 positions in the default scale: one rest and 22 notes from an octave
    // below to two octaves above.
    const Case cases[] = {
        // Step pads; KICK has three fixed pages, so its step pages start at 3.
        { "pad 1 of STEPS 9-12", 0, 4, 0, false, 1, 12, 0, -1, {}, 2, -1, 0, 8, 0, "STEP 9", 128, false, "OFF", "OFF" },
        { "pad 5 of STEPS 9-12", 0, 4, 0, false, 5, 12, 0, -1, {}, 0, -1, 0, 0, 0, "", 0, false, "", "" },
        { "pad 8 of STEPS 9-12", 0, 4, 0, false, 8, 12, 0, -1, {}, 0, -1, 0, 0, 0, "", 0, false, "", "" },
        { "drum pad on", 0, 3, 0, false, 2, 16, 0, 1, onStep(100), 2, -1, 0, 1, 0, "STEP 2", 128, false, "100", "100" },
        { "drum pad accent", 0, 3, 0, false, 2, 16, 0, 1, onStep(112), 2, -1, 0, 1, 0, "STEP 2", 128, false, "ACCENT",
          "ACCENT" },
        { "synth pad off", 5, 3, 0, false, 1, 16, 0, -1, {}, 2, -1, 5, 0, 0, "STEP 1", 23, false, "REST", "REST" },
        { "synth pad on", 5, 3, 0, false, 1, 16, 0, 0, withField(slot::pitch, 3), 2, -1, 5, 0, 0, "STEP 1", 23, false,
          "D#1", "D#1" },
        { "synth pad sliding", 5, 3, 0, false, 1, 16, 0, 0, withField(slot::slide, 1), 2, -1, 5, 0, 0, "STEP 1", 23,
          false, "C1 ~", "C1 ~" },
        // Step fields at the focus step, clamped to the track.
        { "drum pitch at focus 40", 0, 0, 0, false, 10, 16, 40, 15, withField(slot::pitch, -5), 3, -1, 0, 15, 2,
          "PITCH", 61, true, "-5", "-5 st" },
        { "drum pitch up", 0, 0, 0, false, 10, 16, 2, 2, withField(slot::pitch, 7), 3, -1, 0, 2, 2, "PITCH", 61, true,
          "+7", "+7 st" },
        { "synth note", 6, 0, 0, false, 10, 16, 2, 2, withField(slot::pitch, 2), 3, -1, 6, 2, 2, "NOTE", 61, true, "D3",
          "D3" },
        { "velocity", 0, 0, 0, false, 9, 16, 0, 0, withField(slot::velocity, 64), 3, -1, 0, 0, 1, "VELOCITY", 127,
          false, "64", "64" },
        { "condition", 0, 0, 0, false, 11, 16, 0, 0, withField(slot::condition, 2), 3, -1, 0, 0, 3, "CONDITION", 20,
          false, "75%", "75%" },
        { "ratchet off", 0, 0, 0, false, 12, 16, 0, 0, withField(slot::ratchet, 1), 3, -1, 0, 0, 4, "RATCHET", 8, false,
          "OFF", "OFF" },
        { "ratchet 3", 0, 0, 0, false, 12, 16, 0, 0, withField(slot::ratchet, 3), 3, -1, 0, 0, 4, "RATCHET", 8, false,
          "x3", "x3" },
        { "nudge +1", 0, 0, 1, false, 9, 16, 0, 0, withField(slot::nudge, 1), 3, -1, 0, 0, 5, "NUDGE", 49, true, "+2%",
          "+2%" },
        { "nudge -24", 0, 0, 1, false, 9, 16, 0, 0, withField(slot::nudge, -24), 3, -1, 0, 0, 5, "NUDGE", 49, true,
          "-50%", "-50%" },
        { "nudge 0", 0, 0, 1, false, 9, 16, 0, 0, withField(slot::nudge, 0), 3, -1, 0, 0, 5, "NUDGE", 49, true,
          "ON GRID", "ON GRID" },
        { "no gate on a drum", 0, 0, 1, false, 10, 16, 0, -1, {}, 0, -1, 0, 0, 0, "", 0, false, "", "" },
        { "gate", 5, 0, 1, false, 10, 16, 0, 0, withField(slot::gate, 3), 3, -1, 5, 0, 6, "GATE", 16, false, "1/2",
          "1/2 STEP" },
        { "slide", 5, 0, 1, false, 11, 16, 0, 0, withField(slot::slide, 1), 3, -1, 5, 0, 7, "SLIDE", 2, false, "ON",
          "ON" },
        { "length", 0, 0, 2, false, 9, 16, 0, -1, {}, 4, -1, 0, 0, 0, "LENGTH", 64, false, "16", "16 STEPS" },
        { "rate", 0, 0, 2, false, 10, 16, 0, -1, {}, 5, -1, 0, 0, 0, "RATE", 6, false, "1/16", "1/16" },
        { "shift slot", 3, 0, 2, false, 11, 16, 0, -1, {}, 1, param::track(3, param::shift), 0, 0, 0, "SHIFT", 64,
          false, nullptr, nullptr },
        { "tempo slot in FX", 8, 0, 0, false, 9, 16, 0, -1, {}, 1, param::grvTempo, 0, 0, 0, "TEMPO", 0, false, nullptr,
          nullptr },
        // Page pots.
        { "bass octave", 5, 0, 0, false, 5, 16, 0, -1, {}, 1, param::bassOctave, 0, 0, 0, "OCTAVE", 5, false, nullptr,
          nullptr },
        { "bass filter", 5, 1, 0, false, 1, 16, 0, -1, {}, 1, param::bassFilter, 0, 0, 0, "FILTER", 3, false, nullptr,
          nullptr },
        { "mute mode pot 1", 2, 0, 0, true, 1, 16, 0, -1, {}, 1, 0, 0, 0, 0, "KICK", 0, false, nullptr, nullptr },
        { "mute mode pot 8", 2, 3, 0, true, 8, 16, 0, -1, {}, 1, 105, 0, 0, 0, "SIGNAL", 0, false, nullptr, nullptr },
        // The fixed pots.
        { "page", 0, 0, 0, false, 0, 16, 0, -1, {}, 6, -1, 0, 0, 0, "PAGE", 5, false, "KICK", "KICK" },
        { "pattern", 0, 0, 0, false, 13, 16, 0, -1, {}, 7, -1, 0, 0, 0, "PATTERN", 16, false, "1", "1" },
        { "set", 0, 0, 0, false, 14, 16, 0, -1, {}, 8, -1, 0, 0, 0, "SET", 16, false, "Deep Pressure", "Deep Pressure" },
        { "tone of OPEN", 3, 0, 0, false, 15, 16, 0, -1, {}, 1, ch, 0, 0, 0, "TONE", 0, true, nullptr, nullptr },
        { "halle send of OPEN", 3, 0, 0, false, 19, 16, 0, -1, {}, 1, ch + 4, 0, 0, 0, nullptr, 0, false, nullptr,
          nullptr },
        { "FX low", 8, 0, 0, false, 15, 16, 0, -1, {}, 1, 246, 0, 0, 0, nullptr, 0, true, nullptr, nullptr },
        { "FX high", 8, 0, 0, false, 16, 16, 0, -1, {}, 1, 247, 0, 0, 0, nullptr, 0, true, nullptr, nullptr },
        { "FX drive", 8, 0, 0, false, 17, 16, 0, -1, {}, 1, 248, 0, 0, 0, nullptr, 0, false, nullptr, nullptr },
        { "FX glue", 8, 0, 0, false, 18, 16, 0, -1, {}, 1, 249, 0, 0, 0, nullptr, 0, false, nullptr, nullptr },
        { "FX volume", 8, 0, 0, false, 19, 16, 0, -1, {}, 1, 251, 0, 0, 0, nullptr, 0, true, nullptr, nullptr },
        { "kick level", 3, 0, 0, false, 20, 16, 0, -1, {}, 1, 0, 0, 0, 0, "KICK", 0, false, nullptr, nullptr },
        { "signal level", 8, 0, 0, false, 27, 16, 0, -1, {}, 1, 105, 0, 0, 0, "SIGNAL", 0, false, nullptr, nullptr },
        { "DJ filter", 0, 0, 0, false, 28, 16, 0, -1, {}, 1, 243, 0, 0, 0, "FILTER", 0, true, nullptr, nullptr },
        { "space", 0, 0, 0, false, 29, 16, 0, -1, {}, 1, 245, 0, 0, 0, "SPACE", 0, false, nullptr, nullptr },
        { "pot 30", 0, 0, 0, false, 30, 16, 0, -1, {}, 0, -1, 0, 0, 0, "", 0, false, "", "" },
        { "pot -1", 0, 0, 0, false, -1, 16, 0, -1, {}, 0, -1, 0, 0, 0, "", 0, false, "", "" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Clears what the previous row wrote, so a row with stepAt -1 really sees an empty
        // pattern.
        host.bank.clearAll();
        // The FX section has no track, so there is no length to set.
        if (c.section < kFxSection)
            host.setLength(c.section, c.length);
        // The limit of 7 keeps the index on a track should a row for FX, section 8, ever write a
        // step.
        if (c.stepAt >= 0)
            putStep(std::min(c.section, 7), c.stepAt, c.step);
        show(c.section, c.page, c.seq, c.mute);
        surface->focusStep = c.focus;

        const Target t = surface->potTarget(c.pot);
        EXPECT_EQ(t.kind, c.kind);
        EXPECT_EQ(t.param, c.param);
        // The track is compared for kinds 2 to 5 alone, which relies on step, field, length and
        // rate having consecutive numbers. For the other kinds the table's track column is a
        // filler 0.
        if (c.kind >= target::step && c.kind <= target::rate)
        {
            EXPECT_EQ(t.track, c.track);
        }
        EXPECT_EQ(t.step, c.stepIndex);
        EXPECT_EQ(t.field, c.field);
        const juce::String label = c.label != nullptr ? juce::String(c.label) : params()[(size_t) c.param].shortName;
        EXPECT_EQ(surface->potLabel(c.pot), label);
        EXPECT_EQ(surface->potPositions(c.pot), c.positions);
        EXPECT_EQ(surface->potBipolar(c.pot), c.bipolar);
        // Both text forms are checked. For a parameter without a fixed text the expected one is
        // formatted from the host's present value, so the table need not know any parameter's
        // default.
        for (const bool compact : { true, false })
        {
            const char* text = compact ? c.compact : c.full;
            const juce::String expected =
                text != nullptr ? juce::String(text)
                                : formatValue(params()[(size_t) c.param], host.rawValue(c.param), compact);
            EXPECT_EQ(surface->potValueText(c.pot, compact), expected) << (compact ? "compact" : "long");
        }
    }
}

TEST_F(SurfaceTargetsTest, PatternTextNamesTheQueuedOrCurrentPattern)
{
    host.bank.setName(7, "BREAK");
    host.shared.currentPattern = 3;
    EXPECT_EQ(surface->potValueText(13, true), "4");
    host.shared.queuedPattern = 7;
    // Numbers shown count from 1, so index 7 reads 8. A queued pattern takes the place of the
    // current one both in the text and in the value, 7/15.
    EXPECT_EQ(surface->potValueText(13, false), "8 BREAK");
    EXPECT_FLOAT_EQ(surface->targetNorm(makeTarget(target::pattern)), 7.0f / 15.0f);
}

// Every detent of a discrete target reads back as itself.
TEST_F(SurfaceTargetsTest, EveryDetentReadsBack)
{
    // Writes detent k as k / (positions - 1) and expects the same value back. Positions listed in
    // offDetents must read 0 instead: on a drum pad, detent 2 of 128 is velocity 2, which switches
    // the step off.
    auto roundTrip = [this](const Target& t, int positions, const char* what, std::vector<int> offDetents = {})
    {
        for (int k = 0; k < positions; ++k)
        {
            const float x = (float) k / (float) (positions - 1);
            surface->setTargetNorm(t, x, false);
            const bool off = std::find(offDetents.begin(), offDetents.end(), k) != offDetents.end();
            EXPECT_NEAR(surface->targetNorm(t), off ? 0.0f : x, 1e-6f) << what << " detent " << k;
        }
    };

    for (int i = 0; i < kNumParams; ++i)
    {
        const ParamInfo& info = params()[(size_t) i];
        // Counts detents by kind; an Int from 0 to 63 has 64, both ends included. A Float has none
        // and gets 0.
        const int n = info.kind == Kind::Choice ? info.choices.size()
                      : info.kind == Kind::Bool ? 2
                      : info.kind == Kind::Int  ? (int) (info.max - info.min) + 1
                                                : 0;
        // Leaves out continuous parameters, and also keeps the division by positions - 1 away from
        // zero.
        if (n > 1)
            roundTrip(makeTarget(target::parameter, i), n, info.id.toRawUTF8());
    }

    // A drum pad below velocity 3 is off, which reads as 0.
    roundTrip(makeTarget(target::step, -1, kTrackHat, 4), 128, "drum pad", { 1, 2 });
    for (const int scale : { 0, 5, 7 })
    {
        // The scale decides how many positions a synth pad has, so the count is asked from the
        // Surface after the scale is set. It includes the rest at index 0.
        host.values[param::grvScale] = (float) scale;
        roundTrip(makeTarget(target::step, -1, kTrackStab, 4), (int) surface->stepNoteChoices(0).size(), "synth pad");
    }
    // Indexed by the slot number of the field. Velocity is slot 1, so the leading 0 is never used.
    const int fieldPositions[] = { 0, 127, 61, 20, 8, 49, 16, 2 };
    for (int field = slot::velocity; field <= slot::slide; ++field)
        roundTrip(makeTarget(target::field, -1, kTrackBass, 9, field), fieldPositions[field], "field");
    roundTrip(makeTarget(target::length, -1, kTrackPerc), 64, "length");
    roundTrip(makeTarget(target::rate, -1, kTrackPerc), 6, "rate");
    // The number of pages belongs to the selected section, so each section is shown before its
    // pages are counted.
    show(kTrackKick, 0);
    roundTrip(makeTarget(target::page), surface->numPages(), "kick page");
    show(kFxSection, 0);
    roundTrip(makeTarget(target::page), surface->numPages(), "fx page");
    roundTrip(makeTarget(target::pattern), 16, "pattern");

    // The set pot only picks: the choice reads back once it is loaded.
    const int sets = SetLibrary::get().count(2);
    // The pot picks within the current set's row, so row 2 has to be current before the loop
    // starts.
    host.setCurrent(2, 0);
    for (int k = 0; k < sets; ++k)
    {
        const float x = (float) k / (float) (sets - 1);
        surface->setTargetNorm(makeTarget(target::set), x, false);
        ASSERT_EQ(surface->browseIndex.load(), k);
        // targetNorm reports the loaded set, not the pending choice, so without this load the
        // check below would still see the previous set.
        host.loadSet(surface->browseCategory.load(), surface->browseIndex.load());
        EXPECT_NEAR(surface->targetNorm(makeTarget(target::set)), x, 1e-6f) << "set " << k;
    }
}

TEST_F(SurfaceTargetsTest, TiesGoToTheEvenNeighbour)
{
    // Rate 2.5 -> 2 (1/16), not 3.
    const Target rate = makeTarget(target::rate, -1, kTrackClap);
    // Six rates make five intervals, so 0.5 is 2.5. Rounding halves away from zero would choose 3
    // here.
    surface->setTargetNorm(rate, 0.5f, false);
    EXPECT_EQ(host.bank.track(0, kTrackClap).rate.load(), 2);

    // FX page 2.5 -> 2 (DUCK), not 3 (MASTER); remembered for the section.
    show(kFxSection, 0);
    surface->setTargetNorm(makeTarget(target::page), 0.5f, false);
    EXPECT_EQ(surface->page.load(), 2);
    EXPECT_EQ(surface->pageMemory[kFxSection].load(), 2);
    EXPECT_EQ(surface->currentPage().name, "DUCK");

    // A synth pad over CHROMATIC's 38 positions: 18.5 -> index 18, +5.
    host.values[param::grvScale] = 7.0f;
    surface->setTargetNorm(makeTarget(target::step, -1, kTrackSignal, 6), 0.5f, false);
    EXPECT_TRUE(stepAt(kTrackSignal, 6).on);
    // Index 0 is the rest and index 1 is -12, so index 18 is -12 + 17 = 5.
    EXPECT_EQ(stepAt(kTrackSignal, 6).pitch, 5);

    // A user row of six sets: 2.5 -> 2.
    makeUserSets(6);
    host.setCurrent(SetLibrary::kUserRow, 0);
    surface->setTargetNorm(makeTarget(target::set), 0.5f, false);
    EXPECT_EQ(surface->browseIndex.load(), 2);

    // The choice value itself rounds halves away from zero: 0.5 -> LADDER.
    surface->setTargetNorm(makeTarget(target::parameter, param::bassFilter), 0.25f, false);
    // Three choices make two intervals: 0.25 * 2 = 0.5. The even rule used by the targets above
    // would give 0 instead of 1.
    EXPECT_EQ(host.rawValue(param::bassFilter), 1.0f);

    // Nudge texts: 12.5 -> 12, -12.5 -> -12, 37.5 -> 38. (A step holds at
    // most 24/48 of nudge, so these are the only halves there are.)
    show(kTrackKick, 0, 1);
    surface->focusStep = 0;
    // The percentage is nudge / 48 * 100, so 6 gives 12.5 and 18 gives 37.5. The negative values
    // mirror them, since the even neighbour is the same on both sides of zero.
    const std::pair<int, const char*> nudges[] = { { 6, "+12%" }, { -6, "-12%" }, { 18, "+38%" }, { -18, "-38%" } };
    for (const auto& [nudge, text] : nudges)
    {
        putStep(kTrackKick, 0, withField(slot::nudge, nudge));
        EXPECT_EQ(surface->potValueText(9, true), text) << nudge;
    }
}

TEST_F(SurfaceTargetsTest, PadAndSlideThresholds)
{
    const Target pad = makeTarget(target::step, -1, kTrackPerc, 3);
    putStep(kTrackPerc, 3, onStep(90));
    surface->setTargetNorm(pad, 2.0f / 127.0f, false); // off, the velocity kept for next time
    EXPECT_FALSE(stepAt(kTrackPerc, 3).on);
    EXPECT_EQ(stepAt(kTrackPerc, 3).velocity, 90);
    // Rounding a half upwards would give 3 and switch the pad on, so this line guards the tie rule
    // as well as the threshold.
    surface->setTargetNorm(pad, 2.5f / 127.0f, false); // 2.5 rounds to 2: still off
    EXPECT_FALSE(stepAt(kTrackPerc, 3).on);
    surface->setTargetNorm(pad, 3.0f / 127.0f, false);
    EXPECT_TRUE(stepAt(kTrackPerc, 3).on);
    EXPECT_EQ(stepAt(kTrackPerc, 3).velocity, 3);
    EXPECT_EQ(surface->focusStep.load(), 3); // a pad edit moves the focus to its step

    // A synth pad at 0 rests and keeps its note.
    putStep(kTrackBass, 2, withField(slot::pitch, 7));
    surface->setTargetNorm(makeTarget(target::step, -1, kTrackBass, 2), 0.0f, false);
    EXPECT_FALSE(stepAt(kTrackBass, 2).on);
    EXPECT_EQ(stepAt(kTrackBass, 2).pitch, 7);
    EXPECT_EQ(surface->focusStep.load(), 2);
    // MINOR: detent 1 is an octave below, the last one two octaves up.
    surface->setTargetNorm(makeTarget(target::step, -1, kTrackBass, 2), 1.0f / 22.0f, false);
    // 1/22 is detent 1 of 23. Detent 0 is the rest, so the notes start here at -12 and end at
    // detent 22 with +24.
    EXPECT_EQ(stepAt(kTrackBass, 2).pitch, -12);
    surface->setTargetNorm(makeTarget(target::step, -1, kTrackBass, 2), 1.0f, false);
    EXPECT_EQ(stepAt(kTrackBass, 2).pitch, 24);

    // A field edit leaves the on flag and the other fields alone.
    const Target slide = makeTarget(target::field, -1, kTrackBass, 2, slot::slide);
    // Slide is on from exactly 0.5, unlike a tie rounded to even, which would give 0. The
    // nextafter call below takes the largest float under 0.5 to pin the other side of the edge.
    surface->setTargetNorm(slide, 0.5f, false);
    Step s = stepAt(kTrackBass, 2);
    EXPECT_TRUE(s.slide);
    EXPECT_TRUE(s.on);
    EXPECT_EQ(s.pitch, 24);
    surface->setTargetNorm(slide, std::nextafter(0.5f, 0.0f), false);
    EXPECT_FALSE(stepAt(kTrackBass, 2).slide);
}

TEST_F(SurfaceTargetsTest, ANaNChangesNothingButAParameter)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    putStep(kTrackBass, 5, withField(slot::pitch, 7));
    putStep(kTrackKick, 5, onStep(80));
    host.values[param::bassCutoff] = 5000.0f;
    show(kTrackKick, 1);
    // Page 1 and focus 9 are chosen so that a NaN taken as 0 would show, as would a pad edit on
    // step 5 moving the focus.
    surface->focusStep = 9;
    host.shared.currentPattern = 0;

    const Target targets[] = {
        makeTarget(target::step, -1, kTrackKick, 5),
        makeTarget(target::step, -1, kTrackBass, 5),
        makeTarget(target::field, -1, kTrackBass, 5, slot::pitch),
        makeTarget(target::field, -1, kTrackBass, 5, slot::slide),
        makeTarget(target::field, -1, kTrackKick, 5, slot::velocity),
        makeTarget(target::length, -1, kTrackKick),
        makeTarget(target::rate, -1, kTrackKick),
        makeTarget(target::page),
        makeTarget(target::pattern),
        makeTarget(target::set),
    };
    for (const Target& t : targets)
    {
        // Copied anew for each target, so a failure points at the target that caused it and does
        // not carry over to the next ones.
        const PatternData before = host.bank.copyPattern(0);
        surface->setTargetNorm(t, nan, true);
        EXPECT_TRUE(host.bank.copyPattern(0) == before) << t.kind;
        EXPECT_EQ(surface->page.load(), 1) << t.kind;
        EXPECT_EQ(surface->focusStep.load(), 9) << t.kind;
        EXPECT_EQ(host.shared.currentPattern.load(), 0) << t.kind;
        EXPECT_EQ(host.shared.queuedPattern.load(), -1) << t.kind;
        EXPECT_EQ(surface->browseIndex.load(), -1) << t.kind;
    }

    // A parameter goes to its default.
    surface->setTargetNorm(makeTarget(target::parameter, param::bassCutoff), nan, true);
    EXPECT_EQ(host.rawValue(param::bassCutoff), params()[param::bassCutoff].def);
}

TEST_F(SurfaceTargetsTest, ValuesAreClampedAndRoundedOnTheWayIn)
{
    // A logarithmic parameter maps its position exponentially.
    const ParamInfo& cutoff = params()[param::bassCutoff];
    ASSERT_TRUE(cutoff.logScale);
    surface->setTargetNorm(makeTarget(target::parameter, param::bassCutoff), 0.5f, false);
    // The position is an exponent: min * (max / min)^x. At 0.5 that is min times the square root
    // of the ratio, the geometric middle of the range.
    EXPECT_NEAR(host.rawValue(param::bassCutoff), cutoff.min * std::sqrt(cutoff.max / cutoff.min), 0.5f);
    EXPECT_NEAR(surface->targetNorm(makeTarget(target::parameter, param::bassCutoff)), 0.5f, 1e-5f);
    // Unlike NaN, values out of range and infinities do have a nearest end, and they go to it.
    surface->setTargetNorm(makeTarget(target::parameter, param::bassCutoff), 7.0f, false);
    EXPECT_EQ(host.rawValue(param::bassCutoff), cutoff.max);
    surface->setTargetNorm(makeTarget(target::parameter, param::bassCutoff), -std::numeric_limits<float>::infinity(),
                           false);
    EXPECT_EQ(host.rawValue(param::bassCutoff), cutoff.min);

    // Out-of-range norms clamp; a pitch beyond the pot's -24..36 reads past 0..1.
    surface->setTargetNorm(makeTarget(target::length, -1, kTrackOpen), 3.0f, false);
    EXPECT_EQ(host.bank.track(0, kTrackOpen).length.load(), 64);
    putStep(kTrackOpen, 0, withField(slot::pitch, 48));
    // (48 + 24) / 60 = 1.2, and -48 gives -0.4 below. Writing clamps but reading does not, so a
    // caller can tell that the note lies beyond the pot's end.
    EXPECT_FLOAT_EQ(surface->targetNorm(makeTarget(target::field, -1, kTrackOpen, 0, slot::pitch)), 72.0f / 60.0f);
    putStep(kTrackOpen, 0, withField(slot::pitch, -48));
    EXPECT_FLOAT_EQ(surface->targetNorm(makeTarget(target::field, -1, kTrackOpen, 0, slot::pitch)), -24.0f / 60.0f);
}

TEST_F(SurfaceTargetsTest, PatternPotSwitchesWhileStoppedAndQueuesWhilePlaying)
{
    const Target pattern = makeTarget(target::pattern);
    host.shared.queuedPattern = 4;
    // While stopped, the choice takes effect at once and also drops the change that was queued.
    surface->setTargetNorm(pattern, 3.0f / 15.0f, false);
    EXPECT_EQ(host.shared.currentPattern.load(), 3);
    EXPECT_EQ(host.shared.queuedPattern.load(), -1);

    host.shared.playing = true;
    surface->setTargetNorm(pattern, 7.0f / 15.0f, false);
    EXPECT_EQ(host.shared.queuedPattern.load(), 7);
    EXPECT_EQ(host.shared.currentPattern.load(), 3);
    // Back to the pattern that plays: the queued change is cancelled.
    surface->setTargetNorm(pattern, 3.0f / 15.0f, false);
    EXPECT_EQ(host.shared.queuedPattern.load(), -1);
    EXPECT_EQ(host.shared.currentPattern.load(), 3);
}

TEST_F(SurfaceTargetsTest, SetPotPicksWithinTheCurrentRow)
{
    // Time comes from this field, so the moment stamped on a choice can be checked exactly.
    surface->manualTimeMs = 500.0;
    host.setCurrent(4, 2);
    surface->setTargetNorm(makeTarget(target::set), 1.0f, false);
    EXPECT_EQ(surface->browseCategory.load(), 4);
    EXPECT_EQ(surface->browseIndex.load(), 15);
    EXPECT_EQ(surface->browseChangedMs.load(), 500.0);
    // The choice is pending, so the value shown is still the loaded set's.
    EXPECT_FLOAT_EQ(surface->targetNorm(makeTarget(target::set)), 2.0f / 15.0f);

    // An empty user row, or a row that is no row, offers nothing.
    surface->browseIndex = -1;
    surface->manualTimeMs = 900.0;
    for (const int row : { SetLibrary::kUserRow, 12, -1 })
    {
        host.setCurrent(row, 0);
        surface->setTargetNorm(makeTarget(target::set), 0.5f, false);
        EXPECT_EQ(surface->browseIndex.load(), -1) << row;
        EXPECT_EQ(surface->browseChangedMs.load(), 500.0) << row;
        EXPECT_EQ(surface->potPositions(14), 0) << row;
    }
}

TEST_F(SurfaceTargetsTest, ASetIndexLeftPastItsRowStaysOnTheBar)
{
    // Another instance deleted user sets: the current index 5 is past a row of 3.
    makeUserSets(3);
    host.setCurrent(SetLibrary::kUserRow, 5);
    // Unclamped, index 5 in a row of three would read 5/2 = 2.5. The result is held to 0..1, and
    // an index of -1 reads as 0 for the same reason.
    EXPECT_EQ(surface->targetNorm(makeTarget(target::set)), 1.0f);
    host.setCurrent(SetLibrary::kUserRow, -1);
    EXPECT_EQ(surface->targetNorm(makeTarget(target::set)), 0.0f);
}

TEST_F(SurfaceTargetsTest, PageValueFollowsTheSection)
{
    show(kTrackClap, 3); // CLAP, CHANNEL, two step pages
    EXPECT_FLOAT_EQ(surface->targetNorm(makeTarget(target::page)), 1.0f);
    // Four pages make three intervals, so 1/3 is page 1, which is also stored as the section's
    // remembered page.
    surface->setTargetNorm(makeTarget(target::page), 1.0f / 3.0f, false);
    EXPECT_EQ(surface->page.load(), 1);
    EXPECT_EQ(surface->pageMemory[kTrackClap].load(), 1);
    EXPECT_EQ(surface->potValueText(0, true), "CHANNEL");
    // A page left past a shortened track reads as the last page.
    surface->selectPage(3);
    // Four steps need just one step page, so CLAP drops to three pages while the Surface still
    // stands on index 3. The order matters: the page has to be chosen while it still exists.
    host.setLength(kTrackClap, 4);
    EXPECT_FLOAT_EQ(surface->targetNorm(makeTarget(target::page)), 1.0f);
}
} // namespace
} // namespace kv
