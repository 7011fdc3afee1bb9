/*
 * Pins down how the panel is arranged and worded, so that a moved, reordered or renamed control
 * fails a test. One helper lists the children with their bounds in stacking order, and the first
 * test compares that list index by index with the real children. Further tests check labels, ids,
 * colours and sizes, then the wall layout, which records the places the visible controls cover.
 * The last one follows the cached wall image through `resized()`, which keeps it while the
 * arrangement is the same and drops it when that changes.
 */
#include "editor/panel/ContentRig.h"

#include <algorithm>

namespace kv::test
{
namespace
{
using Content = KorvaneEditor::Content;

// The pointer is borrowed from the content, so a list of these must not outlive it. The bounds are
// relative to the content.
struct Placed
{
    juce::Component* child;
    juce::Rectangle<int> bounds;
};

// Every child in the order the panel adds it (its stacking order), where it sits.
std::vector<Placed> expectedChildren(Content& c)
{
    // The order of the entries matters as much as their bounds: entry i is compared with child i,
    // so a new control has to be inserted here at the position where the panel adds it.
    std::vector<Placed> expected {
        { &c.header, { 0, 0, 1480, 52 } },
        { &c.grid, { 16, 58, 1222, 260 } },
        { &c.monitor, { 1252, 58, 212, 260 } },
    };
    // Listed by display index, not by place on the panel: 9 and 10 stand in the upper row, after 5
    // to 8 in the lower one.
    const juce::Rectangle<int> displays[] = {
        { 24, 396, 172, 52 },  { 220, 396, 172, 52 },  { 406, 396, 172, 52 },  { 592, 396, 172, 52 },
        { 778, 396, 172, 52 }, { 220, 538, 172, 52 },  { 406, 538, 172, 52 },  { 592, 538, 172, 52 },
        { 778, 538, 172, 52 }, { 974, 396, 172, 52 },  { 1160, 396, 172, 52 }, { 974, 538, 172, 52 },
        { 1160, 538, 172, 52 }, { 390, 704, 140, 44 }, { 390, 754, 140, 44 },  { 24, 704, 172, 92 },
    };
    for (int i = 0; i < 16; ++i)
        expected.push_back({ c.oleds[(size_t) i].get(), displays[i] });
    // Knobs 0 to 12 sit under the display of the same index, 4 pixels below it: display 0 ends at
    // 396 + 52 = 448 and knob 0 starts at 452. Knobs 13 and 14 stand to the right of theirs
    // instead.
    const juce::Rectangle<int> knobs[] = {
        { 24, 452, 172, 86 },   { 220, 452, 172, 86 },  { 406, 452, 172, 86 },  { 592, 452, 172, 86 },
        { 778, 452, 172, 86 },  { 220, 594, 172, 86 },  { 406, 594, 172, 86 },  { 592, 594, 172, 86 },
        { 778, 594, 172, 86 },  { 974, 452, 172, 86 },  { 1160, 452, 172, 86 }, { 974, 594, 172, 86 },
        { 1160, 594, 172, 86 }, { 538, 705, 46, 46 },   { 538, 755, 46, 46 },   { 606, 702, 72, 86 },
        { 682, 702, 72, 86 },   { 758, 702, 72, 86 },   { 834, 702, 72, 86 },   { 910, 702, 72, 86 },
        { 118, 812, 124, 94 },  { 250, 812, 124, 94 },  { 382, 812, 124, 94 },  { 514, 812, 124, 94 },
        { 646, 812, 124, 94 },  { 778, 812, 124, 94 },  { 910, 812, 124, 94 },  { 1042, 812, 124, 94 },
        { 1188, 812, 124, 94 }, { 1320, 812, 124, 94 },
    };
    for (int i = 0; i < 30; ++i)
        expected.push_back({ c.knobs[(size_t) i].get(), knobs[i] });
    // A step of 108 is the key's width of 102 and a gap of 6. The last key starts at 24 + 108 * 8
    // = 888 and ends at 990, short of the mute button at 1004.
    for (int k = 0; k < 9; ++k)
        expected.push_back({ c.trackKeys[(size_t) k].get(), { 24 + 108 * k, 336, 102, 34 } });
    expected.push_back({ c.muteButton.get(), { 1004, 336, 108, 34 } });
    expected.push_back({ c.soloButton.get(), { 1118, 336, 108, 34 } });
    expected.push_back({ c.onOffButton.get(), { 24, 546, 172, 30 } });
    expected.push_back({ c.pageButton.get(), { 24, 582, 84, 34 } });
    expected.push_back({ c.stepsButton.get(), { 112, 582, 84, 34 } });
    expected.push_back({ c.seqButton.get(), { 1346, 396, 118, 40 } });
    expected.push_back({ c.menuButton.get(), { 284, 706, 82, 34 } });
    expected.push_back({ c.backButton.get(), { 284, 748, 82, 34 } });
    const juce::Rectangle<int> perform[] = { { 1004, 704, 148, 42 }, { 1158, 704, 148, 42 }, { 1312, 704, 148, 42 },
                                             { 1004, 752, 148, 42 }, { 1158, 752, 148, 42 }, { 1312, 752, 148, 42 } };
    for (int i = 0; i < 6; ++i)
        expected.push_back({ c.performButtons[(size_t) i].get(), perform[i] });
    expected.push_back({ &c.encoder, { 206, 708, 70, 70 } });
    // Spans y 806 to 910 and so lies over the bottom row of knobs, 20 to 29, when shown. It has to
    // come after them to be in front.
    expected.push_back({ &c.keysPanel, { 12, 806, 1456, 104 } });
    // As large as the whole panel and last in the list, so once visible it covers everything else.
    expected.push_back({ &c.browser, { 0, 0, 1480, 920 } });
    return expected;
}

// Looks for exactly this rectangle. One that merely overlaps or encloses `r` does not count.
bool contains(const std::vector<juce::Rectangle<float>>& list, juce::Rectangle<int> r)
{
    return std::find(list.begin(), list.end(), r.toFloat()) != list.end();
}

using ContentLayoutTest = ContentTest;
} // namespace

TEST_F(ContentLayoutTest, EveryChildSitsAtItsPlaceInStackingOrder)
{
    EXPECT_EQ(content->getBounds(), juce::Rectangle<int>(0, 0, 1480, 920));
    const auto expected = expectedChildren(*content);
    // Stops on a wrong count, since the loop below uses one index for both lists. The list holds
    // 75: 3 areas, 16 displays, 30 knobs, 23 buttons, the encoder, the keys and the browser.
    ASSERT_EQ(content->getNumChildComponents(), (int) expected.size());
    for (int i = 0; i < (int) expected.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(content->getChildComponent(i), expected[(size_t) i].child);
        EXPECT_EQ(expected[(size_t) i].child->getBounds(), expected[(size_t) i].bounds);
    }
    // The last two entries, the keys and the browser, start hidden and are checked on their own.
    for (int i = 0; i < (int) expected.size() - 2; ++i)
        EXPECT_TRUE(expected[(size_t) i].child->isVisible()) << i;
    EXPECT_FALSE(content->keysPanel.isVisible());
    EXPECT_FALSE(content->browser.isVisible());
}

TEST_F(ContentLayoutTest, TheLabelsAndButtonsReadAsOnThePanel)
{
    EXPECT_EQ(content->trackKeys[0]->label, "1  KICK");
    EXPECT_EQ(content->trackKeys[7]->label, "8  SIGNAL");
    EXPECT_EQ(content->trackKeys[8]->label, "FX");
    struct Case
    {
        PanelButton* button;
        const char* label;
        int id;
        const char* subLabel;
    };
    // PAGE and SEQ are left out because their captions change with the current page; their ids are
    // checked further down.
    const Case cases[] = {
        { content->muteButton.get(), "MUTE", 11, "tracks mute" },
        { content->soloButton.get(), "SOLO", 15, "this track" },
        { content->onOffButton.get(), "ON / OFF", 12, "" },
        { content->stepsButton.get(), "STEPS", 14, "hold: keys" },
        { content->menuButton.get(), "MENU", 16, "" },
        { content->backButton.get(), "BACK", 17, "" },
        { content->performButtons[0].get(), "PLAY", 19, "start, stop" },
        { content->performButtons[1].get(), "REC", 20, "play in, or step" },
        { content->performButtons[2].get(), "FILL", 21, "while held" },
        { content->performButtons[3].get(), "STROBE", 22, "while held" },
        { content->performButtons[4].get(), "VARY", 23, "tap: a little" },
        { content->performButtons[5].get(), "UNDO", 24, "hold to redo" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.button->label, c.label);
        EXPECT_EQ(c.button->id, c.id);
        EXPECT_EQ(c.button->getSubLabel(), c.subLabel);
    }
    // The track keys take ids 2 to 10 and the other buttons 11 to 24, so each of the 23 buttons
    // has an id of its own.
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(content->trackKeys[(size_t) k]->id, 2 + k);
    EXPECT_EQ(content->pageButton->id, 13);
    EXPECT_EQ(content->seqButton->id, 18);

    // STROBE alone is white among the buttons.
    for (auto* button : content->allButtons())
        EXPECT_EQ(button->accent, button == content->performButtons[3].get() ? theme::white : theme::red)
            << button->label;
    for (int pot = 0; pot < 30; ++pot)
    {
        // Pots 9 to 12 and 28 are red, the reverse of the buttons, where red is the rule.
        const bool red = (pot >= 9 && pot <= 12) || pot == 28;
        EXPECT_EQ(content->knobs[(size_t) pot]->accent, red ? theme::red : theme::white) << pot;
        EXPECT_EQ(content->knobs[(size_t) pot]->showLabel, pot != 13 && pot != 14) << pot;
    }
    // In index order: 60 for pot 0, 56 for pots 1 to 12, 42 for 13 and 14, 50 for 15 to 19 and 54
    // for 20 to 29.
    const int diameters[] = { 60, 56, 56, 56, 56, 56, 56, 56, 56, 56, 56, 56, 56, 42, 42,
                              50, 50, 50, 50, 50, 54, 54, 54, 54, 54, 54, 54, 54, 54, 54 };
    for (int pot = 0; pot < 30; ++pot)
        EXPECT_EQ(content->knobs[(size_t) pot]->diameter, diameters[pot]) << pot;
}

TEST_F(ContentLayoutTest, TheWallLayoutIsTheEditorsAndCoversOnlyThePanelsOwnControls)
{
    // The expected hash stands for the whole arrangement, so moving a covered control on purpose
    // means updating it here and in the test below.
    EXPECT_EQ(content->wallLayout.hash(), 3453422890580059751);
    const auto& layout = content->wallLayout;
    EXPECT_EQ(layout.width, 1480);
    EXPECT_EQ(layout.height, 920);
    EXPECT_EQ(layout.style, 5);
    // 16 displays, 30 knobs, 23 buttons, the grid, the monitor and the
    // encoder, then the five label places.
    ASSERT_EQ(layout.covered.size(), 72u + 5u);
    // The label places come after the controls, so the last entry is one of them. The size is
    // asserted first because `back()` needs a list that is not empty.
    EXPECT_EQ(layout.covered.back(), juce::Rectangle<float>(16, 814, 100, 70));

    // The keys and the browser shown (and laid out again) add nothing, and
    // the header never counts.
    for (const bool shown : { false, true })
    {
        SCOPED_TRACE(shown);
        // Passing false keeps the test from writing the setting.
        content->setKeysVisible(shown, false);
        content->browser.setVisible(shown);
        // Changing visibility does not lay out the parent in JUCE, so the layout is asked for by
        // hand.
        content->resized();
        EXPECT_EQ(content->wallLayout.hash(), 3453422890580059751);
        const auto& covered = content->wallLayout.covered;
        EXPECT_FALSE(contains(covered, content->header.getBounds()));
        EXPECT_FALSE(contains(covered, content->keysPanel.getBounds()));
        EXPECT_FALSE(contains(covered, content->browser.getBounds()));
    }
}

TEST_F(ContentLayoutTest, OnlyAChangedArrangementDropsTheWall)
{
    // Stands in for a painted wall. Comparing JUCE images tells whether they share the same pixel
    // data, so the check below proves that this very image was kept, not an equal copy.
    const juce::Image held(juce::Image::ARGB, 4, 4, true);
    content->wallImage = held;
    content->wallScale = 2.0f;

    // Nothing has moved, so both the image and its scale must survive repeated layouts.
    content->resized();
    content->resized();
    EXPECT_TRUE(content->wallImage == held);
    EXPECT_EQ(content->wallScale, 2.0f);

    // Hiding one knob is enough to change the arrangement, because hidden controls are not counted
    // as covered.
    content->knobs[21]->setVisible(false);
    content->resized();
    EXPECT_FALSE(content->wallImage.isValid());
    // The scale is reset together with the image, so no old scale is left beside an empty image.
    EXPECT_EQ(content->wallScale, 0.0f);
    EXPECT_NE(content->wallLayout.hash(), 3453422890580059751);
    // The 77 places less the hidden knob's.
    EXPECT_EQ(content->wallLayout.covered.size(), 76u);

    // Shown again, the editor's own arrangement comes back, with a wall of its own.
    content->wallImage = held;
    // Image and scale are filled in again so that there is something to drop when the knob
    // returns.
    content->wallScale = 1.0f;
    content->knobs[21]->setVisible(true);
    content->resized();
    // The comparison is with the arrangement just before, which had 76 places, so the wall goes
    // although the layout is the original one again.
    EXPECT_FALSE(content->wallImage.isValid());
    EXPECT_EQ(content->wallLayout.hash(), 3453422890580059751);
}
} // namespace kv::test
