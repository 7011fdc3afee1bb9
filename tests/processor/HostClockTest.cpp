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
                         [](const ::testing::TestParamInfo<Case>& info)
                         {
                             // "a stopped position" -> AStoppedPosition
                             std::string name;
                             bool wordStart = true;
                             for (const char* c = info.param.name; *c != 0; ++c)
                             {
                                 const auto ch = static_cast<unsigned char>(*c);
                                 if (std::isalnum(ch))
                                     name += static_cast<char>(wordStart ? std::toupper(ch) : ch);
                                 wordStart = ! std::isalnum(ch);
                             }
                             return name;
                         });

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
