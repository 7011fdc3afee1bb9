// Every factory set's output against the reference render kept in
// tests/dsp/reference: a change may alter the sound (a polynomial for a library
// call, sums taken in another order) only by less than -100 dBFS peak in any
// set. When a change is meant to go further, check it with
// "korvane_reference --check", listen, and write the file again with
// "korvane_reference --write" (bench/tools/ReferenceTool.cpp).

#include "bench/tools/ReferenceRender.h"
#include "sets/SetLibrary.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kv
{
namespace
{
namespace ref = bench::reference;

const ref::File& storedReference()
{
    static const ref::File file = []
    {
        ref::File f;
        if (! ref::read(juce::File(KORVANE_REFERENCE_FILE), f))
            f.sets.clear();
        return f;
    }();
    return file;
}

class ReferenceRender : public testing::TestWithParam<int>
{
};

TEST_P(ReferenceRender, EverySetOfTheStyleStaysWithinTheBound)
{
    const ref::File& file = storedReference();
    const auto& sets = SetLibrary::get().factorySets;
    ASSERT_EQ(file.sets.size(), sets.size()) << "missing or unreadable: " << KORVANE_REFERENCE_FILE;
    ASSERT_EQ(file.frames, ref::kFrames);
    ASSERT_EQ(file.block, ref::kBlock);
    ASSERT_EQ(file.highQuality, ref::kHighQuality);

    const int style = GetParam();
    for (int k = 0; k < kSetsPerStyle; ++k)
    {
        const auto s = static_cast<size_t>(style * kSetsPerStyle + k);
        ASSERT_EQ(file.starts[s], ref::windowStart(sets[s])) << sets[s].name;
        const ref::Render fresh = ref::render(sets[s], file.starts[s], ref::kFrames);
        EXPECT_LT(ref::peakDifferenceDb(fresh, file.sets[s]), ref::kBoundDb) << sets[s].name;

        // The same input gives the same bits on every run.
        if (k == 0)
        {
            const ref::Render again = ref::render(sets[s], file.starts[s], ref::kFrames);
            EXPECT_EQ(0, std::memcmp(fresh.left.data(), again.left.data(), fresh.left.size() * sizeof(float)));
            EXPECT_EQ(0, std::memcmp(fresh.right.data(), again.right.data(), fresh.right.size() * sizeof(float)));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, ReferenceRender, testing::Range(0, kNumStyles));
} // namespace
} // namespace kv
