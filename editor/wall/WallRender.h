#pragma once

#include "editor/wall/WallLayout.h"
#include "editor/wall/WallScene.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <thread>

namespace kv::wall
{
// The concrete wall a layout describes, at `scale` pixels per logical unit:
// an opaque ARGB image of nearest(scale x width) x nearest(scale x height)
// pixels (at least 1 x 1). The same layout and scale give the same pixels on
// any number of cores. Runs on the calling thread plus up to seven short-lived
// worker threads, all joined before it returns. Any thread; usually the
// message thread, from the wall cache.
juce::Image render(const Layout& layout, float scale);

// What one render built and drew, for tests and tools.
struct RenderStats
{
    int planks = 0;
    int boards = 0;
    int pores = 0;
    int holeCandidates = 0;
    std::vector<Hole> holes;     // accepted tie holes, in order
    std::vector<Streak> streaks; // hole streaks first, then those below the recesses
    int64_t draws = 0;           // generator steps
    uint64_t finalState = 0;     // generator state after the last draw
};

// Starts a worker running `work`. Like std::thread's constructor it throws
// std::system_error when no thread can be started.
using ThreadStarter = std::function<std::thread(std::function<void()> work)>;

struct RenderOptions
{
    // The hardware concurrency as std::thread reports it (0 when unknown);
    // the row pool uses min(it, 8) threads, the calling one included.
    unsigned hardwareThreads = std::thread::hardware_concurrency();
    ThreadStarter startThread; // empty: std::thread
    RenderStats* stats = nullptr;
};

// render with the thread count, the thread starter and a statistics record given.
juce::Image render(const Layout& layout, float scale, const RenderOptions& options);
} // namespace kv::wall
