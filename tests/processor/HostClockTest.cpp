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
    { "a host with no tempo at all plays without one",
      { { Said { {}, 2.0, true, {}, {}, {} }, 2.0, true, std::nullopt },
        { std::nullopt, 2.0 + kBlock / 24000.0, true, std::nullopt } } },
    { "positions that are not finite are passed over",
      { { rolling120, 4.0, true, 120.0 },
        { Said { 120.0, kNaN, true, {}, {}, {} }, 4.0 + kBlockBeatsAt120, true, 120.0 },
        { Said { 120.0, 1.0e300, true, {}, {}, {} }, 4.0 + 2 * kBlockBeatsAt120, true, 120.0 },
        { Said { kNaN, 8.0, true, {}, {}, {} }, 8.0, true, 120.0 },
        { Said { std::numeric_limits<double>::infinity(), 8.0, true, {}, {}, {} }, 8.0, true, 120.0 } } },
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
        const dsp::HostInfo info = clock.blockStart(&host, kBlock, kRate);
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

TEST(HostClock, NoPlayHeadAndAResetLeaveTheDefaults)
{
    HostClock clock;
    const dsp::HostInfo none = clock.blockStart(nullptr, kBlock, kRate);
    EXPECT_FALSE(none.hasTempo);
    EXPECT_FALSE(none.playing);

    ScriptedPlayHead host;
    host.position = rolling120.position();
    (void) clock.blockStart(&host, kBlock, kRate);
    clock.reset();
    const dsp::HostInfo after = clock.blockStart(nullptr, kBlock, kRate);
    EXPECT_FALSE(after.hasTempo);
    EXPECT_FALSE(after.playing);
    EXPECT_EQ(after.ppq, 0.0);
}
} // namespace
} // namespace kv
