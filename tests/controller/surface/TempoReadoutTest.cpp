#include "controller/surface/TempoReadout.h"

#include <gtest/gtest.h>

// Which tempo the displays show, and when audio counts as stopped: the
// engine's tempo only while its blocks run and the tempo knob has not moved
// since the last one; the host's as last known while it drives.

namespace kv
{
namespace
{
struct Readout : testing::Test
{
    float at(double ms) { return readout.tempo(engine, parameter, ms); }
    bool stoppedAt(double ms) { return readout.audioStopped(engine, parameter, ms); }

    dsp::EngineShared engine; // publishes 128 until a block runs
    float parameter = 133.0f;
    TempoReadout readout;
};
} // namespace

TEST_F(Readout, WithoutBlocksTheParameterShowsAndAudioStopsAfterASecond)
{
    EXPECT_EQ(at(5000.0), 133.0f);
    EXPECT_FALSE(stoppedAt(5999.0));
    EXPECT_TRUE(stoppedAt(6000.0));
    parameter = 90.0f;
    EXPECT_EQ(at(6100.0), 90.0f);
}

TEST_F(Readout, WhileBlocksRunTheEnginesTempoShows)
{
    at(0.0);
    engine.tempo = 141.0f; // a host's tempo, the transport stopped
    ++engine.blocks;
    EXPECT_EQ(at(20.0), 141.0f);
    EXPECT_FALSE(stoppedAt(20.0));
    // Still within the second after the last block.
    EXPECT_EQ(at(1019.0), 141.0f);
    EXPECT_FALSE(stoppedAt(1019.0));

    // A new set (or a turn of the knob) with no block since: its tempo.
    parameter = 120.0f;
    EXPECT_EQ(at(1019.0), 120.0f);
    ++engine.blocks;
    EXPECT_EQ(at(1030.0), 141.0f);

    // The blocks stop: a second later the parameter again, and stopped.
    EXPECT_EQ(at(2029.0), 141.0f);
    EXPECT_EQ(at(2030.0), 120.0f);
    EXPECT_TRUE(stoppedAt(2030.0));
    ++engine.blocks;
    EXPECT_FALSE(stoppedAt(2040.0));
}

TEST_F(Readout, WhileTheHostDrivesItsLastTempoShows)
{
    engine.tempo = 98.0f;
    engine.hostPlaying = true;
    EXPECT_EQ(at(0.0), 98.0f);
    EXPECT_EQ(at(5000.0), 98.0f);
    EXPECT_TRUE(stoppedAt(5000.0));
}
} // namespace kv
