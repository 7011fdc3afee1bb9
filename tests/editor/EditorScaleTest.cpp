#include "editor/WindowScale.h"

#include <gtest/gtest.h>

namespace kv
{
namespace
{
const juce::Rectangle<int> kScreen { 0, 0, 1440, 900 }; // the virtual display's user area

juce::Point<int> windowFor(const char* setting, std::optional<juce::Rectangle<int>> area = kScreen)
{
    return window::sizeFor(window::scaleFor(setting, area));
}
} // namespace

TEST(EditorScale, TheStoredScaleOrTheFittedOneGivesTheWindowSize)
{
    struct Case
    {
        const char* setting;
        std::optional<juce::Rectangle<int>> area;
        juce::Point<int> size;
    };
    const Case cases[] = {
        { "0", kScreen, { 1303, 810 } },   // fitted: min(1400 / 1480, 810 / 920, 1)
        { "", kScreen, { 1303, 810 } },
        { "-1", kScreen, { 1303, 810 } },
        { "0", std::nullopt, { 1480, 920 } }, // no display
        { "0", juce::Rectangle<int>(0, 0, 3840, 2160), { 1480, 920 } }, // a fitted window is never enlarged
        { "0", juce::Rectangle<int>(0, 0, 640, 480), { 814, 506 } },
        { "1", kScreen, { 1480, 920 } },    // a stored scale ignores the screen
        { "2.0", kScreen, { 2368, 1472 } }, // clamped to 1.6
        { "0.3", kScreen, { 814, 506 } },   // clamped to 0.55
        { "0.85", kScreen, { 1258, 782 } },
        { " 1.25 and more", kScreen, { 1850, 1150 } }, // the leading number
        // Texts that are no usable number fit, as "0" does; the reader turns
        // "nan" and "inf" into non-finite numbers.
        { "nan", kScreen, { 1303, 810 } },
        { "inf", kScreen, { 1303, 810 } },
        { "-inf", kScreen, { 1303, 810 } },
        { "1e999", kScreen, { 1303, 810 } },
        { "abc", kScreen, { 1303, 810 } },
        { "nan", std::nullopt, { 1480, 920 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(windowFor(c.setting, c.area), c.size) << '"' << c.setting << '"';
    EXPECT_NEAR(window::scaleFor("0", kScreen), 0.880434783, 1e-9);
}

TEST(EditorScale, TheSavedTextHasThreeDecimalsAndReopensAtTheSameSize)
{
    EXPECT_EQ(window::settingFor(1258), "0.850");
    EXPECT_EQ(window::settingFor(1480), "1.000");
    EXPECT_EQ(window::settingFor(1303), "0.880");
    EXPECT_EQ(windowFor(window::settingFor(1258).toRawUTF8()), juce::Point<int>(1258, 782));
    // 0.880 is not quite the fitted scale; it reopens a pixel smaller.
    EXPECT_EQ(windowFor(window::settingFor(1303).toRawUTF8()), juce::Point<int>(1302, 810));
}

TEST(EditorScale, TheCanvasIsFittedAndCentred)
{
    const auto at = [](const juce::AffineTransform& t, float x, float y) {
        t.transformPoint(x, y);
        return juce::Point<float>(x, y);
    };
    // The window's own aspect: the canvas fills it.
    const juce::AffineTransform same = window::canvasTransform(1258, 782);
    EXPECT_NEAR(at(same, 1480, 920).x, 1258.0f, 1e-3f);
    EXPECT_NEAR(at(same, 1480, 920).y, 782.0f, 1e-3f);

    // Wider than the canvas: equal margins left and right.
    const juce::AffineTransform wide = window::canvasTransform(1600, 900);
    const float k = 900.0f / 920.0f;
    const float margin = (1600.0f - 1480.0f * k) / 2.0f;
    EXPECT_NEAR(at(wide, 0, 0).x, margin, 1e-3f);
    EXPECT_NEAR(at(wide, 0, 0).y, 0.0f, 1e-3f);
    EXPECT_NEAR(at(wide, 1480, 920).x, 1600.0f - margin, 1e-3f);
    EXPECT_NEAR(at(wide, 1480, 920).y, 900.0f, 1e-3f);

    // Taller: equal margins above and below.
    const juce::AffineTransform tall = window::canvasTransform(1480, 1200);
    EXPECT_NEAR(at(tall, 0, 0).y, 140.0f, 1e-3f);
    EXPECT_NEAR(at(tall, 1480, 920).y, 1060.0f, 1e-3f);
}
} // namespace kv
