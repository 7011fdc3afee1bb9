// The STAB synth: chord shapes and voicings, voice choice and stealing, strum,
// the envelope's end, and the dispatch of chord-offs.

#include "dsp/SignalTools.h"
#include "dsp/SnapshotValues.h"
#include "dsp/synths/StabTrack.h"

#include <gtest/gtest.h>

#include <vector>

namespace kv::dsp
{
namespace
{
struct StabRig
{
    StabTrack track;
    Snapshot s = SnapshotSanitiser().defaults();
    std::vector<float> left, right;
    int nextId = 1;

    StabRig() { track.prepare(48000.0); }

    void set(int index, float v) { s.values[static_cast<size_t>(index)] = v; }

    int chord(int root, float velocity = 0.8f)
    {
        track.chordOn(root, velocity, nextId, s);
        return nextId++;
    }

    void render(int n, int block = 512)
    {
        std::vector<float> l(static_cast<size_t>(n)), r(static_cast<size_t>(n));
        for (int at = 0; at < n; at += block)
            track.render(l.data() + at, r.data() + at, std::min(block, n - at), s);
        left.insert(left.end(), l.begin(), l.end());
        right.insert(right.end(), r.begin(), r.end());
    }
};

TEST(Stab, ChordShapesAndVoicings)
{
    struct Case
    {
        int chord;
        float voicing;
        std::vector<int> offsets;
    };
    const Case cases[] = {
        { 0, 0.0f, { 0 } },                          // SINGLE stays one note at any voicing
        { 0, 1.0f, { 0 } },
        { 3, 0.3f, { 0, 3, 7, 10, 14 } },            // MINOR 9 as written
        { 1, 0.5f, { 0, 15, 7 } },                   // the inner notes go up an octave
        { 12, 0.34f, { 0, 24 } },                    // OCTAVE spreads to two octaves
        { 12, 1.0f, { 0, 24 } },                     // two notes: neither top nor root moves
        { 1, 0.7f, { 0, 15, 19 } },                  // the top rises a further octave
        { 1, 0.86f, { -12, 15, 19 } },               // and the root drops one
        { 4, 0.9f, { -12, 15, 7, 22, 14, 41 } },     // MINOR 11, six notes
        { 15, 0.66f, { 0, 13, 5, 20 } },             // DARK at the edge of the second band
        { 99, 0.0f, { 0, 1, 5, 8 } },                // out of range: the last row
    };
    for (const Case& c : cases)
    {
        std::array<int, 6> offsets {};
        const int count = stabChordOffsets(c.chord, c.voicing, offsets);
        EXPECT_EQ(std::vector<int>(offsets.begin(), offsets.begin() + count), c.offsets)
            << "chord " << c.chord << " voicing " << c.voicing;
    }
}

TEST(Stab, SeventeenthNoteStealsTheOldestAndPrefersAReleasedVoice)
{
    StabRig r;
    r.set(param::stabChord, 0.0f); // SINGLE: one voice per chord
    r.set(param::stabSustain, 1.0f);
    for (int i = 0; i < 16; ++i)
        r.chord(40 + i);
    r.render(64);
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(r.track.voice(i).note, 40 + i);

    // All held: the oldest goes.
    const int stolen = r.chord(70);
    EXPECT_EQ(r.track.voice(0).note, 70);
    EXPECT_EQ(r.track.voice(0).chordId, stolen);
    EXPECT_TRUE(r.track.voice(0).held);

    // A released voice goes before any held one, even an older held one.
    r.track.chordOff(6); // the chord on voice 5
    r.render(64);
    ASSERT_TRUE(r.track.voice(5).active);
    ASSERT_FALSE(r.track.voice(5).held);
    r.chord(71);
    EXPECT_EQ(r.track.voice(5).note, 71);
    EXPECT_EQ(r.track.voice(1).note, 41);

    // Held again everywhere: voice 1 is now the oldest. The steal keeps its
    // level, so the new note takes over without a click.
    const float before = r.track.voice(1).level;
    ASSERT_GT(before, 0.5f);
    r.chord(72);
    EXPECT_EQ(r.track.voice(1).note, 72);
    EXPECT_EQ(r.track.voice(1).level, before);
}

TEST(Stab, StrumDelaysEachPositionBy35MsAtFullStrum)
{
    StabRig r;
    r.set(param::stabChord, 4.0f); // six notes
    r.set(param::stabStrum, 1.0f);
    r.chord(48);
    int rendered = 0;
    for (int l = 0; l < 6; ++l)
    {
        const int onset = 1680 * l; // 0.035 s at 48 kHz per position: the sixth waits 8400 samples
        r.render(onset - rendered);
        EXPECT_EQ(r.track.voice(l).level, 0.0f) << l;
        r.render(1);
        rendered = onset + 1;
        EXPECT_GT(r.track.voice(l).level, 0.0f) << l;
        if (l + 1 < 6)
        {
            EXPECT_EQ(r.track.voice(l + 1).level, 0.0f) << l;
        }
    }
}

// Twelve voices over both groups of lanes, with a strum, a slow attack and a
// release that ends the first chord: the strum waits, the attacks' ends and
// the voices' ends fall elsewhere within a pass at each block size, and the
// output keeps its bits.
TEST(Stab, EveryBlockSizeGivesTheSameBits)
{
    const auto play = [](int block)
    {
        StabRig r;
        r.set(param::stabChord, 4.0f); // six notes
        r.set(param::stabStrum, 0.6f);
        r.set(param::stabAttack, 0.01f);
        r.set(param::stabSustain, 0.3f);
        r.set(param::stabRelease, 0.02f);
        const int first = r.chord(48);
        r.render(3000, block);
        r.chord(55, 0.5f);
        r.render(3000, block);
        r.track.chordOff(first);
        r.render(6000, block);
        EXPECT_FALSE(r.track.voice(0).active);
        EXPECT_TRUE(r.track.voice(11).active);
        r.left.insert(r.left.end(), r.right.begin(), r.right.end());
        return r.left;
    };
    const std::vector<float> reference = play(64);
    ASSERT_GT(test::peak(reference), 0.05);
    for (const int block : { 1, 37, 512 })
        EXPECT_EQ(play(block), reference) << "blocks of " << block;
}

TEST(Stab, ChordOffReleasesOnlyItsChordAndTheReleaseEndsTheVoices)
{
    StabRig r;
    r.set(param::stabChord, 1.0f); // MINOR, three notes
    r.set(param::stabSustain, 0.5f);
    r.set(param::stabRelease, 0.05f);
    const int a = r.chord(48);
    r.chord(55);
    r.render(4800);
    r.track.chordOff(a);
    r.render(4800); // 0.1 s: two release times, far below the end level
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(r.track.voice(i).active) << i;
    for (int i = 3; i < 6; ++i)
        EXPECT_TRUE(r.track.voice(i).active && r.track.voice(i).held) << i;

    r.track.allOff();
    EXPECT_TRUE(r.track.busy()) << "all-off releases, the voices still ring";
    r.render(4800);
    EXPECT_FALSE(r.track.busy());
    r.left.clear();
    r.render(512);
    EXPECT_EQ(test::peak(r.left), 0.0);
}

TEST(Stab, WithSustainZeroHeldVoicesEndByTheirDecay)
{
    StabRig r;
    r.set(param::stabSustain, 0.0f);
    r.set(param::stabDecay, 0.1f);
    r.chord(48);
    r.render(24000);
    EXPECT_FALSE(r.track.busy());
    EXPECT_TRUE(r.track.voice(0).held);
}

TEST(Stab, ResetSilencesAtOnceAndDriveLeavesSilenceAlone)
{
    StabRig r;
    r.set(param::stabDrive, 1.0f);
    r.chord(48);
    r.render(2400);
    EXPECT_GT(test::peak(r.left), 0.05);
    r.track.reset();
    EXPECT_FALSE(r.track.busy());
    r.left.clear();
    r.render(512);
    EXPECT_EQ(test::peak(r.left), 0.0);
}
} // namespace
} // namespace kv::dsp
