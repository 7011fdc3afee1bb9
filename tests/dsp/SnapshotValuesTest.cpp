// The snapshot sanitiser against the rule it keeps, for every parameter and
// every kind of bad value a host or a corrupt state can hand it.

#include "dsp/SnapshotValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace kv::test
{
namespace
{
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(SnapshotSanitiser, EveryParameterIsFiniteInRangeAndWholeWhereItCounts)
{
    const auto& list = params();
    ASSERT_GE(list.size(), static_cast<size_t>(kNumParams));
    float negativeNan;
    const uint32_t negativeNanBits = 0xffc00001u;
    std::memcpy(&negativeNan, &negativeNanBits, sizeof negativeNan);

    // Offsets from each parameter's own range, and values that are bad for any.
    struct Case
    {
        const char* what;
        float (*of)(const ParamInfo&);
    };
    const Case cases[] = {
        { "NaN", [](const ParamInfo&) { return std::numeric_limits<float>::quiet_NaN(); } },
        { "+inf", [](const ParamInfo&) { return std::numeric_limits<float>::infinity(); } },
        { "-inf", [](const ParamInfo&) { return -std::numeric_limits<float>::infinity(); } },
        { "huge", [](const ParamInfo&) { return 3.0e38f; } },
        { "-huge", [](const ParamInfo&) { return -3.0e38f; } },
        { "below", [](const ParamInfo& p) { return p.min - 1.5f; } },
        { "above", [](const ParamInfo& p) { return p.max + 2.5f; } },
        { "-0", [](const ParamInfo&) { return -0.0f; } },
        { "tiny", [](const ParamInfo&) { return 1.0e-40f; } }, // subnormal
        { "half up", [](const ParamInfo& p) { return p.min + 0.5f; } },
        { "half down", [](const ParamInfo& p) { return p.max - 0.5f; } },
        { "just under half", [](const ParamInfo& p) { return p.min + 0.49999997f; } },
        { "middle", [](const ParamInfo& p) { return 0.5f * (p.min + p.max) + 0.25f; } },
    };

    const dsp::SnapshotSanitiser sanitiser;
    for (const auto& c : cases)
    {
        // Every parameter at once (so the last group's tail is covered), and
        // a negative NaN in the padded last slot on one pass.
        Snapshot in, out;
        for (size_t i = 0; i < static_cast<size_t>(kNumParams); ++i)
            in.values[i] = c.of(list[i]);
        if (std::strcmp(c.what, "NaN") == 0)
            in.values[static_cast<size_t>(kNumParams - 1)] = negativeNan;
        out.values.fill(12345.0f);
        sanitiser.sanitise(in, out);

        for (size_t i = 0; i < static_cast<size_t>(kNumParams); ++i)
        {
            const auto& p = list[i];
            const bool whole = p.kind == Kind::Choice || p.kind == Kind::Int;
            float expected = std::isfinite(in.values[i]) ? in.values[i] : p.def;
            expected = std::clamp(expected, p.min, p.max);
            if (whole)
                expected = static_cast<float>(std::lround(expected));
            EXPECT_TRUE(sameBits(out.values[i], expected))
                << c.what << ": " << p.id << " gave " << out.values[i] << ", expected " << expected;
            EXPECT_TRUE(out.values[i] >= p.min && out.values[i] <= p.max) << c.what << ": " << p.id;
        }
    }
}

TEST(SnapshotSanitiser, WholeNumberedRangesHaveWholeEnds)
{
    // The sanitiser clamps before it rounds; with whole ends the rounded
    // value cannot leave the range.
    for (const auto& p : params())
        if (p.kind == Kind::Choice || p.kind == Kind::Int)
        {
            EXPECT_EQ(p.min, std::round(p.min)) << p.id;
            EXPECT_EQ(p.max, std::round(p.max)) << p.id;
        }
}

TEST(SnapshotSanitiser, DefaultsPassThroughUnchanged)
{
    const dsp::SnapshotSanitiser sanitiser;
    const Snapshot defaults = sanitiser.defaults();
    Snapshot out;
    sanitiser.sanitise(defaults, out);
    for (size_t i = 0; i < static_cast<size_t>(kNumParams); ++i)
        EXPECT_TRUE(sameBits(out.values[i], defaults.values[i])) << params()[i].id;
}

TEST(SnapshotSanitiser, ChangedGroupsAloneGiveWhatAFullPassGives)
{
    // A run of blocks, each moving what a host might between two blocks: one
    // knob, the last (padded) group, a value to the same value with other
    // bits (-0 after 0), a NaN held over a block, and back to the start.
    dsp::SnapshotSanitiser follower;
    const dsp::SnapshotSanitiser fresh;
    const auto last = static_cast<size_t>(kNumParams - 1);
    Snapshot in = fresh.defaults();
    const std::function<void(Snapshot&)> moves[] = {
        [](Snapshot&) {},
        [](Snapshot& s) { s.values[3] = 1.0e6f; },
        [&](Snapshot& s) { s.values[last] = 0.0f; },
        [&](Snapshot& s) { s.values[last] = -0.0f; },
        [&](Snapshot& s) { s.values[last] = std::numeric_limits<float>::quiet_NaN(); },
        [](Snapshot&) {},
        [&](Snapshot& s) { s = fresh.defaults(); },
    };
    Snapshot out;
    out.values.fill(12345.0f);
    int block = 0;
    for (const auto& move : moves)
    {
        move(in);
        follower.sanitiseChanges(in, out);
        Snapshot expected;
        fresh.sanitise(in, expected);
        for (size_t i = 0; i < static_cast<size_t>(kNumParams); ++i)
            ASSERT_TRUE(sameBits(out.values[i], expected.values[i])) << "block " << block << ": " << params()[i].id;
        ++block;
    }
}
} // namespace
} // namespace kv::test
