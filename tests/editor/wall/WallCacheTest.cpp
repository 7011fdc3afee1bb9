/*
 * Tests the cache that lets several painters share one rendered wall per layout and scale. Each
 * Holder stands for a painter and calls fetch, which either keeps the image it holds or takes one
 * from the cache, where it is rendered if absent. The cache lives as long as some Holder does, so
 * each test starts with an empty one, and its renders and lookups counters can be checked as
 * absolute numbers.
 */
#include "bench/WallLayouts.h"
#include "editor/wall/WallCache.h"

#include <gtest/gtest.h>

namespace kv::wall
{
namespace
{
// A small wall keeps the renders of these tests quick at every scale.
Layout tiny()
{
    // Every call builds an equal layout, so separate calls hash alike and find the same cached
    // image.
    Layout l;
    l.width = 120;
    l.height = 76;
    l.style = 5;
    l.recesses = { { 4, 4, 112, 20 } };
    l.lamps = { { 60, 28, 1 } };
    return l;
}

// The physical pixel scale factor a graphics context reports under a scale.
float physicalScaleUnder(float scale)
{
    juce::Image target(juce::Image::ARGB, 4, 4, true);
    juce::Graphics g(target);
    g.addTransform(juce::AffineTransform::scale(scale));
    return g.getInternalContext().getPhysicalPixelScaleFactor();
}

// A painter's state: the image it holds and that image's scale.
struct Holder
{
    // The first such pointer creates the cache and the last one to go destroys it.
    juce::SharedResourcePointer<Cache> cache;
    juce::Image image;
    // Zero together with an empty image means that nothing is held, so the next paint has to
    // fetch.
    float scale = 0;

    // True when an image was taken from the cache, with image and scale updated; false when the
    // held one was good enough.
    bool paint(const Layout& layout, float physicalScale) { return fetch(*cache, layout, physicalScale, image, scale); }
};

TEST(WallCache, ScaleKeysFromThePhysicalScale)
{
    struct Case
    {
        float factor;
        float renderScale;
        int key;
    };
    // The key is twice the render scale, so 1, 1.5 and 2 give 2, 3 and 4. A scale may exceed a
    // step slightly before the next is used: 1.05 still renders at 1, but 1.06 at 1.5. Below 1 and
    // above 2 the render scale stays at those limits.
    for (const Case c : { Case { 1.0f, 1.0f, 2 }, Case { 1.05f, 1.0f, 2 }, Case { 1.06f, 1.5f, 3 },
                          Case { 1.25f, 1.5f, 3 }, Case { 1.55f, 1.5f, 3 }, Case { 1.56f, 2.0f, 4 },
                          Case { 3.0f, 2.0f, 4 }, Case { 0.5f, 1.0f, 2 } })
    {
        const float p = physicalScaleUnder(c.factor);
        EXPECT_EQ(renderScaleFor(p), c.renderScale) << c.factor << " (" << p << ")";
        EXPECT_EQ(scaleKey(renderScaleFor(p)), c.key) << c.factor;
        Holder h;
        EXPECT_TRUE(h.paint(tiny(), p));
        EXPECT_EQ(h.scale, c.renderScale);
        // At a render scale of 1.5 the 120 units become 180 pixels.
        EXPECT_EQ(h.image.getWidth(), int(std::nearbyint(120 * c.renderScale)));
        // Declared after h, so the lock is released before h goes and possibly takes the cache and
        // its mutex along.
        const std::lock_guard<std::mutex> lock(h.cache->mutex);
        EXPECT_EQ(h.cache->images.count({ tiny().hash(), c.key }), 1u) << c.factor;
    }
}

TEST(WallCache, TwoPaintersShareOneRender)
{
    Holder a, b;
    ASSERT_EQ(&*a.cache, &*b.cache);
    EXPECT_TRUE(a.paint(tiny(), 1.0f));
    EXPECT_TRUE(b.paint(tiny(), 1.0f));
    EXPECT_EQ(a.cache->renders, 1);
    EXPECT_EQ(a.cache->lookups, 2);
    // The same pixel data, not an equal copy: both painters refer to one image.
    EXPECT_EQ(a.image.getPixelData(), b.image.getPixelData());
    // A held image spares the lookup.
    EXPECT_FALSE(a.paint(tiny(), 1.0f));
    EXPECT_EQ(a.cache->lookups, 2);
}

TEST(WallCache, SharperImageStaysWhenTheDensityFalls)
{
    Holder h;
    EXPECT_TRUE(h.paint(tiny(), 2.0f));
    const auto* pixels = h.image.getPixelData();
    EXPECT_EQ(h.cache->renders, 1);
    EXPECT_EQ(h.cache->lookups, 1);

    // The image held at scale 2 also serves scale 1, so not even a lookup takes place.
    EXPECT_FALSE(h.paint(tiny(), 1.0f));
    EXPECT_EQ(h.scale, 2.0f);
    EXPECT_EQ(h.image.getPixelData(), pixels);
    EXPECT_FALSE(h.paint(tiny(), 2.0f));
    EXPECT_EQ(h.cache->renders, 1);
    EXPECT_EQ(h.cache->lookups, 1);

    // Coarse first, then a denser display: the finer wall is fetched.
    Holder coarse;
    EXPECT_TRUE(coarse.paint(tiny(), 1.0f));
    EXPECT_EQ(coarse.scale, 1.0f);
    EXPECT_TRUE(coarse.paint(tiny(), 1.3f));
    EXPECT_EQ(coarse.scale, 1.5f);
    EXPECT_TRUE(coarse.paint(tiny(), 2.0f));
    EXPECT_EQ(coarse.image.getPixelData(), pixels);
    // One render each for 2, 1 and 1.5. The last paint finds the image that h had rendered at 2.
    EXPECT_EQ(coarse.cache->renders, 3);
}

TEST(WallCache, GoesWithItsLastHolder)
{
    {
        Holder a, b;
        a.paint(tiny(), 1.0f);
        b.paint(tiny(), 1.0f);
        EXPECT_EQ(a.cache->renders, 1);
    }
    Holder next;
    EXPECT_TRUE(next.cache->images.empty());
    EXPECT_TRUE(next.paint(tiny(), 1.0f));
    // The count starts over at 1, which shows that this is a new cache and not the old one
    // emptied.
    EXPECT_EQ(next.cache->renders, 1);
}

TEST(WallCache, LayoutsWithinASixteenthShareTheirImage)
{
    Holder first;
    first.paint(tiny(), 1.0f);

    Layout near = tiny();
    // Positions count in sixteenths: 0.03 * 16 = 0.48 rounds to 0, so the hash stays the same.
    near.lamps[0].x += 0.03f;
    Holder second;
    EXPECT_TRUE(second.paint(near, 1.0f));
    EXPECT_EQ(second.cache->renders, 1);
    EXPECT_EQ(second.image.getPixelData(), first.image.getPixelData());

    Layout moved = tiny();
    // Here 0.04 * 16 = 0.64 rounds to 1, which moves the lamp to the next sixteenth and calls for
    // a second render.
    moved.lamps[0].x += 0.04f;
    Holder third;
    EXPECT_TRUE(third.paint(moved, 1.0f));
    EXPECT_EQ(third.cache->renders, 2);
    EXPECT_NE(third.image.getPixelData(), first.image.getPixelData());
}

TEST(WallCache, ReleasedImageIsFetchedAgain)
{
    // What the editor does when its layout changes: it lets go of its image
    // and its scale, so the next paint fetches.
    Holder h;
    h.paint(tiny(), 1.5f);
    h.image = {};
    h.scale = 0;
    // Had the image at 1.5 been kept, it would have served scale 1 without a fetch. Released, the
    // painter gets a render at exactly 1.
    EXPECT_TRUE(h.paint(tiny(), 1.0f));
    EXPECT_EQ(h.scale, 1.0f);
    EXPECT_EQ(h.cache->lookups, 2);
    EXPECT_EQ(h.cache->renders, 2);
}
} // namespace
} // namespace kv::wall
