#include "DisplayStates.h"
#include "GoldenFrame.h"

#include <gtest/gtest.h>

// Every named display state drawn and compared bit for bit with its golden
// frame in tests/goldens/displays/. The goldens change only on request:
//   build/release/bench/korvane_display_shots --goldens tests/goldens/displays
// rewrites those whose frame changed; look at them (--png <state> <file>)
// before committing them. A mismatch leaves what was drawn and a diff in the
// build folder's display-mismatches/ (GoldenFrame.h).

namespace kv::test
{
// gtest names a state by its name, not its bytes.
void PrintTo(const DisplayState& state, std::ostream* out)
{
    *out << state.name;
}

namespace
{
class DisplayGolden : public testing::TestWithParam<DisplayState>
{
};

TEST_P(DisplayGolden, MatchesItsFrame)
{
    const DisplayState& state = GetParam();
    DisplayRig rig;
    state.setUp(rig);
    EXPECT_TRUE(matchesGoldenFrame(*rig.draw(state.display), state.name));
}

INSTANTIATE_TEST_SUITE_P(States, DisplayGolden, testing::ValuesIn(displayStates()),
                         [](const testing::TestParamInfo<DisplayState>& info) { return std::string(info.param.name); });
} // namespace
} // namespace kv::test
