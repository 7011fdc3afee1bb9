// Step scheduling, checked on the trace of dispatched events at 48 kHz and
// 120 BPM (24000 samples a beat, 6000 a sixteenth).
//
// Timing is checked to the exact sample, with no tolerance: the own clock
// counts samples instead of summing chunk lengths, and event offsets carry a
// millionth of a sample of slack, so a step whose time falls on a sample never
// lands one sample early.

#include "dsp/EngineHarness.h"

#include <gtest/gtest.h>

namespace kv::test
{
namespace
{
using dsp::EventType;

std::vector<int64_t> samplesOf(const std::vector<TraceEvent>& events)
{
    std::vector<int64_t> out;
    for (const auto& e : events)
        out.push_back(e.sample);
    return out;
}

std::vector<float> velocitiesOf(const std::vector<TraceEvent>& events)
{
    std::vector<float> out;
    for (const auto& e : events)
        out.push_back(e.velocity);
    return out;
}

Step onStep(int velocity = 100)
{
    Step s;
    s.on = true;
    s.velocity = velocity;
    return s;
}

TEST(Scheduler, StepsLandOnTheirSamplesAndLoop)
{
    EngineHarness h;
    h.setSteps(0, kTrackKick, { 0, 4, 8, 12 });
    h.setTrack(0, kTrackHat, 3, 0); // three 1/32 steps: 3000 samples each, loop of 9000
    h.setSteps(0, kTrackHat, { 1 });
    h.play();
    h.runToBeat(8.0);
    EXPECT_EQ(samplesOf(h.events(kTrackKick)),
              (std::vector<int64_t> { 0, 24000, 48000, 72000, 96000, 120000, 144000, 168000 }));
    const auto hats = samplesOf(h.events(kTrackHat));
    ASSERT_GE(hats.size(), 3u);
    EXPECT_EQ(hats[0], 3000);
    EXPECT_EQ(hats[1], 12000);
    EXPECT_EQ(hats[2], 21000);
    for (const auto& e : h.events(kTrackKick))
        EXPECT_FLOAT_EQ(e.velocity, 100.0f / 127.0f);
}

TEST(Scheduler, EuclideanFillPlaysEmptyWordsAtDefaultVelocityAndAccents)
{
    EngineHarness h;
    h.setTrack(0, kTrackPerc, 8, 2);
    Step quiet = onStep(40);
    h.setStep(0, kTrackPerc, 6, quiet); // an on word keeps its own velocity under the fill
    h.set(param::track(kTrackPerc, param::pulses), 3);
    h.set(param::track(kTrackPerc, param::accents), 1);
    h.play();
    h.runToBeat(2.0); // one loop of eight sixteenths
    const auto perc = h.events(kTrackPerc);
    EXPECT_EQ(samplesOf(perc), (std::vector<int64_t> { 0, 18000, 36000 }));
    EXPECT_EQ(velocitiesOf(perc), (std::vector<float> { 1.0f, 100.0f / 127.0f, 40.0f / 127.0f }));
}

TEST(Scheduler, ShiftMovesTheWordsNotTheFill)
{
    EngineHarness h;
    h.setTrack(0, kTrackKick, 8, 2);
    h.setStep(0, kTrackKick, 0, onStep(50));
    h.set(param::track(kTrackKick, param::shift), 2);
    h.play();
    h.runToBeat(2.0);
    EXPECT_EQ(samplesOf(h.events(kTrackKick)), (std::vector<int64_t> { 12000 }));

    // With a fill, hits stay on their positions and read the shifted words.
    EngineHarness e;
    e.setTrack(0, kTrackKick, 8, 2);
    e.setStep(0, kTrackKick, 0, onStep(50));
    e.set(param::track(kTrackKick, param::shift), 3);
    e.set(param::track(kTrackKick, param::pulses), 3);
    e.play();
    e.runToBeat(2.0);
    const auto kicks = e.events(kTrackKick);
    EXPECT_EQ(samplesOf(kicks), (std::vector<int64_t> { 0, 18000, 36000 }));
    EXPECT_EQ(velocitiesOf(kicks), (std::vector<float> { 100.0f / 127.0f, 50.0f / 127.0f, 100.0f / 127.0f }));
}

TEST(Scheduler, SwingDelaysOddStraightStepsOnly)
{
    struct Case
    {
        int rate;
        float swing;
        bool on;
        int64_t step;      // samples per step
        int64_t oddDelay;  // extra samples on odd steps
    };
    const Case cases[] = {
        { 2, 0.75f, true, 6000, 3000 },  // 1/16: half a step later
        { 2, 0.54f, true, 6000, 480 },   // 2 * 0.04 of a step
        { 2, 0.75f, false, 6000, 0 },    // track swing off
        { 1, 0.75f, true, 4000, 0 },     // 1/16T never swings
        { 3, 0.75f, true, 8000, 0 },     // 1/8T never swings
        { 4, 0.75f, true, 12000, 6000 }, // 1/8
    };
    for (const Case& c : cases)
    {
        EngineHarness h;
        h.setTrack(0, kTrackHat, 16, c.rate);
        h.setSteps(0, kTrackHat, { 0, 1, 2, 3 });
        h.set(param::grvSwing, c.swing);
        h.set(param::track(kTrackHat, param::swing), c.on ? 1.0f : 0.0f);
        h.play();
        h.runToBeat(2.0);
        EXPECT_EQ(samplesOf(h.events(kTrackHat)),
                  (std::vector<int64_t> { 0, c.step + c.oddDelay, 2 * c.step, 3 * c.step + c.oddDelay }))
            << "rate " << c.rate << " swing " << c.swing;
    }
}

TEST(Scheduler, NudgeReachesIntoThePreviousChunkAndLoop)
{
    // Step 0 nudged half a step early: it sounds half a step before each loop
    // point, in whichever chunk holds that time. The very first one would fall
    // before the start and is not played.
    for (const int block : { 64, 512, 1000 })
    {
        EngineHarness h;
        Step early = onStep();
        early.nudge = -24;
        h.setStep(0, kTrackClap, 0, early);
        Step late = onStep();
        late.nudge = 24;
        h.setStep(0, kTrackClap, 5, late);
        h.play();
        h.runToBeat(8.5, block);
        EXPECT_EQ(samplesOf(h.events(kTrackClap)),
                  (std::vector<int64_t> { 33000, 93000, 129000, 189000 }))
            << "block " << block;
    }
}

TEST(Scheduler, RatchetsRepeatWithinTheStep)
{
    EngineHarness h;
    Step r3 = onStep(127);
    r3.ratchet = 3;
    h.setStep(0, kTrackKick, 0, r3);
    Step r8 = onStep(127);
    r8.ratchet = 8;
    h.setStep(0, kTrackOpen, 0, r8);
    Step bass = onStep(127);
    bass.ratchet = 3;
    bass.gate = 7; // a whole step, capped to 0.9 of each repeat
    h.setStep(0, kTrackBass, 0, bass);
    h.play();
    h.runToBeat(1.0);

    const auto kicks = h.events(kTrackKick);
    EXPECT_EQ(samplesOf(kicks), (std::vector<int64_t> { 0, 2000, 4000 }));
    EXPECT_EQ(velocitiesOf(kicks), (std::vector<float> { 1.0f, 0.82f, 0.82f }));
    EXPECT_EQ(h.events(kTrackOpen).size(), 8u);
    EXPECT_EQ(h.events(kTrackOpen).back().sample, 7 * 750);

    std::vector<int64_t> ons, offs;
    for (const auto& e : h.events(kTrackBass))
        (e.type == EventType::NoteOn ? ons : offs).push_back(e.sample);
    EXPECT_EQ(ons, (std::vector<int64_t> { 0, 2000, 4000 }));
    EXPECT_EQ(offs, (std::vector<int64_t> { 1800, 3800, 5800 }));
    EXPECT_EQ(h.engine().shared.hitCount[kTrackKick].load(), 3);
    EXPECT_EQ(h.engine().shared.hitCount[kTrackBass].load(), 3) << "note-offs are not counted";
}

TEST(Scheduler, ConditionsCountLoopsFromTheStart)
{
    // A one-step track at 1/4: every beat is a loop.
    struct Case
    {
        int cond;
        bool fill;
        unsigned loops; // bit d: plays in loop d
    };
    const Case cases[] = {
        { 0, false, 0xFF },  { 6, false, 0x55 },  { 7, false, 0xAA },  { 8, false, 0x49 },  { 9, false, 0x92 },
        { 10, false, 0x24 }, { 11, false, 0x11 }, { 12, false, 0x22 }, { 13, false, 0x44 }, { 14, false, 0x88 },
        { 15, false, 0x01 }, { 16, false, 0x00 }, { 16, true, 0xFF },  { 17, false, 0xFF }, { 17, true, 0x00 },
        { 18, false, 0x01 }, { 19, false, 0xFE },
    };
    for (const Case& c : cases)
    {
        EngineHarness h;
        h.setTrack(0, kTrackPerc, 1, 5);
        Step s = onStep();
        s.cond = c.cond;
        h.setStep(0, kTrackPerc, 0, s);
        h.engine().shared.fill.store(c.fill);
        h.play();
        h.runToBeat(8.0);
        unsigned played = 0;
        for (const auto& e : h.events(kTrackPerc))
            played |= 1u << (e.sample / 24000);
        EXPECT_EQ(played, c.loops) << "condition " << c.cond << " fill " << c.fill;
    }
}

TEST(Scheduler, ChanceDrawsEvenForMutedTracksButNotForFailedConditions)
{
    // The HAT's random outcome must not depend on what happens on the CLAP,
    // as long as the CLAP draws the same numbers.
    auto hatTrace = [](bool clapMuted, int clapCond, float clapChance)
    {
        EngineHarness h;
        h.setTrack(0, kTrackHat, 16, 2);
        h.setTrack(0, kTrackClap, 16, 2);
        for (int i = 0; i < 16; ++i)
        {
            h.setStep(0, kTrackHat, i, onStep());
            Step clap = onStep();
            clap.cond = clapCond;
            h.setStep(0, kTrackClap, i, clap);
        }
        h.set(param::track(kTrackHat, param::chance), 0.5f);
        h.set(param::track(kTrackClap, param::chance), clapChance);
        h.set(param::track(kTrackClap, param::mute), clapMuted ? 1.0f : 0.0f);
        h.play();
        h.runToBeat(16.0);
        return std::make_pair(samplesOf(h.events(kTrackHat)), h.events(kTrackClap).size());
    };
    const auto [audible, clapsPlayed] = hatTrace(false, 0, 0.5f);
    const auto [muted, clapsMuted] = hatTrace(true, 0, 0.5f);
    EXPECT_EQ(audible, muted) << "muting the clap changed the hat's luck";
    EXPECT_EQ(clapsMuted, 0u);
    EXPECT_GT(clapsPlayed, 16u);
    EXPECT_LT(clapsPlayed, 48u);
    EXPECT_GT(audible.size(), 16u);
    EXPECT_LT(audible.size(), 48u);

    // A clap whose condition never passes draws nothing: the hat then gets
    // the same numbers as with no clap drawing at all.
    const auto [neverClap, none] = hatTrace(false, 16, 0.5f);
    const auto [alwaysClap, all] = hatTrace(false, 0, 1.0f);
    EXPECT_EQ(none, 0u);
    EXPECT_EQ(all, 64u);
    EXPECT_EQ(neverClap, alwaysClap);
    EXPECT_NE(neverClap, audible);
}

TEST(Scheduler, SoloAndMuteDecideWhichTracksSound)
{
    EngineHarness h;
    for (int t = 0; t < 5; ++t)
        h.setSteps(0, t, { 0 });
    h.set(param::track(kTrackClap, param::solo), 1.0f);
    h.set(param::track(kTrackHat, param::solo), 1.0f);
    h.set(param::track(kTrackHat, param::mute), 1.0f); // muted wins over solo
    h.play();
    h.runToBeat(1.0);
    EXPECT_TRUE(h.events(kTrackKick).empty());
    EXPECT_EQ(h.events(kTrackClap).size(), 1u);
    EXPECT_TRUE(h.events(kTrackHat).empty());
    EXPECT_TRUE(h.events(kTrackOpen).empty());
}

TEST(Scheduler, SynthNotesFollowKeyScaleAndBase)
{
    struct Case
    {
        int track;
        int pitch;
        int scale;
        int root;
        int note;
    };
    const Case cases[] = {
        { kTrackStab, 0, 0, 9, 57 },   // A: 9 + 48
        { kTrackBass, 6, 0, 9, 38 },   // MINOR: 6 goes down to 5; 9 + 24 + 5
        { kTrackBass, 6, 7, 0, 30 },   // CHROMATIC keeps 6
        { kTrackSignal, -1, 0, 0, 58 },// MINOR -1 -> -2; 60 - 2
        { kTrackSignal, 4, 4, 2, 66 }, // MAJOR keeps 4; 2 + 60 + 4
    };
    for (const Case& c : cases)
    {
        EngineHarness h;
        Step s = onStep();
        s.pitch = c.pitch;
        h.setStep(0, c.track, 0, s);
        h.set(param::grvScale, static_cast<float>(c.scale));
        h.set(param::grvRoot, static_cast<float>(c.root));
        h.play();
        h.runToBeat(1.0);
        const auto events = h.events(c.track);
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].note, c.note) << "track " << c.track << " pitch " << c.pitch;
    }
}

TEST(Scheduler, StabChordsCarryTheirIdentityToTheirRelease)
{
    EngineHarness h;
    Step chord = onStep();
    chord.gate = 10; // 2 steps
    h.setStep(0, kTrackStab, 0, chord);
    h.setStep(0, kTrackStab, 1, chord); // overlaps the first
    h.play();
    h.runToBeat(1.0);
    const auto stab = h.events(kTrackStab);
    ASSERT_EQ(stab.size(), 4u);
    EXPECT_EQ(stab[0].type, EventType::ChordOn);
    EXPECT_EQ(stab[1].type, EventType::ChordOn);
    EXPECT_EQ(stab[1].sample, 6000);
    EXPECT_EQ(stab[2].type, EventType::ChordOff);
    EXPECT_EQ(stab[2].sample, 12000);
    EXPECT_EQ(stab[2].id, stab[0].id);
    EXPECT_EQ(stab[3].sample, 18000);
    EXPECT_EQ(stab[3].id, stab[1].id);
    EXPECT_NE(stab[0].id, stab[1].id);
    EXPECT_EQ(h.engine().shared.hitCount[kTrackStab].load(), 2);
}

TEST(Scheduler, SlideHandsOverLegatoAndTheLateOffIsIgnored)
{
    EngineHarness h;
    Step slide = onStep();
    slide.slide = true;
    h.setStep(0, kTrackBass, 0, slide);
    h.setStep(0, kTrackBass, 1, onStep());
    h.play();
    h.runToBeat(1.0);
    const auto bass = h.events(kTrackBass);
    ASSERT_EQ(bass.size(), 4u);
    EXPECT_EQ(bass[0].type, EventType::NoteOn);
    EXPECT_FALSE(bass[0].legato);
    EXPECT_EQ(bass[1].type, EventType::NoteOn);
    EXPECT_EQ(bass[1].sample, 6000);
    EXPECT_TRUE(bass[1].legato) << "the slid note is still sounding";
    EXPECT_EQ(bass[2].type, EventType::NoteOff);
    EXPECT_EQ(bass[2].sample, 6240); // 1.04 steps
    EXPECT_FALSE(bass[2].applied) << "the first note's off no longer matches";
    EXPECT_EQ(bass[3].type, EventType::NoteOff);
    EXPECT_EQ(bass[3].sample, 6000 + 3000); // default gate: half a step
    EXPECT_TRUE(bass[3].applied);
}

TEST(Scheduler, StepPositionsHoldThroughPreRollJumpsAndLengthChanges)
{
    // Step 2 of a five-step 1/16 track (6000 samples a step) under the host:
    // a pre-roll through beat 0, a loop back to it, then a length of three.
    // Each chunk's scan follows on from the last one's position in the loop;
    // each of these moves must find it anew.
    for (const int block : { 37, 64, 512 })
    {
        EngineHarness h;
        h.setTrack(0, kTrackKick, 5, 2);
        h.setSteps(0, kTrackKick, { 2 });
        h.runHost(3 * 24000, block, -2.0, 120.0); // steps -8..3: -8, -3 and 2 play
        h.runHost(4 * 24000, block, -2.0, 120.0); // back to step -8, on to 7: -8, -3, 2 and 7
        h.setTrack(0, kTrackKick, 3, 2);
        h.runHost(2 * 24000, block, 2.0, 120.0); // steps 8..15, three long: 8, 11 and 14
        EXPECT_EQ(samplesOf(h.events(kTrackKick)), (std::vector<int64_t> { 0, 30000, 60000, 72000, 102000, 132000,
                                                                            162000, 168000, 186000, 204000 }))
            << "block " << block;
    }
}
} // namespace
} // namespace kv::test
