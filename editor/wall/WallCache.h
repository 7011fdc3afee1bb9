#pragma once

#include "editor/wall/WallLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <mutex>
#include <utility>

namespace kv::wall
{
// The rendered walls of the process, shared by every editor through
// juce::SharedResourcePointer<Cache>: the first holder creates it, the last
// one destroys it with all its images. While it lives no entry is removed or
// replaced, so each (layout, render scale) is rendered once.
struct Cache
{
    using Key = std::pair<int64_t, int>; // layout hash, scale key 2, 3 or 4

    std::mutex mutex;
    std::map<Key, juce::Image> images; // guarded by mutex
    int lookups = 0;                   // guarded by mutex
    int renders = 0;                   // guarded by mutex
};

// The render scale a physical pixel scale factor calls for: 1 up to 1.05,
// 1.5 up to 1.55, else 2.
float renderScaleFor(float physicalScale) noexcept;

// The cache's scale key of a render scale: nearest(2 x scale).
int scaleKey(float renderScale) noexcept;

// The protocol every painter of a wall follows. When nothing is held, or the
// physical scale calls for a finer image than the one held, it takes the
// image for (layout, render scale) from the cache, rendering and storing it
// there first on a miss (while the cache's lock is held, so two painters of
// one wall render it once), and holds it with its scale; returns true then.
// Otherwise the held image stays, also when the density has fallen (a window
// moved to a coarser display keeps its sharper wall), and it returns false.
// Message thread (a render blocks the caller).
bool fetch(Cache& cache, const Layout& layout, float physicalScale, juce::Image& held, float& heldScale);
} // namespace kv::wall
