// Every voice, fed random settings within the catalogue's ranges and random
// hits, must stay finite and inside its bound. A new voice joins with an
// adapter (if its interface differs from the drum tracks') and one table row.

#include "dsp/SnapshotValues.h"
#include "dsp/blocks/Rng.h"
#include "dsp/drums/ClapTrack.h"
#include "dsp/drums/KickTrack.h"
#include "dsp/drums/MetalTrack.h"
#include "dsp/drums/PercTrack.h"
#include "dsp/effects/Echo.h"
#include "dsp/effects/Halle.h"
#include "dsp/synths/BassTrack.h"
#include "dsp/synths/SignalTrack.h"
#include "dsp/synths/StabTrack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <ostream>

namespace kv::dsp
{
namespace
{
// What the fuzz drives: hits (with a note for the synths), rendering and reset.
struct VoiceUnderTest
{
    virtual ~VoiceUnderTest() = default;
    virtual void prepare(double sampleRate) = 0;
    virtual void hit(const Hit& hit, int note, const Snapshot& s) = 0;
    virtual void render(float* left, float* right, int n, const Snapshot& s, double tempo) = 0;
    virtual void reset() = 0;
};

// Drum tracks share one shape: prepare, trigger, render, reset.
template <typename Track>
struct DrumAdapter final : VoiceUnderTest
{
    Track track;
    void prepare(double sampleRate) override { track.prepare(sampleRate); }
    void hit(const Hit& h, int, const Snapshot& s) override { track.trigger(h, s); }
    void render(float* l, float* r, int n, const Snapshot& s, double tempo) override { track.render(l, r, n, s, tempo); }
    void reset() override { track.reset(); }
};

// HAT and OPEN share one track class that knows which one it is.
template <bool Open>
struct MetalAdapter final : VoiceUnderTest
{
    MetalTrack track { Open };
    void prepare(double sampleRate) override { track.prepare(sampleRate); }
    void hit(const Hit& h, int, const Snapshot& s) override { track.trigger(h, s); }
    void render(float* l, float* r, int n, const Snapshot& s, double tempo) override { track.render(l, r, n, s, tempo); }
    void reset() override { track.reset(); }
};

// BASS and SIGNAL: a hit is a note-on (tied when its pitch is positive), a soft
// hit a note-off.
template <typename Track, bool HighQuality>
struct MonoSynthAdapter final : VoiceUnderTest
{
    Track track;
    void prepare(double sampleRate) override { track.prepare(sampleRate, 512, HighQuality); }
    void hit(const Hit& h, int note, const Snapshot&) override
    {
        if (h.velocity < 0.25f)
            track.noteOff();
        else
            track.noteOn(note, h.velocity, h.pitch > 0.0f);
    }
    void render(float* l, float* r, int n, const Snapshot& s, double) override { track.render(l, r, n, s); }
    void reset() override { track.reset(); }
};

// STAB: a hit starts a chord; a soft hit ends one of the recent chords, a very
// soft one releases them all.
struct StabAdapter final : VoiceUnderTest
{
    StabTrack track;
    int lastId = 0;
    void prepare(double sampleRate) override { track.prepare(sampleRate); }
    void hit(const Hit& h, int note, const Snapshot& s) override
    {
        if (h.velocity < 0.05f)
            track.allOff();
        else if (h.velocity < 0.25f)
            track.chordOff(lastId - static_cast<int>(std::abs(h.pitch)) % 8);
        else
            track.chordOn(note, h.velocity, ++lastId, s);
    }
    void render(float* l, float* r, int n, const Snapshot& s, double) override { track.render(l, r, n, s); }
    void reset() override { track.reset(); }
};

// Send effects: a hit opens a burst of loud noise into the sends (as a busy mix
// with every send up would give), and rendering runs the effect over it.
struct SendBurst
{
    Rng noise { 77 };
    int remaining = 0;
    float level = 0.0f;
    std::vector<float> left, right;

    void hit(const Hit& h)
    {
        remaining = 64 + static_cast<int>(h.velocity * 9600.0f);
        level = 8.0f * h.velocity;
    }

    void fill(int n)
    {
        left.assign(static_cast<size_t>(n), 0.0f);
        right.assign(static_cast<size_t>(n), 0.0f);
        for (size_t i = 0; i < static_cast<size_t>(n) && remaining > 0; ++i, --remaining)
        {
            left[i] = level * noise.bipolar();
            right[i] = level * noise.bipolar();
        }
    }
};

struct HalleAdapter final : VoiceUnderTest
{
    Halle fx;
    SendBurst in;
    void prepare(double sampleRate) override { fx.prepare(static_cast<float>(sampleRate)); }
    void hit(const Hit& h, int, const Snapshot&) override { in.hit(h); }
    void render(float* l, float* r, int n, const Snapshot& s, double) override
    {
        in.fill(n);
        fx.process(in.left.data(), in.right.data(), l, r, n, s);
    }
    void reset() override { fx.reset(); }
};

struct EchoAdapter final : VoiceUnderTest
{
    Echo fx;
    SendBurst in;
    std::vector<float> halleLeft, halleRight;
    void prepare(double sampleRate) override { fx.prepare(static_cast<float>(sampleRate)); }
    void hit(const Hit& h, int, const Snapshot&) override { in.hit(h); }
    void render(float* l, float* r, int n, const Snapshot& s, double tempo) override
    {
        in.fill(n);
        halleLeft.assign(static_cast<size_t>(n), 0.0f);
        halleRight.assign(static_cast<size_t>(n), 0.0f);
        fx.process(in.left.data(), in.right.data(), l, r, halleLeft.data(), halleRight.data(), n, s, tempo);
    }
    void reset() override { fx.reset(); }
};

struct VoiceRow
{
    const char* name;
    int firstParam; // the voice's own parameters, a catalogue range
    int lastParam;
    int track;      // its per-track block (level, length, ...) is randomised too
    float bound;    // largest magnitude the raw voice output may reach
    std::function<std::unique_ptr<VoiceUnderTest>()> make;
};

// Test names and failures name the voice rather than dumping the row's bytes.
void PrintTo(const VoiceRow& row, std::ostream* out)
{
    *out << row.name;
}

const VoiceRow kVoiceRows[] = {
    { "KICK", param::kickTune, param::rumDelay, kTrackKick, 8.0f,
      [] { return std::make_unique<DrumAdapter<KickTrack>>(); } },
    { "CLAP", param::clapModel, param::clapDrive, kTrackClap, 8.0f,
      [] { return std::make_unique<DrumAdapter<ClapTrack>>(); } },
    { "HAT", param::hatModel, param::hatDrive, kTrackHat, 8.0f, [] { return std::make_unique<MetalAdapter<false>>(); } },
    { "OPEN", param::openModel, param::openDrive, kTrackOpen, 8.0f, [] { return std::make_unique<MetalAdapter<true>>(); } },
    { "PERC", param::percModel, param::percScatter, kTrackPerc, 8.0f,
      [] { return std::make_unique<DrumAdapter<PercTrack>>(); } },
    { "BASS_HQ", param::bassWave, param::bassKtrk, kTrackBass, 8.0f,
      [] { return std::make_unique<MonoSynthAdapter<BassTrack, true>>(); } },
    { "BASS", param::bassWave, param::bassKtrk, kTrackBass, 8.0f,
      [] { return std::make_unique<MonoSynthAdapter<BassTrack, false>>(); } },
    // Sixteen voices at full resonance without drive can sum high; the others are single voices.
    { "STAB", param::stabChord, param::stabRelease, kTrackStab, 16.0f,
      [] { return std::make_unique<StabAdapter>(); } },
    { "SIGNAL_HQ", param::sigRatio, param::sigPdecay, kTrackSignal, 12.0f,
      [] { return std::make_unique<MonoSynthAdapter<SignalTrack, true>>(); } },
    { "SIGNAL", param::sigRatio, param::sigPdecay, kTrackSignal, 12.0f,
      [] { return std::make_unique<MonoSynthAdapter<SignalTrack, false>>(); } },
    // Bursts reach 8; the hall's lossy orthonormal loops keep it well within twice that.
    { "HALLE", param::halOn, param::halDuck, kTrackKick, 16.0f, [] { return std::make_unique<HalleAdapter>(); } },
    // The tape holds |x| < 1 and a cubic read overshoots by at most a quarter.
    { "ECHO", param::echOn, param::echDuck, kTrackKick, 1.25f, [] { return std::make_unique<EchoAdapter>(); } },
};

class VoiceFuzz : public testing::TestWithParam<VoiceRow>
{
};

TEST_P(VoiceFuzz, FiniteAndBoundedOverRandomSettingsAndHits)
{
    const VoiceRow& row = GetParam();
    const auto& catalogue = params();
    Rng rng { 2024 };
    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    float loudest = 0.0f;

    for (int trial = 0; trial < 24; ++trial)
    {
        auto voice = row.make();
        const double rate = rates[trial % 3];
        voice->prepare(rate);

        // Trials 0 and 1 put every parameter at its minimum and maximum.
        Snapshot s = SnapshotSanitiser().defaults();
        auto randomise = [&](int i)
        {
            const ParamInfo& p = catalogue[static_cast<size_t>(i)];
            const float u = trial == 0 ? 0.0f : trial == 1 ? 1.0f : rng.uniform();
            float v = p.min + (p.max - p.min) * u;
            if (p.kind == Kind::Choice || p.kind == Kind::Int)
                v = std::round(v);
            s.values[static_cast<size_t>(i)] = v;
        };
        for (int i = row.firstParam; i <= row.lastParam; ++i)
            randomise(i);
        for (int k = 0; k < kParamsPerTrack; ++k)
            randomise(param::track(row.track, static_cast<param::TrackKey>(k)));
        const double tempo = 30.0 + 270.0 * rng.uniform();

        const int total = static_cast<int>(rate * 1.5);
        std::vector<float> left(static_cast<size_t>(total), 0.0f), right(static_cast<size_t>(total), 0.0f);
        for (int at = 0; at < total;)
        {
            const int n = std::min(total - at, 1 + static_cast<int>(rng.uniform() * 5000.0f));
            if (rng.uniform() < 0.6f)
            {
                const Hit h { rng.uniform(), std::round(96.0f * rng.uniform() - 48.0f),
                              std::exp2((rng.uniform() - 0.5f) * 4.0f) };
                voice->hit(h, 24 + static_cast<int>(rng.uniform() * 90.0f), s);
            }
            if (rng.uniform() < 0.02f)
                voice->reset();
            voice->render(left.data() + at, right.data() + at, n, s, tempo);
            at += n;
        }
        for (int i = 0; i < total; ++i)
        {
            const float l = left[static_cast<size_t>(i)];
            const float r = right[static_cast<size_t>(i)];
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << row.name << " trial " << trial << " at " << i;
            ASSERT_LE(std::abs(l), row.bound) << row.name << " trial " << trial << " at " << i;
            ASSERT_LE(std::abs(r), row.bound) << row.name << " trial " << trial << " at " << i;
            loudest = std::max({ loudest, std::abs(l), std::abs(r) });
        }
    }
    EXPECT_GT(loudest, 0.05f) << row.name << " never sounded";
}

INSTANTIATE_TEST_SUITE_P(Voices, VoiceFuzz, testing::ValuesIn(kVoiceRows),
                         [](const testing::TestParamInfo<VoiceRow>& info) { return std::string(info.param.name); });
} // namespace
} // namespace kv::dsp
