// The displays' lines of text at every window size a host can give the
// editor. Below one screen pixel per display pixel the displays are reduced
// onto fewer screen rows than they have rows, and the reduction must never
// close the gap between two lines of text: at 1000 x 650 the set's name ran
// into the set's number above it and the category below it.
#include "controller/display/DisplayStates.h"
#include "editor/KorvaneEditor.h"
#include "editor/WidgetFixture.h"
#include "editor/WindowScale.h"
#include "editor/panel/EditorContent.h"
#include "editor/widgets/OledFrames.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace kv::test
{
namespace
{
using TextBox = OledCanvas::TextBox;

// Two texts on lines of their own: no row of the one is a row of the other.
bool onLinesOfTheirOwn(const TextBox& a, const TextBox& b)
{
    return a.bottom < b.top || b.bottom < a.top;
}

// A page a display shows, with where its texts lie: its lit pixels, each with
// the texts it belongs to (one bit a text).
struct Page
{
    juce::String name;
    int display = 0;
    int rows = 32;
    Frame frame {};
    std::vector<TextBox> texts;
    std::vector<uint32_t> textBits; // for each text, the texts on lines of their own beside it
    struct Pixel
    {
        int x, y;
        uint32_t texts;
    };
    std::vector<Pixel> pixels; // the lit pixels inside texts
};

Page pageOf(const juce::String& name, int display, const OledCanvas& canvas)
{
    Page page;
    page.name = name;
    page.display = display;
    page.rows = canvas.height;
    std::copy(canvas.buffer.begin(), canvas.buffer.end(), page.frame.begin());
    for (int i = 0; i < canvas.getTextCount(); ++i)
        page.texts.push_back(canvas.getTextBox(i));
    for (const TextBox& a : page.texts)
    {
        uint32_t apart = 0;
        for (size_t j = 0; j < page.texts.size(); ++j)
            if (onLinesOfTheirOwn(a, page.texts[j]))
                apart |= 1u << j;
        page.textBits.push_back(apart);
    }
    for (int y = 0; y < page.rows; ++y)
        for (int x = 0; x < OledCanvas::width; ++x)
        {
            uint32_t in = 0;
            for (size_t i = 0; i < page.texts.size(); ++i)
            {
                const TextBox& t = page.texts[i];
                if (x >= t.left && x <= t.right && y >= t.top && y <= t.bottom)
                    in |= 1u << i;
            }
            if (in != 0 && bitSet(page.frame, x, y))
                page.pixels.push_back({ x, y, in });
        }
    return page;
}

bool hasLinesOfTheirOwn(const Page& page)
{
    return std::any_of(page.textBits.begin(), page.textBits.end(), [](uint32_t b) { return b != 0; });
}

// Every display in every named display state, and what the editor opens
// with: each different page with two lines or more once.
std::vector<Page> allPages(const Surface& opening)
{
    std::vector<Page> pages;
    std::set<std::pair<int, Frame>> seen;
    const auto add = [&](const juce::String& name, int display, const OledCanvas& canvas) {
        Page page = pageOf(name, display, canvas);
        if (hasLinesOfTheirOwn(page) && seen.insert({ display, page.frame }).second)
            pages.push_back(std::move(page));
    };
    const Meters meters;
    for (int display = 0; display < Surface::kNumDisplays; ++display)
    {
        OledCanvas canvas(display == Surface::kMainDisplay ? 64 : 32);
        opening.render(display, canvas, meters);
        add("the opening page", display, canvas);
    }
    for (const DisplayState& state : displayStates())
    {
        DisplayRig rig;
        state.setUp(rig);
        for (int display = 0; display < Surface::kNumDisplays; ++display)
            add(state.name, display, *rig.draw(display));
    }
    return pages;
}

// Window sizes from the smallest the editor allows up to one screen pixel per
// display pixel, every 28 pixels (a fiftieth of the scale, each display a
// little elsewhere on the screen's pixels): each width with the canvas's own
// height and with a pixel more (the canvas then sits half a pixel lower), each
// height with a pixel more width than its own; and the size a host was seen
// to set.
std::vector<juce::Point<int>> windowSizes()
{
    constexpr int kStep = 28;
    const juce::Point<int> smallest = window::sizeFor(window::kMinScale);
    std::vector<juce::Point<int>> sizes { { 1000, 650 } };
    for (int w = smallest.x; w < window::kCanvasWidth; w += kStep)
    {
        const int h = juce::roundToInt(w * (double) window::kCanvasHeight / window::kCanvasWidth);
        sizes.push_back({ w, h });
        sizes.push_back({ w, h + 1 });
    }
    for (int h = smallest.y; h < window::kCanvasHeight; h += kStep)
        sizes.push_back({ juce::roundToInt(h * (double) window::kCanvasWidth / window::kCanvasHeight) + 1, h });
    return sizes;
}

// The texts whose lit pixels touch where `placeOf` puts them (the same pixel
// or neighbours, diagonally too) though they are on lines of their own: the
// first such pair, or none.
template <typename PlaceOf>
std::optional<std::pair<int, int>> touchingTexts(const Page& page, PlaceOf placeOf)
{
    // Each pixel with the texts whose pixels went to it, one apart on every side.
    std::array<std::array<uint32_t, OledCanvas::width + 2>, OledReduction::kMaxHeight + 2> at {};
    for (const Page::Pixel& p : page.pixels)
    {
        const OledReduction::Place place = placeOf(p.x, p.y);
        at[(size_t) place.v + 1][(size_t) place.u + 1] |= p.texts;
    }
    for (const Page::Pixel& p : page.pixels)
    {
        const OledReduction::Place place = placeOf(p.x, p.y);
        uint32_t near = 0;
        for (int dv = 0; dv <= 2; ++dv)
            for (int du = 0; du <= 2; ++du)
                near |= at[(size_t) (place.v + dv)][(size_t) (place.u + du)];
        for (size_t i = 0; i < page.texts.size(); ++i)
            if ((p.texts >> i) & 1u)
                if (const uint32_t both = near & page.textBits[i])
                    return std::pair<int, int>((int) i, std::countr_zero(both));
    }
    return std::nullopt;
}

// The reduced display as text, for the message.
juce::String pictureOf(const OledReduction& reduction)
{
    juce::String picture;
    const OledReduction::Geometry& g = reduction.geometry();
    for (int v = 0; v < g.height; ++v)
    {
        picture << "\n";
        for (int u = 0; u < g.width; ++u)
            picture << (reduction.isLit(u, v) ? "#" : ".");
    }
    return picture;
}

class OledTextLinesTest : public WidgetTest
{
};

TEST_F(OledTextLinesTest, NoTwoLinesOfTextOfADisplayTouchAtAnyWindowSize)
{
    const std::vector<Page> pages = allPages(surface());
    ASSERT_GT(pages.size(), 50u);
    KorvaneEditor editor(*processor);
    const std::vector<std::unique_ptr<OledView>>& views = editor.content->oleds;
    ASSERT_EQ((int) views.size(), Surface::kNumDisplays);

    // On the display itself the lines keep apart, or no reduction could part them.
    for (const Page& page : pages)
        EXPECT_FALSE(touchingTexts(page, [](int x, int y) { return OledReduction::Place { x, y }; }))
            << page.name << ", display " << page.display << ": two lines touch on the display itself";

    OledReduction reduction;
    int touching = 0;
    for (const juce::Point<int>& size : windowSizes())
    {
        editor.setSize(size.x, size.y);
        const float scale = std::min(size.x / (float) window::kCanvasWidth, size.y / (float) window::kCanvasHeight);
        std::array<std::optional<OledReduction::Geometry>, Surface::kNumDisplays> geometries;
        for (const auto& view : views)
            if (view->getCellScale() * scale < 1.0f - 1e-4f)
                geometries[(size_t) view->getDisplayIndex()] = view->reducedGeometry(scale);
        for (const Page& page : pages)
        {
            const auto& geometry = geometries[(size_t) page.display];
            if (! geometry)
                continue;
            reduction.reduce(page.frame.data(), page.rows, *geometry);
            const auto pair = touchingTexts(page, [&](int x, int y) { return reduction.screenPixelOf(x, y); });
            if (pair && ++touching <= 3)
            {
                const TextBox& a = page.texts[(size_t) pair->first];
                const TextBox& b = page.texts[(size_t) pair->second];
                ADD_FAILURE() << page.name << ", display " << page.display << ", window " << size.x << " x " << size.y
                              << ": the texts at rows " << a.top << ".." << a.bottom << " and " << b.top << ".."
                              << b.bottom << " touch:" << pictureOf(reduction);
            }
        }
    }
    EXPECT_EQ(touching, 0) << "pages and window sizes at which two lines touch";
}
} // namespace
} // namespace kv::test
