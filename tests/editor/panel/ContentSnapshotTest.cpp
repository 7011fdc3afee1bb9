#include "editor/ManualSurface.h"
#include "editor/WidgetFixture.h"
#include "editor/panel/EditorContent.h"
#include "support/GoldenImage.h"

#include <memory>

namespace kv::test
{
namespace
{
using Content = KorvaneEditor::Content;

// The panel of a fresh processor, stopped, whose surface has published one
// frame of every display (its own frame thread is held still, so the
// pictures do not depend on when it ran).
class ContentSnapshotTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        manual = std::make_unique<ManualSurface>(*processor);
        publishFrames(*processor);
    }

    void TearDown() override
    {
        contents.clear();
        manual.reset();
        other.reset();
        WidgetTest::TearDown();
    }

    static void publishFrames(KorvaneProcessor& p)
    {
        p.surface->manualTimeMs = 10000.0;
        p.surface->frameCycle();
    }

    Content& open(KorvaneProcessor& p)
    {
        contents.push_back(std::make_unique<Content>(p));
        Content& c = *contents.back();
        c.setLookAndFeel(&lookAndFeel);
        c.grid.tick(1.0f / 64.0f);
        c.monitor.tick(1.0f / 64.0f);
        c.tick();
        return c;
    }

    static wall::Cache::Key key(const Content& c, int scaleKey) { return { c.wallLayout.hash(), scaleKey }; }

    // The 3 x 3 average of the wall the cache holds, around a point of the canvas.
    static juce::Colour averageAround(const juce::Image& wallImage, float scale)
    {
        const int cx = juce::roundToInt(1245.0f * scale);
        const int cy = juce::roundToInt(200.0f * scale);
        int sum[3] = {};
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
            {
                const juce::Colour p = wallImage.getPixelAt(cx + dx, cy + dy);
                sum[0] += p.getRed();
                sum[1] += p.getGreen();
                sum[2] += p.getBlue();
            }
        return juce::Colour((juce::uint8) (sum[0] / 9), (juce::uint8) (sum[1] / 9), (juce::uint8) (sum[2] / 9));
    }

    std::unique_ptr<ManualSurface> manual;
    std::unique_ptr<KorvaneProcessor> other;
    std::vector<std::unique_ptr<Content>> contents;
};
} // namespace

TEST_F(ContentSnapshotTest, ThePanelAtEachScaleRendersItsWallOnce)
{
    Content& c = open(*processor);
    wall::Cache& cache = *c.wallCache;

    struct Case
    {
        float scale;
        const char* golden;
        int scaleKey;
        float wallScale;
    };
    const Case cases[] = {
        { 1.0f, "editor/content-1x", 2, 1.0f },
        { 1.25f, "editor/content-1.25x", 3, 1.5f },
        { 2.0f, "editor/content-2x", 4, 2.0f },
    };
    int renders = 0;
    for (const auto& s : cases)
    {
        SCOPED_TRACE(s.golden);
        const juce::Image picture = snapshot(c, s.scale);
        EXPECT_EQ(picture.getWidth(), juce::roundToInt(1480 * s.scale));
        EXPECT_TRUE(matchesGoldenDigest(picture, s.golden));

        const std::lock_guard<std::mutex> lock(cache.mutex);
        EXPECT_EQ(cache.renders, ++renders);
        ASSERT_EQ(cache.images.count(key(c, s.scaleKey)), 1u);
        EXPECT_EQ(c.wallScale, s.wallScale);
        EXPECT_EQ(c.wallImage.getPixelData(), cache.images[key(c, s.scaleKey)].getPixelData());
        // The grid takes the wall's tone from the gap beside it.
        EXPECT_EQ(c.grid.background, averageAround(c.wallImage, s.wallScale));
    }

    // Painted at 1 again, the finer wall stays and nothing is fetched, so the
    // grid's colour is not sampled again either.
    const juce::Colour marked(0xff102030);
    c.grid.background = marked;
    int lookups = 0;
    {
        const std::lock_guard<std::mutex> lock(cache.mutex);
        lookups = cache.lookups;
    }
    snapshot(c, 1.0f);
    EXPECT_EQ(c.wallScale, 2.0f);
    EXPECT_EQ(c.grid.background, marked);
    const std::lock_guard<std::mutex> lock(cache.mutex);
    EXPECT_EQ(cache.lookups, lookups);
    EXPECT_EQ(cache.renders, 3);
}

TEST_F(ContentSnapshotTest, TwoEditorsShareTheirWallsUntilBothAreClosed)
{
    other = std::make_unique<KorvaneProcessor>();
    Content& first = open(*processor);
    Content& second = open(*other);
    EXPECT_EQ(first.wallCache.getReferenceCount(), 2);

    snapshot(first, 1.0f);
    snapshot(second, 1.0f);
    EXPECT_EQ(first.wallImage.getPixelData(), second.wallImage.getPixelData());
    {
        const std::lock_guard<std::mutex> lock(first.wallCache->mutex);
        EXPECT_EQ(first.wallCache->renders, 1);
        EXPECT_EQ(first.wallCache->lookups, 2);
    }

    // With both closed the walls go; the next editor renders its own.
    contents.clear();
    Content& third = open(*other);
    EXPECT_EQ(third.wallCache.getReferenceCount(), 1);
    snapshot(third, 1.0f);
    const std::lock_guard<std::mutex> lock(third.wallCache->mutex);
    EXPECT_EQ(third.wallCache->renders, 1);
    EXPECT_EQ(third.wallCache->lookups, 1);
}

TEST_F(ContentSnapshotTest, TheLabelsFollowTheSurface)
{
    // What the panel paints itself, over a plain wall: the labels, the page
    // strip and the underline, for the bass with a long track on its fourth
    // page and its second sequencer page, the underline eased all the way.
    Content& c = open(*processor);
    processor->changeTrack(processor->engine.shared.currentPattern, 5, [](TrackData& t) { t.length = 64; });
    Surface& s = *processor->surface;
    s.selectSection(5);
    s.selectPage(3);
    s.cycleSeqPage();
    for (int i = 0; i < 40; ++i)
        c.tick();
    EXPECT_EQ(c.underlineX, 24.0f + 108.0f * 5.0f);

    // A plain wall of the canvas's own size, drawn without resampling.
    c.wallImage = juce::Image(juce::Image::ARGB, 1480, 920, false);
    c.wallImage.clear(c.wallImage.getBounds(), juce::Colour(0xff3a3936));
    c.wallScale = 2.0f; // held: nothing is fetched
    juce::Image picture(juce::Image::ARGB, 1480, 920, true);
    {
        juce::Graphics g(picture);
        c.paint(g);
    }
    EXPECT_EQ(picture.getPixelAt(24 + 540 + 50, 372), theme::red);
    EXPECT_EQ(picture.getPixelAt(24 + 14 * 3 + 2, 626), theme::red); // the fourth of eleven bars, 14 apart
    EXPECT_TRUE(matchesGolden(picture, "editor/content-labels"));
}
} // namespace kv::test
