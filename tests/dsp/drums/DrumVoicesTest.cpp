// What every CLAP, HAT, OPEN and PERC model shares: when a hit ends, that its
// render does not depend on the block size, where its random draws come from,
// and how the engine plays, chokes and waits for the four tracks.

#include "DrumRig.h"
#include "dsp/EngineHarness.h"
#include "dsp/SignalTools.h"
#include "dsp/drums/ClapTrack.h"
#include "dsp/drums/MetalTrack.h"
#include "dsp/drums/PercTrack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace kv::dsp
{
namespace
{
constexpr double kRate = 48000.0;

struct Rendered
{
    std::vector<float> left, right;
    int length = 0;     // samples up to the last one written
    bool silent = false; // both voices ended
};

// Renders hits on one model of one track, at catalogue defaults unless `tweak`
// changes them. Blocks are `block` long, or random lengths up to 700 when 0.
template <typename Track, typename... Args>
Rendered play(int modelParam, int model, int samples, int block, std::initializer_list<int> hitsAt,
              const std::function<void(Snapshot&)>& tweak, Args... trackArgs)
{
    test::DrumRig<Track> rig(kRate, trackArgs...);
    rig.set(modelParam, static_cast<float>(model));
    if (tweak)
        tweak(rig.s);
    Rng sizes { 99 };
    auto next = hitsAt.begin();
    while (static_cast<int>(rig.left.size()) < samples)
    {
        const int at = static_cast<int>(rig.left.size());
        if (next != hitsAt.end() && *next == at)
        {
            rig.hit();
            ++next;
        }
        int n = block > 0 ? block : 1 + static_cast<int>(sizes.uniform() * 700.0f);
        if (next != hitsAt.end())
            n = std::min(n, *next - at);
        rig.render(std::min(n, samples - at), n);
    }
    return { rig.left, rig.right, rig.soundingLength(), rig.track.isSilent() };
}

struct ModelRow
{
    const char* name;
    int track;
    int model;
    int modelParam;
};

Rendered playRow(const ModelRow& row, int samples, int block, std::initializer_list<int> hitsAt,
                 const std::function<void(Snapshot&)>& tweak = {})
{
    switch (row.track)
    {
        case kTrackClap: return play<ClapTrack>(row.modelParam, row.model, samples, block, hitsAt, tweak);
        case kTrackHat: return play<MetalTrack>(row.modelParam, row.model, samples, block, hitsAt, tweak, false);
        case kTrackOpen: return play<MetalTrack>(row.modelParam, row.model, samples, block, hitsAt, tweak, true);
        default: return play<PercTrack>(row.modelParam, row.model, samples, block, hitsAt, tweak);
    }
}

// Samples until an envelope starting at `level` and falling 60 dB in
// `seconds` is at or below 1e-4.
int fall(double level, double seconds)
{
    return static_cast<int>(std::ceil(std::log(level / 1e-4) / 6.9078 * seconds * kRate));
}

TEST(DrumVoices, EachModelEndsWhenItsEnvelopeHasFallenAtDefaults)
{
    // At defaults: clap decay 0.25 s, hat 0.06 s, open 0.45 s, perc 0.3 s.
    // The CLAP tail starts with the fourth burst at 30 ms; CLAP and SNAP then
    // let their room ring out, which takes a few milliseconds more.
    const int clapTail = 1440 + 1 + fall(0.85, 0.25);
    struct Case
    {
        ModelRow row;
        int expected;
        int roomSlack;
    };
    const Case cases[] = {
        { { "CLAP", kTrackClap, 0, param::clapModel }, clapTail, 480 },
        { { "SNARE", kTrackClap, 1, param::clapModel }, fall(1, 0.25), 0 }, // noise outlasts the tone
        { { "RIM", kTrackClap, 2, param::clapModel }, fall(1, 0.25 * 0.35), 0 },
        { { "SNAP", kTrackClap, 3, param::clapModel }, fall(1, 0.02 + 0.12 * 0.25), 480 },
        { { "808", kTrackHat, 0, param::hatModel }, fall(1, 0.06), 0 },
        { { "909", kTrackHat, 1, param::hatModel }, fall(1, 0.06), 0 },
        { { "METAL", kTrackHat, 2, param::hatModel }, fall(1, 0.06), 0 },
        { { "NOISE", kTrackHat, 3, param::hatModel }, fall(1, 0.06), 0 },
        { { "OPEN", kTrackOpen, 0, param::openModel }, fall(1, 0.45), 0 },
        { { "RIDE", kTrackOpen, 1, param::openModel }, fall(1, 0.45), 0 },
        { { "CRASH", kTrackOpen, 2, param::openModel }, fall(1, 0.45), 0 },
        { { "SHAKER", kTrackOpen, 3, param::openModel }, fall(1, 0.45), 0 },
        { { "TOM", kTrackPerc, 0, param::percModel }, fall(1, 0.3), 0 },
        { { "CONGA", kTrackPerc, 1, param::percModel }, fall(1, 0.3), 0 },
        { { "COWBELL", kTrackPerc, 2, param::percModel }, fall(1, 0.3), 0 },
        { { "BLIP", kTrackPerc, 3, param::percModel }, fall(1, 0.3), 0 },
        { { "METAL", kTrackPerc, 4, param::percModel }, fall(1, 0.3), 0 }, // its first partial
        { { "ZAP", kTrackPerc, 5, param::percModel }, fall(1, 0.3), 0 },
        { { "CLAVE", kTrackPerc, 6, param::percModel }, fall(1, 0.3), 0 },
        { { "NOISE", kTrackPerc, 7, param::percModel }, fall(1, 0.3), 0 },
    };
    for (const Case& c : cases)
    {
        const Rendered r = playRow(c.row, 40000, 512, { 0 });
        EXPECT_TRUE(r.silent) << c.row.name;
        // Float envelopes drift from the exact exponential by a sample or two.
        EXPECT_GE(r.length, c.expected - 3) << c.row.name;
        EXPECT_LE(r.length, c.expected + 3 + c.roomSlack) << c.row.name;
    }
}

const ModelRow kAllModels[] = {
    { "CLAP", kTrackClap, 0, param::clapModel },   { "SNARE", kTrackClap, 1, param::clapModel },
    { "RIM", kTrackClap, 2, param::clapModel },    { "SNAP", kTrackClap, 3, param::clapModel },
    { "808", kTrackHat, 0, param::hatModel },      { "909", kTrackHat, 1, param::hatModel },
    { "METAL", kTrackHat, 2, param::hatModel },    { "NOISE", kTrackHat, 3, param::hatModel },
    { "OPEN", kTrackOpen, 0, param::openModel },   { "RIDE", kTrackOpen, 1, param::openModel },
    { "CRASH", kTrackOpen, 2, param::openModel },  { "SHAKER", kTrackOpen, 3, param::openModel },
    { "TOM", kTrackPerc, 0, param::percModel },    { "CONGA", kTrackPerc, 1, param::percModel },
    { "COWBELL", kTrackPerc, 2, param::percModel }, { "BLIP", kTrackPerc, 3, param::percModel },
    { "METAL", kTrackPerc, 4, param::percModel },  { "ZAP", kTrackPerc, 5, param::percModel },
    { "CLAVE", kTrackPerc, 6, param::percModel },  { "NOISE", kTrackPerc, 7, param::percModel },
};

// Every model the catalogue offers on a drum track sounds as none of the
// others: a name added to a voice's table in model/Choices.h without its case
// in the voice would play another model under the new name.
TEST(DrumVoices, EveryModelOfTheCatalogueSoundsItsOwn)
{
    const ModelRow tracks[] = {
        { "CLAP", kTrackClap, 0, param::clapModel },
        { "HAT", kTrackHat, 0, param::hatModel },
        { "OPEN", kTrackOpen, 0, param::openModel },
        { "PERC", kTrackPerc, 0, param::percModel },
    };
    for (const ModelRow& track : tracks)
    {
        const auto& names = params()[static_cast<size_t>(track.modelParam)].choices;
        std::vector<std::vector<float>> sounds;
        for (int m = 0; m < names.size(); ++m)
            sounds.push_back(playRow({ track.name, track.track, m, track.modelParam }, 4800, 512, { 0 }).left);
        for (size_t a = 0; a < sounds.size(); ++a)
            for (size_t b = a + 1; b < sounds.size(); ++b)
                EXPECT_TRUE(sounds[a] != sounds[b])
                    << track.name << " " << names[static_cast<int>(a)] << " and " << names[static_cast<int>(b)];
    }
}

TEST(DrumVoices, RenderDoesNotDependOnTheBlockSize)
{
    // Two hits, the second stealing the first; drive on so its state is
    // carried across blocks too.
    auto driven = [](Snapshot& s)
    {
        for (const int d : { param::clapDrive, param::hatDrive, param::openDrive, param::percDrive })
            s.values[static_cast<size_t>(d)] = 0.5f;
        s.values[param::percScatter] = 0.7f;
    };
    for (const ModelRow& row : kAllModels)
    {
        const Rendered whole = playRow(row, 12000, 4096, { 0, 1500 }, driven);
        const Rendered pieces = playRow(row, 12000, 0, { 0, 1500 }, driven);
        EXPECT_EQ(whole.left, pieces.left) << row.name;
        EXPECT_EQ(whole.right, pieces.right) << row.name;
    }
}

TEST(DrumVoices, SeedsAndFirstDraws)
{
    // xorshift32 from each seed; regenerate with x ^= x << 13; x ^= x >> 17; x ^= x << 5.
    // CLAP: one hit takes two draws, left then right noise.
    Snapshot s = SnapshotSanitiser().defaults();
    ClapTrack clap;
    clap.prepare(kRate);
    clap.trigger({ 1.0f, 0.0f, 1.0f }, s);
    EXPECT_EQ(clap.seedGenerator().state, 0x7695a0f2u);
    std::vector<float> l(3000, 0.0f), r(3000, 0.0f), vl(3000, 0.0f), vr(3000, 0.0f);
    clap.render(l.data(), r.data(), 3000, s, 120.0);
    ClapVoice voice;
    voice.prepare(static_cast<float>(kRate));
    voice.start({ 1.0f, 0.0f, 1.0f }, s, 0x1fb2b24fu | 1u, 0x7695a0f2u | 1u);
    voice.render(vl.data(), vr.data(), 3000);
    EXPECT_EQ(l, vl);
    EXPECT_EQ(r, vr);

    // HAT and OPEN: each track has its own generator from 3003; a hit takes
    // six oscillator phases and two noise seeds.
    for (const bool open : { false, true })
    {
        MetalTrack metal(open);
        metal.prepare(kRate);
        EXPECT_EQ(metal.seedGenerator().state, 3003u);
        metal.trigger({ 1.0f, 0.0f, 1.0f }, s);
        EXPECT_EQ(metal.seedGenerator().state, 0x2268e3b9u) << open;
        metal.trigger({ 1.0f, 0.0f, 1.0f }, s);
        Rng sixteen { 3003 };
        for (int i = 0; i < 16; ++i)
            sixteen.next();
        EXPECT_EQ(metal.seedGenerator().state, sixteen.state) << open;
    }
    // PERC's draws are shown with its scatter.
}

// Engine level: the four tracks through dispatch, choke and the idle rule.

TEST(DrumEngine, EachTrackPlaysItsOwnVoice)
{
    for (const int track : { kTrackClap, kTrackHat, kTrackOpen, kTrackPerc })
    {
        test::EngineHarness h;
        h.setSteps(0, track, { 0 });
        h.play();
        h.run(4096);
        const auto& shared = h.engine().shared;
        for (int t = kTrackKick; t <= kTrackPerc; ++t)
        {
            EXPECT_EQ(shared.hitCount[static_cast<size_t>(t)].load(), t == track ? 1 : 0) << track;
            EXPECT_EQ(shared.trackPeak[static_cast<size_t>(t)].load() > 0.0f, t == track) << track << " heard on " << t;
        }
    }
}

TEST(DrumEngine, HatHitChokesTheOpenTrackWhenChokeIsOn)
{
    for (const bool choke : { true, false })
    {
        test::EngineHarness h(kRate, 16);
        h.set(param::openChoke, choke ? 1.0f : 0.0f);
        h.set(param::openDecay, 2.0f);
        h.setSteps(0, kTrackOpen, { 0 });
        h.setSteps(0, kTrackHat, { 2 });
        h.play();
        const auto hatAt = static_cast<int64_t>(std::llround(2 * h.samplesPerBeat() / 4));
        h.run(hatAt, 16);
        const MetalTrack& open = h.engine().openTrack();
        ASSERT_TRUE(open.voice(0).isActive());
        h.run(16, 16);
        ASSERT_EQ(h.events(kTrackHat).size(), 1u);
        ASSERT_EQ(h.events(kTrackHat)[0].sample, hatAt);
        EXPECT_TRUE(open.voice(0).isActive()) << "fading, not cut";
        h.run(240, 16);
        EXPECT_EQ(open.voice(0).isActive(), ! choke) << "5 ms after the HAT hit";
        // The HAT itself is never affected by OPEN hits.
        EXPECT_TRUE(h.engine().hatTrack().voice(0).isActive());
    }
}

TEST(DrumEngine, StoppedEngineWaitsForRingingDrumsBeforeSleeping)
{
    // Each hit rings well past the half second after which a silent, stopped
    // engine would sleep.
    struct Case
    {
        int track;
        int decayParam;
        float decay;
    };
    const Case cases[] = {
        { kTrackClap, param::clapDecay, 1.5f },
        { kTrackHat, param::hatDecay, 1.0f },
        { kTrackOpen, param::openDecay, 1.5f },
        { kTrackPerc, param::percDecay, 1.5f },
    };
    for (const Case& c : cases)
    {
        test::EngineHarness h;
        h.keepAudio = true;
        h.set(c.decayParam, c.decay);
        h.setSteps(0, c.track, { 0 });
        h.play();
        h.run(512);
        h.stop();
        h.run(static_cast<int64_t>(0.9 * kRate));
        const size_t tail = h.left.size() - 512;
        EXPECT_GT(test::peak(h.left, tail, h.left.size()), 1e-4) << c.track;
    }
}
} // namespace
} // namespace kv::dsp
