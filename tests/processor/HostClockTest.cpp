// The host's transport as each block sees it: what the host says, and what
// is kept and moved on while it says nothing (LV2 hosts speak only on change).

#include "processor/HostClock.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace kv
{
namespace
{
using Position = juce::AudioPlayHead::PositionInfo;

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr double kBlockBeatsAt120 = kBlock / 24000.0; // 24000 samples a beat at 120 BPM
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kSetTempo = 128.0; // the set's own tempo in every case

// A case's words as a test name: "a stopped position" -> AStoppedPosition.
std::string testName(const char* words)
{
    std::string name;
    bool wordStart = true;
    for (const char* c = words; *c != 0; ++c)
    {
        const auto ch = static_cast<unsigned char>(*c);
        if (std::isalnum(ch))
            name += static_cast<char>(wordStart ? std::toupper(ch) : ch);
        wordStart = ! std::isalnum(ch);
    }
    return name;
}

class ScriptedPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return position; }
    juce::Optional<PositionInfo> position;
};

// What a host may say in one block.
struct Said
{
    std::optional<double> bpm, ppq;
    bool playing = false;
    std::optional<juce::int64> frame, bar;
    std::optional<juce::AudioPlayHead::TimeSignature> signature;
    std::optional<double> barStart {}; // where the bar named starts, in quarter notes

    Position position() const
    {
        Position p;
        if (bpm)
            p.setBpm(*bpm);
        if (ppq)
            p.setPpqPosition(*ppq);
        p.setIsPlaying(playing);
        if (frame)
            p.setTimeInSamples(*frame);
        if (bar)
            p.setBarCount(*bar);
        if (signature)
            p.setTimeSignature(*signature);
        if (barStart)
            p.setPpqPositionOfLastBarStart(*barStart);
        return p;
    }
};

struct Block
{
    std::optional<Said> said; // nothing: the host gives no position this block
    double ppq;
    bool playing;
    std::optional<double> bpm; // nothing: no tempo
};

struct Case
{
    const char* name;
    std::vector<Block> blocks;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

const Said rolling120 { 120.0, 4.0, true, {}, {}, {} };
const juce::AudioPlayHead::TimeSignature fourFour { 4, 4 };

const std::vector<Case> kCases {
    { "a host that says it every block is taken as it stands",
      { { rolling120, 4.0, true, 120.0 },
        { Said { 90.0, 7.25, true, {}, {}, {} }, 7.25, true, 90.0 },
        { Said { 90.0, 7.25, false, {}, {}, {} }, 7.25, false, 90.0 } } },
    { "a rolling position is moved on by every silent block",
      { { rolling120, 4.0, true, 120.0 },
        { std::nullopt, 4.0 + kBlockBeatsAt120, true, 120.0 },
        { std::nullopt, 4.0 + 2 * kBlockBeatsAt120, true, 120.0 },
        { Said { 120.0, 16.0, true, {}, {}, {} }, 16.0, true, 120.0 },
        { std::nullopt, 16.0 + kBlockBeatsAt120, true, 120.0 } } },
    { "a stopped position stays where it is",
      { { Said { 120.0, 4.0, false, {}, {}, {} }, 4.0, false, 120.0 },
        { std::nullopt, 4.0, false, 120.0 },
        { std::nullopt, 4.0, false, 120.0 } } },
    { "the bar and the frame stand in for the beat (jalv)",
      { { Said { 120.0, {}, true, 204000, 2, fourFour }, 8.5, true, 120.0 },
        { std::nullopt, 8.5 + kBlockBeatsAt120, true, 120.0 } } },
    { "a frame outside its bar gives the start of the bar",
      { { Said { 120.0, {}, true, 204000, 3, fourFour }, 12.0, true, 120.0 } } },
    { "a bar of 6/8 is three quarter notes",
      { { Said { 120.0, {}, true, {}, 1, juce::AudioPlayHead::TimeSignature { 6, 8 } }, 3.0, true, 120.0 } } },
    { "the frame alone at the tempo",
      { { Said { 60.0, {}, true, 96000, {}, {} }, 2.0, true, 60.0 } } },
    { "a position without a tempo keeps the one given before",
      { { rolling120, 4.0, true, 120.0 },
        { Said { {}, 6.0, true, {}, {}, {} }, 6.0, true, 120.0 } } },
    { "nothing said ever: the defaults",
      { { std::nullopt, 0.0, false, std::nullopt }, { std::nullopt, 0.0, false, std::nullopt } } },
    { "a host with no tempo at all plays at the tempo of the set",
      { { Said { {}, 2.0, true, {}, {}, {} }, 2.0, true, kSetTempo },
        { std::nullopt, 2.0 + kBlock * kSetTempo / 60.0 / kRate, true, kSetTempo } } },
    { "a frame with no tempo is counted at the tempo of the set (jalv with no timebase master)",
      { { Said { {}, {}, true, 90000, {}, {} }, 90000 * kSetTempo / 60.0 / kRate, true, kSetTempo } } },
    { "a new bar re-anchors a position that lags behind the host",
      { { Said { 120.0, {}, true, 0, 0, fourFour }, 0.0, true, 120.0 },
        { Said { 120.0, {}, true, kBlock, 1, fourFour }, 4.0, true, 120.0 },
        { std::nullopt, 4.0 + kBlockBeatsAt120, true, 120.0 } } },
    { "a position runs no further than the end of the bar the host names",
      { { Said { 120.0, {}, true, 95744, 0, fourFour }, 95744 / 24000.0, true, 120.0 },
        { Said { 120.0, {}, true, 96256, 0, fourFour }, std::nextafter(4.0, 0.0), true, 120.0 },
        { Said { 120.0, {}, true, 96768, 1, fourFour }, std::nextafter(4.0, 0.0) + kBlockBeatsAt120, true, 120.0 } } },
    { "positions that are not finite are passed over",
      { { rolling120, 4.0, true, 120.0 },
        { Said { 120.0, kNaN, true, {}, {}, {} }, 4.0 + kBlockBeatsAt120, true, 120.0 },
        { Said { 120.0, 1.0e300, true, {}, {}, {} }, 4.0 + 2 * kBlockBeatsAt120, true, 120.0 },
        { Said { kNaN, 8.0, true, {}, {}, {} }, 8.0, true, 120.0 },
        { Said { std::numeric_limits<double>::infinity(), 8.0, true, {}, {}, {} }, 8.0, true, 120.0 } } },
    { "frames and bars far out of range are passed over",
      { { rolling120, 4.0, true, 120.0 },
        { Said { 120.0, {}, true, std::numeric_limits<juce::int64>::max(), std::numeric_limits<juce::int64>::min(), fourFour },
          4.0 + kBlockBeatsAt120, true, 120.0 },
        { Said { 120.0, {}, true, std::numeric_limits<juce::int64>::min(), std::numeric_limits<juce::int64>::max(), fourFour },
          4.0 + 2 * kBlockBeatsAt120, true, 120.0 } } },
    { "bar numbers far out of range beside a position leave the position",
      { { Said { 120.0, 4.0, true, {}, std::numeric_limits<juce::int64>::max(), fourFour, 4.0 }, 4.0, true, 120.0 },
        { Said { 120.0, 4.5, true, {}, std::numeric_limits<juce::int64>::max(), fourFour, 4.0 }, 4.5, true, 120.0 },
        { Said { 120.0, 8.0, true, {}, std::numeric_limits<juce::int64>::min(), fourFour, 8.0 }, 8.0, true, 120.0 },
        { Said { 120.0, 8.5, true, {}, std::numeric_limits<juce::int64>::min(), fourFour, 8.0 }, 8.5, true, 120.0 } } },
};

class HostClockCase : public ::testing::TestWithParam<Case>
{
};

TEST_P(HostClockCase, EachBlockSeesWhereTheTransportIs)
{
    HostClock clock;
    ScriptedPlayHead host;
    int n = 0;
    for (const Block& block : GetParam().blocks)
    {
        host.position = block.said ? juce::Optional<Position>(block.said->position()) : juce::Optional<Position>();
        const dsp::HostInfo info = clock.blockStart(&host, kBlock, kRate, kSetTempo);
        const std::string at = "block " + std::to_string(n++);
        EXPECT_TRUE(std::isfinite(info.ppq) && std::isfinite(info.bpm)) << at;
        EXPECT_NEAR(info.ppq, block.ppq, 1e-12) << at;
        EXPECT_EQ(info.playing, block.playing) << at;
        EXPECT_EQ(info.hasTempo, block.bpm.has_value()) << at;
        EXPECT_EQ(info.bpm, block.bpm.value_or(120.0)) << at;
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostClockCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return testName(info.param.name); });

// A host transport over a tempo map of two tempos, described as an LV2 host
// describes it: the frame, the bar counted from 0, 4/4, and the tempo at the
// block's start, with every block (Ardour) or only on a start and on a change
// of tempo (jalv).
struct TempoMap
{
    double changeBeat;
    double before = 120.0, after = 90.0;

    double changeFrame() const { return changeBeat * 60.0 / before * kRate; }
    double ppqAt(double frame) const
    {
        return frame < changeFrame() ? frame / kRate * before / 60.0
                                     : changeBeat + (frame - changeFrame()) / kRate * after / 60.0;
    }
    juce::int64 frameAt(double ppq) const
    {
        const double frame = ppq < changeBeat ? ppq * 60.0 / before * kRate
                                              : changeFrame() + (ppq - changeBeat) * 60.0 / after * kRate;
        return static_cast<juce::int64>(std::llround(frame));
    }
    double bpmAt(double frame) const { return frame < changeFrame() ? before : after; }

    Position at(juce::int64 frame, bool playing) const
    {
        Position p;
        p.setBpm(bpmAt(static_cast<double>(frame)));
        p.setIsPlaying(playing);
        p.setTimeInSamples(frame);
        p.setBarCount(static_cast<juce::int64>(std::floor(ppqAt(static_cast<double>(frame)) / 4.0 + 1e-12)));
        p.setTimeSignature(fourFour);
        return p;
    }
};

// Rolls `blocks` blocks from `frame` on, the host saying where it is with
// every block or only when it starts and when its tempo changes, and gives
// the largest distance in quarter notes between where the clock says each
// block starts and where the host's transport is.
double rollAndMeasure(HostClock& clock, const TempoMap& map, juce::int64 frame, int blocks, bool everyBlock)
{
    ScriptedPlayHead host;
    double worst = 0.0;
    double lastBpm = 0.0;
    for (int b = 0; b < blocks; ++b, frame += kBlock)
    {
        const double bpm = map.bpmAt(static_cast<double>(frame));
        const bool says = everyBlock || b == 0 || bpm != lastBpm;
        lastBpm = bpm;
        host.position = says ? juce::Optional<Position>(map.at(frame, true)) : juce::Optional<Position>();
        const dsp::HostInfo info = clock.blockStart(&host, kBlock, kRate, kSetTempo);
        EXPECT_EQ(info.bpm, bpm) << "block " << b;
        worst = std::max(worst, std::abs(info.ppq - map.ppqAt(static_cast<double>(frame))));
    }
    return worst;
}

// The tempo changes within a block: that block moves on at the tempo it
// started with, as the callback plays it, so the position may be off by what
// the change makes of one block, and no more, however long the roll.
constexpr double kWithinOneBlock = kBlockBeatsAt120 * (1.0 - 90.0 / 120.0);

TEST(HostClock, FollowsTheHostAcrossAChangeOfTempoOnAndOffTheBarLine)
{
    const int nineSeconds = static_cast<int>(9 * kRate) / kBlock;
    for (const double changeBeat : { 8.0, 6.0, 6.3 })
        for (const bool everyBlock : { true, false })
        {
            HostClock clock;
            EXPECT_LE(rollAndMeasure(clock, TempoMap { changeBeat }, 0, nineSeconds, everyBlock), kWithinOneBlock)
                << "tempo change at beat " << changeBeat << (everyBlock ? ", said every block" : ", said on change");
        }
}

// A move after the tempo changed lands where the host is, on either side of
// the change and off the bar line (past the change, within what the change
// made of the block it fell in), and the roll goes on from there.
TEST(HostClock, AMoveAfterAChangeOfTempoLandsWhereTheHostIs)
{
    const TempoMap map { 6.0 };
    for (const bool everyBlock : { true, false })
    {
        HostClock clock;
        const int pastTheChange = static_cast<int>(5 * kRate) / kBlock;
        (void) rollAndMeasure(clock, map, 0, pastTheChange, everyBlock);
        for (const double to : { 14.5, 5.25, 21.0, 9.75 })
        {
            const juce::int64 frame = map.frameAt(to);
            ScriptedPlayHead host;
            host.position = map.at(frame, true);
            EXPECT_NEAR(clock.blockStart(&host, kBlock, kRate, kSetTempo).ppq, to, kWithinOneBlock) << "moved to beat " << to;
            EXPECT_LE(rollAndMeasure(clock, map, frame + kBlock, 200, everyBlock), kWithinOneBlock)
                << "rolling on from beat " << to;
        }
    }
}

// With no tempo from the host, the set's own tempo counts until the host
// gives one; a tempo given once stays when the host leaves it out.
TEST(HostClock, WithNoHostTempoTheLastHostTempoOrElseTheSetsCounts)
{
    HostClock clock;
    ScriptedPlayHead host;
    Position rolling;
    rolling.setIsPlaying(true);
    rolling.setTimeInSamples(0);
    host.position = rolling;
    dsp::HostInfo info = clock.blockStart(&host, kBlock, kRate, 133.0);
    EXPECT_TRUE(info.hasTempo && info.playing);
    EXPECT_EQ(info.bpm, 133.0);
    host.position = {};
    EXPECT_EQ(clock.blockStart(&host, kBlock, kRate, 97.0).bpm, 97.0) << "the set's tempo as it is now";

    Position withTempo = rolling;
    withTempo.setBpm(140.0);
    withTempo.setTimeInSamples(5 * kBlock);
    host.position = withTempo;
    EXPECT_EQ(clock.blockStart(&host, kBlock, kRate, 97.0).bpm, 140.0);
    rolling.setTimeInSamples(9 * kBlock);
    host.position = rolling;
    EXPECT_EQ(clock.blockStart(&host, kBlock, kRate, 97.0).bpm, 140.0);
    host.position = {};
    EXPECT_EQ(clock.blockStart(&host, kBlock, kRate, 97.0).bpm, 140.0);
}

// A host's song as an LV2 host describes it through the framework's wrapper
// with our lines: the bar counted from 0, the position in quarter notes as
// that bar's number times the length of a bar in the metre the host is in
// now, plus the beat within the bar, and that bar's start counted the same
// way. The tempo may step or ramp (linearly in time) from point to point, and
// the metre change from 4/4 to 3/4 at a bar.
struct Song
{
    struct Point
    {
        double seconds, from, to; // a ramp from `from` to `to` BPM until the next point
    };
    std::vector<Point> tempo { { 0.0, 120.0, 120.0 } };
    juce::int64 threeFourFromBar = -1; // never when negative

    double ppqAt(double frame) const
    {
        const double t = frame / kRate;
        double ppq = 0.0;
        for (size_t i = 0; i < tempo.size(); ++i)
        {
            const Point& p = tempo[i];
            const double end = i + 1 < tempo.size() ? tempo[i + 1].seconds : 1.0e9;
            const double span = end - p.seconds;
            const double d = std::min(t, end) - p.seconds;
            if (d <= 0.0)
                break;
            const double slope = i + 1 < tempo.size() ? (p.to - p.from) / span : 0.0;
            ppq += (p.from * d + slope * d * d / 2.0) / 60.0;
        }
        return ppq;
    }
    // The tempo the host names: the first of a ramp, as Ardour does.
    double bpmAt(double frame) const
    {
        double bpm = tempo.front().from;
        for (const Point& p : tempo)
            if (p.seconds * kRate <= frame)
                bpm = p.from;
        return bpm;
    }
    juce::int64 frameAt(double ppq) const
    {
        double lo = 0.0, hi = 1.0e9;
        for (int i = 0; i < 200; ++i)
            (ppqAt((lo + hi) / 2.0) < ppq ? lo : hi) = (lo + hi) / 2.0;
        return static_cast<juce::int64>(std::llround(hi));
    }

    Position at(juce::int64 frame, bool playing) const
    {
        const double ppq = ppqAt(static_cast<double>(frame));
        const double changeAt = static_cast<double>(threeFourFromBar) * 4.0;
        const bool threeFour = threeFourFromBar >= 0 && ppq >= changeAt - 1e-9;
        const juce::int64 bar = threeFour ? threeFourFromBar + static_cast<juce::int64>(std::floor((ppq - changeAt) / 3.0 + 1e-9))
                                          : static_cast<juce::int64>(std::floor(ppq / 4.0 + 1e-9));
        const double length = threeFour ? 3.0 : 4.0;
        const double barStart = threeFour ? changeAt + static_cast<double>(bar - threeFourFromBar) * 3.0
                                          : static_cast<double>(bar) * 4.0;
        Position p;
        p.setBpm(bpmAt(static_cast<double>(frame)));
        p.setIsPlaying(playing);
        p.setTimeInSamples(frame);
        p.setBarCount(bar);
        p.setTimeSignature(juce::AudioPlayHead::TimeSignature { threeFour ? 3 : 4, 4 });
        p.setPpqPositionOfLastBarStart(static_cast<double>(bar) * length);
        p.setPpqPosition(static_cast<double>(bar) * length + (ppq - barStart));
        return p;
    }
};

// What happens in one stretch of a take: the transport rolls `blocks`
// blocks from where it is, or first jumps to a quarter note (a locate with
// the transport stopped for a block when `stopped`), or `skip` blocks
// ahead (a cycle the host skipped).
struct Stretch
{
    int blocks;
    double locateTo = -1.0;
    bool stopped = false;
    int skip = 0;
};

struct Take
{
    const char* name;
    Song song;
    int block;
    std::vector<Stretch> stretches;
    bool everyBlock = true; // Ardour; else only on a change (jalv)
    // From this bar on (never when negative) the position is this many
    // quarter notes behind the song's.
    juce::int64 behindFromBar = -1;
    double behind = 0.0;
};

void PrintTo(const Take& t, std::ostream* out)
{
    *out << t.name;
}

Song steps(std::vector<Song::Point> points, juce::int64 threeFourFromBar = -1)
{
    return Song { std::move(points), threeFourFromBar };
}

const std::vector<Take> kTakes {
    { "a ramp whose first tempo the host names in every block",
      steps({ { 0.0, 100.0, 140.0 }, { 16.0, 140.0, 140.0 } }), 1024, { { 900 } } },
    { "a change inside a block of 1024",
      steps({ { 0.0, 120.0, 120.0 }, { 3.5, 90.0, 90.0 } }), 1024, { { 400 } } },
    { "a faster tempo inside a block of 1024",
      steps({ { 0.0, 100.0, 100.0 }, { 3.0, 150.0, 150.0 } }), 1024, { { 400 } } },
    { "a change 64 samples into a block of 256",
      steps({ { 0.0, 120.0, 120.0 }, { 3.5, 90.0, 90.0 } }), 256, { { 1600 } } },
    { "a start located past a change never heard",
      steps({ { 0.0, 120.0, 120.0 }, { 4.0, 90.0, 90.0 } }), 256, { { 1, 18.0, true }, { 800 } } },
    { "a start located past a change never heard, told only on changes",
      steps({ { 0.0, 120.0, 120.0 }, { 4.0, 90.0, 90.0 } }), 256, { { 1, 18.0, true }, { 800 } }, false },
    { "a relocate while rolling, back before the change and past it again",
      steps({ { 0.0, 120.0, 120.0 }, { 4.0, 90.0, 90.0 } }), 512, { { 500, 22.5 }, { 100, 3.25 }, { 300, 13.0 }, { 200 } } },
    { "skipped cycles while rolling across the change",
      steps({ { 0.0, 120.0, 120.0 }, { 4.0, 90.0, 90.0 } }), 256, { { 740 }, { 1, -1.0, false, 3 }, { 20, -1.0, false, 2 }, { 200 } } },
    { "skipped cycles past the change, told only on changes",
      steps({ { 0.0, 120.0, 120.0 }, { 4.0, 90.0, 90.0 } }), 256, { { 800 }, { 1, -1.0, false, 4 }, { 300 } }, false },
    { "a metre of 3/4 from bar 2 on, rolled through",
      steps({ { 0.0, 120.0, 120.0 } }, 2), 512, { { 600 } } },
    { "a move back before the metre change and past it again",
      steps({ { 0.0, 120.0, 120.0 } }, 2), 512, { { 400 }, { 100, 2.0 }, { 100, 27.5, true }, { 200 } } },
    { "a start past a metre change never heard counts every bar in the new metre",
      steps({ { 0.0, 120.0, 120.0 } }, 2), 512, { { 1, 14.0, true }, { 300 } }, true, 0, 2.0 },
};

class HostClockTake : public ::testing::TestWithParam<Take>
{
};

// Each block starts where the host says, however the host got there; a
// host that says it only on changes is followed at its tempo in between.
TEST_P(HostClockTake, EachBlockStartsWhereTheHostIs)
{
    const Take& take = GetParam();
    HostClock clock;
    ScriptedPlayHead host;
    juce::int64 frame = 0;
    juce::int64 expected = -1; // the frame where a host that rolled on would be
    bool wasPlaying = false;
    double lastBpm = 0.0;
    int n = 0;
    const auto play = [&](bool playing)
    {
        const double bpm = take.song.bpmAt(static_cast<double>(frame));
        const bool changed = frame != expected || playing != wasPlaying || bpm != lastBpm;
        host.position = take.everyBlock || changed ? juce::Optional<Position>(take.song.at(frame, playing))
                                                   : juce::Optional<Position>();
        const dsp::HostInfo info = clock.blockStart(&host, take.block, kRate, kSetTempo);
        const bool behind = take.behindFromBar >= 0 && *host.position->getBarCount() >= take.behindFromBar;
        EXPECT_NEAR(info.ppq, take.song.ppqAt(static_cast<double>(frame)) - (behind ? take.behind : 0.0), 1e-9)
            << "block " << n << " at frame " << frame;
        EXPECT_EQ(info.playing, playing) << "block " << n;
        ++n;
        wasPlaying = playing;
        lastBpm = bpm;
        expected = frame + (playing ? take.block : 0);
        if (playing)
            frame += take.block;
    };
    for (const Stretch& s : take.stretches)
    {
        if (s.locateTo >= 0.0)
        {
            frame = take.song.frameAt(s.locateTo);
            if (s.stopped)
                play(false);
        }
        frame += static_cast<juce::int64>(s.skip) * take.block;
        for (int b = 0; b < s.blocks; ++b)
            play(true);
    }
}

INSTANTIATE_TEST_SUITE_P(Lv2Hosts, HostClockTake, ::testing::ValuesIn(kTakes),
                         [](const ::testing::TestParamInfo<Take>& info) { return testName(info.param.name); });

TEST(HostClock, NoPlayHeadAndAResetLeaveTheDefaults)
{
    HostClock clock;
    const dsp::HostInfo none = clock.blockStart(nullptr, kBlock, kRate, kSetTempo);
    EXPECT_FALSE(none.hasTempo);
    EXPECT_FALSE(none.playing);

    ScriptedPlayHead host;
    host.position = rolling120.position();
    (void) clock.blockStart(&host, kBlock, kRate, kSetTempo);
    clock.reset();
    const dsp::HostInfo after = clock.blockStart(nullptr, kBlock, kRate, kSetTempo);
    EXPECT_FALSE(after.hasTempo);
    EXPECT_FALSE(after.playing);
    EXPECT_EQ(after.ppq, 0.0);
}
} // namespace
} // namespace kv
