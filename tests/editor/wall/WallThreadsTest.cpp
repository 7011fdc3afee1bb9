#include "support/GoldenImage.h"
#include "bench/WallLayouts.h"
#include "editor/wall/WallRender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <system_error>

// The row pool: whatever the number of threads, and whether or not they can
// be started, every row is drawn once and the picture is the same.

namespace kv::wall
{
namespace
{
// A thread starter that counts its calls and fails from call `failFrom` on
// (counting from 0), the way std::thread fails when no thread can be made.
struct FailingStarter
{
    int failFrom;
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

    std::thread operator()(std::function<void()> work) const
    {
        if (calls->fetch_add(1) >= failFrom)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(work));
    }
};

std::vector<uint8_t> renderWith(const Layout& layout, unsigned threads, const ThreadStarter& starter = {})
{
    RenderOptions options;
    options.hardwareThreads = threads;
    options.startThread = starter;
    return test::pixelBytes(render(layout, 0.5f, options));
}

TEST(WallThreads, SameImageOnEveryThreadCount)
{
    for (int style : { 0, 5 })
    {
        const Layout f = sample::small(style);
        const auto one = renderWith(f, 1);
        for (unsigned threads : { 0u, 2u, 3u, 8u, 16u })
            EXPECT_TRUE(renderWith(f, threads) == one) << "style " << style << ", " << threads << " threads";
    }
}

TEST(WallThreads, PoolTakesAtMostEightThreads)
{
    struct Case
    {
        unsigned reported;
        int started; // per pass, two passes per render
    };
    for (const Case c : { Case { 0, 0 }, Case { 1, 0 }, Case { 2, 1 }, Case { 3, 2 }, Case { 8, 7 }, Case { 16, 7 } })
    {
        const FailingStarter counting { 1000 };
        renderWith(sample::small(), c.reported, counting);
        EXPECT_EQ(counting.calls->load(), 2 * c.started) << c.reported;
    }
}

TEST(WallThreads, ThreadsThatCannotStartLeaveTheRowsToTheOthers)
{
    const Layout f = sample::small();
    const auto one = renderWith(f, 1);

    // No thread at all: the calling thread draws every row.
    const FailingStarter none { 0 };
    EXPECT_TRUE(renderWith(f, 8, none) == one);
    EXPECT_EQ(none.calls->load(), 2); // one failed attempt per pass, then no more

    // Three threads, then failure.
    const FailingStarter three { 3 };
    EXPECT_TRUE(renderWith(f, 8, three) == one);
    // Three started and a fourth failed in the first pass; the second fails at once.
    EXPECT_EQ(three.calls->load(), 5);
}
} // namespace
} // namespace kv::wall
