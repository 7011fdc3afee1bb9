/*
 * Picks one of three render scales for a display's pixel scale and serves the wall image for it
 * from the shared cache, so a painter can ask each time it draws and still render rarely.
 */
#include "editor/wall/WallCache.h"

#include "editor/wall/WallRender.h"

#include <cmath>

namespace kv::wall
{
float renderScaleFor(float physicalScale) noexcept
{
    if (physicalScale <= 1.05f)
        return 1.0f;
    if (physicalScale <= 1.55f)
        return 1.5f;
    return 2.0f;
}

int scaleKey(float renderScale) noexcept
{
    // Doubling turns 1, 1.5 and 2 into the whole numbers 2, 3 and 4, so the map's keys never
    // compare floats.
    return static_cast<int>(std::nearbyint(2.0f * renderScale));
}

bool fetch(Cache& cache, const Layout& layout, float physicalScale, juce::Image& held, float& heldScale)
{
    const float wanted = renderScaleFor(physicalScale);
    if (held.isValid() && heldScale > 0.0f && wanted <= heldScale)
        return false;

    const Cache::Key key { layout.hash(), scaleKey(wanted) };
    juce::Image image;
    {
        const std::lock_guard<std::mutex> lock(cache.mutex);
        ++cache.lookups;
        auto found = cache.images.find(key);
        if (found == cache.images.end())
        {
            ++cache.renders;
            found = cache.images.emplace(key, render(layout, wanted)).first;
        }
        image = found->second;
    }
    held = image;
    heldScale = wanted;
    return true;
}
} // namespace kv::wall
