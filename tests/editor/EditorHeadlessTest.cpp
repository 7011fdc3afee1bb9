// The editor window without a display: its size and scale setting, its
// keyboard shortcuts, held keys and frame timer, on a real processor.
#include "editor/panel/EditorContent.h"
#include "editor/KorvaneEditor.h"
#include "editor/WidgetFixture.h"
#include "editor/theme/Theme.h"
#include "processor/EditorFactory.h"

#include <set>

namespace kv::test
{
namespace
{
using juce::KeyPress;
using juce::ModifierKeys;

// The factory the plug-in installs, for the scope of a test.
struct InstalledEditor
{
    InstalledEditor() { installEditorFactory(&KorvaneEditor::create); }
    ~InstalledEditor() { installEditorFactory(nullptr); }
};

KeyPress key(int code, int mods = 0, juce::juce_wchar text = 0)
{
    return KeyPress(code, ModifierKeys(mods), text);
}

const KeyPress kF = key('f', 0, 'f');
const KeyPress kS = key('s', 0, 's');

class EditorWindowTest : public WidgetTest
{
protected:
    void TearDown() override
    {
        editor.reset();
        WidgetTest::TearDown();
    }

    KorvaneEditor& open()
    {
        editor = std::make_unique<KorvaneEditor>(*processor);
        editor->keyIsDown = [this](int code) { return down.count(code) > 0; };
        editor->clock = [this] { return nowMs; };
        editor->frameClock.lastTickMs = nowMs;
        return *editor;
    }

    bool press(const KeyPress& k) { return editor->keyPressed(k); }

    // One frame tick `ms` after the last.
    void tick(double ms = 16.0)
    {
        nowMs += ms;
        editor->timerCallback();
    }

    // Every key let go, and the frame ticks that confirm it.
    void releaseKeys()
    {
        down.clear();
        editor->keyStateChanged(false);
        for (int i = 0; i < kTicksUpToLetGo; ++i)
            tick();
    }

    dsp::EngineShared& engine() { return processor->engine.shared; }

    std::unique_ptr<KorvaneEditor> editor;
    std::set<int> down; // the keys the editor sees down
    double nowMs = 1000.0;
};
} // namespace

TEST_F(EditorWindowTest, TheProcessorOpensThisEditorOnlyThroughTheInstalledFactory)
{
    // The core alone has no editor, and never a stand-in.
    EXPECT_FALSE(processor->hasEditor());
    EXPECT_EQ(processor->createEditor(), nullptr);

    const InstalledEditor installed;
    auto second = std::make_unique<KorvaneProcessor>();
    const auto link = processor->surface->link;
    EXPECT_TRUE(second->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> made(second->createEditor());
    ASSERT_NE(dynamic_cast<KorvaneEditor*>(made.get()), nullptr);
    {
        // Opening it claims the controller for that instance.
        const juce::ScopedLock sl(link->clientsLock);
        EXPECT_EQ(link->preferred, second->surface.get());
        EXPECT_EQ(link->active, second->surface.get());
    }
    // Without a display it is the canvas at scale 1, and the canvas fills it.
    EXPECT_EQ(made->getWidth(), 1480);
    EXPECT_EQ(made->getHeight(), 920);
    auto* window = static_cast<KorvaneEditor*>(made.get());
    EXPECT_EQ(window->content->getBounds(), juce::Rectangle<int>(0, 0, 1480, 920));
    EXPECT_TRUE(window->content->getTransform().isIdentity());
    EXPECT_TRUE(window->getWantsKeyboardFocus());
    EXPECT_FALSE(window->content->getWantsKeyboardFocus());
    made.reset();
    second.reset();
}

// Without the fixture's own typeface scope: the editor alone must make the
// theme's fonts resolve to the embedded faces, or every caption is drawn in a
// wider fallback face and cut short.
TEST(EditorTypefaces, TheEditorDrawsWithTheEmbeddedFacesWhileItIsOpen)
{
    const auto faceName = [] { return theme::caps(12.0f).getTypefacePtr()->getName(); };
    const juce::String fallback = faceName();
    const juce::String embedded = [&]
    {
        const theme::TypefaceScope reference;
        return faceName();
    }();
    ASSERT_NE(embedded, fallback);
    ASSERT_EQ(faceName(), fallback);
    {
        TempHome home;
        KorvaneProcessor processor;
        const KorvaneEditor editor(processor);
        EXPECT_EQ(faceName(), embedded);
    }
    EXPECT_EQ(faceName(), fallback);
}

TEST_F(EditorWindowTest, ClosingSavesTheWidthAsAScaleThatReopensAtThatSize)
{
    EXPECT_EQ(KorvaneProcessor::loadSetting("editorScale", "missing"), "missing");
    open().setSize(1258, 782);
    editor.reset();
    EXPECT_EQ(KorvaneProcessor::loadSetting("editorScale", ""), "0.850");
    open();
    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(0, 0, 1258, 782));

    // A resize is saved once it has settled, while the window is open (so a
    // failed save is said there), not only when the window closes.
    editor->setSize(1332, 828);
    tick();
    EXPECT_EQ(KorvaneProcessor::loadSetting("editorScale", ""), "0.850");
    for (int i = 0; i < 40; ++i)
        tick();
    EXPECT_EQ(KorvaneProcessor::loadSetting("editorScale", ""), "0.900");

    // A stored scale that is not a finite number opens at the fitted scale.
    editor.reset();
    KorvaneProcessor::saveSetting("editorScale", "nan");
    open();
    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(0, 0, 1480, 920));
}

TEST_F(EditorWindowTest, AnotherAspectShowsTheCanvasCentredOnTheBackground)
{
    open().setSize(1600, 900);
    const juce::Image shot = editor->createComponentSnapshot(editor->getLocalBounds());
    const float margin = (1600.0f - 1480.0f * 900.0f / 920.0f) / 2.0f; // about 76 pixels a side
    for (const int x : { 2, 74, 1525, 1597 })
        EXPECT_EQ(shot.getPixelAt(x, 450), theme::bg) << x;
    // The panel covers the middle, drawn on its wall.
    EXPECT_NE(shot.getPixelAt(800, 450), theme::bg);
    EXPECT_NE(shot.getPixelAt(juce::roundToInt(margin) + 3, 450), theme::bg);
    EXPECT_NE(shot.getPixelAt(1600 - juce::roundToInt(margin) - 3, 450), theme::bg);
}

TEST_F(EditorWindowTest, UndoRedoAndTheSetAndPatternKeys)
{
    open();
    // A pattern edit (parameter changes reach the history only from the
    // parameter tree's own timer).
    const int pattern = engine().currentPattern.load();
    const auto stepOn = [&] { return (processor->bank.copyTrack(pattern, 0).steps[40] & 1u) != 0; };
    processor->undoManager.beginNewTransaction();
    Step on;
    on.on = true;
    processor->setStep(0, 40, on);
    processor->undoManager.beginNewTransaction();
    ASSERT_TRUE(stepOn());
    ASSERT_TRUE(press(key('z', ModifierKeys::ctrlModifier, 0x1a)));
    EXPECT_FALSE(stepOn());
    ASSERT_TRUE(press(key('Z', ModifierKeys::ctrlModifier | ModifierKeys::shiftModifier, 0x1a)));
    EXPECT_TRUE(stepOn());

    const juce::String first = processor->currentSet().name;
    EXPECT_TRUE(press(key(KeyPress::rightKey)));
    EXPECT_NE(processor->currentSet().name, first);
    EXPECT_TRUE(press(key(KeyPress::leftKey)));
    EXPECT_EQ(processor->currentSet().name, first);

    // Stopped: at once, wrapping after 16.
    engine().currentPattern = 15;
    engine().queuedPattern = 7;
    EXPECT_TRUE(press(key(KeyPress::downKey)));
    EXPECT_EQ(engine().currentPattern.load(), 0);
    EXPECT_EQ(engine().queuedPattern.load(), -1);
    EXPECT_TRUE(press(key(KeyPress::upKey)));
    EXPECT_EQ(engine().currentPattern.load(), 15);

    // Playing pattern 4: the change waits, and counts from what plays.
    engine().currentPattern = 3;
    engine().playing = true;
    press(key(KeyPress::downKey));
    EXPECT_EQ(engine().queuedPattern.load(), 4);
    press(key(KeyPress::downKey));
    EXPECT_EQ(engine().queuedPattern.load(), 4);
    press(key(KeyPress::upKey));
    EXPECT_EQ(engine().queuedPattern.load(), 2);
    EXPECT_EQ(engine().currentPattern.load(), 3);
}

TEST_F(EditorWindowTest, TheButtonKeysPressTheControllersButtons)
{
    open();
    Surface& s = surface();

    // Space presses PLAY and nothing else: the transport starts.
    EXPECT_TRUE(press(key(' ', 0, ' ')));
    EXPECT_TRUE(engine().playRequest.load());
    EXPECT_FALSE(engine().fill.load());

    EXPECT_TRUE(press(key('3', 0, '3')));
    EXPECT_EQ(s.section.load(), 2);
    EXPECT_FALSE(press(key('1', ModifierKeys::ctrlModifier, '1')));
    EXPECT_EQ(s.section.load(), 2);
    EXPECT_TRUE(press(key('9', ModifierKeys::ctrlModifier, '9')));
    EXPECT_EQ(s.section.load(), 8);
    EXPECT_TRUE(press(key('8', 0, '8')));
    EXPECT_EQ(s.section.load(), 7);

    // M taps MUTE: the mode stays on after the release.
    EXPECT_TRUE(press(key('m', 0, 'm')));
    EXPECT_TRUE(s.muteMode.load());

    EXPECT_TRUE(press(key('b', 0, 'b')));
    EXPECT_TRUE(editor->content->browser.isVisible());
    editor->content->browser.setVisible(false);

    // K shows and hides the keys, and remembers it.
    EXPECT_TRUE(press(key('k', 0, 'k')));
    EXPECT_TRUE(editor->content->keysPanel.isVisible());
    EXPECT_EQ(KorvaneProcessor::loadSetting("keysVisible", ""), "1");
    releaseKeys(); // K let go (a key pressed again while held is a repeat)
    EXPECT_TRUE(press(key('K', ModifierKeys::shiftModifier, 'K')));
    EXPECT_FALSE(editor->content->keysPanel.isVisible());
    EXPECT_EQ(KorvaneProcessor::loadSetting("keysVisible", ""), "0");

    // Left to the rest of the application.
    EXPECT_FALSE(press(key('s', ModifierKeys::ctrlModifier, 0x13)));
    EXPECT_LT(s.stepPressMs.load(), 0.0);
    EXPECT_FALSE(press(key('x', 0, 'x')));
    EXPECT_FALSE(press(key('z', 0, 'z')));
}

TEST_F(EditorWindowTest, FHoldsFillUntilTwoTicksInARowFindItUp)
{
    open();
    EXPECT_TRUE(press(kF));
    down = { 'f' };
    EXPECT_TRUE(engine().fill.load());
    EXPECT_TRUE(press(kF)); // the auto-repeat: used, FILL stays
    EXPECT_TRUE(engine().fill.load());

    // A false release between repeats: up, and down again before the tick.
    down.clear();
    EXPECT_TRUE(editor->keyStateChanged(false));
    down = { 'F' };
    tick();
    EXPECT_TRUE(engine().fill.load());
    EXPECT_TRUE(editor->fillKeyDown.isHeld());

    // A false release whose repeat is read only after a tick has run.
    down.clear();
    editor->keyStateChanged(false);
    tick();
    down = { 'f' };
    EXPECT_TRUE(press(kF));
    tick();
    EXPECT_TRUE(engine().fill.load());
    EXPECT_TRUE(editor->fillKeyDown.isHeld());

    // The real release: up across the ticks that confirm it.
    down.clear();
    editor->keyStateChanged(false);
    EXPECT_TRUE(engine().fill.load());
    tick();
    EXPECT_TRUE(engine().fill.load());
    tick();
    EXPECT_FALSE(engine().fill.load());
    EXPECT_FALSE(editor->fillKeyDown.isHeld());

    // Released once: FILL held from the panel later is not cleared by the key.
    engine().fill = true;
    editor->keyStateChanged(false);
    tick();
    EXPECT_TRUE(engine().fill.load());
}

TEST_F(EditorWindowTest, SHoldsStepAndReleasesItOnce)
{
    open();
    Surface& s = surface();
    EXPECT_TRUE(press(kS));
    down = { 's' };
    EXPECT_GE(s.stepPressMs.load(), 0.0);
    EXPECT_TRUE(press(kS));
    down.clear();
    editor->keyStateChanged(false);
    down = { 's' };
    tick();
    EXPECT_GE(s.stepPressMs.load(), 0.0);

    releaseKeys();
    EXPECT_LT(s.stepPressMs.load(), 0.0);
    // STEP pressed on the panel now is not let go by the key's old release.
    s.button(14, true);
    editor->keyStateChanged(false);
    tick();
    EXPECT_GE(s.stepPressMs.load(), 0.0);
    s.button(14, false);
}

TEST_F(EditorWindowTest, AHeldToggleKeyActsOnceHoweverOftenItRepeats)
{
    open();
    Surface& s = surface();
    // X11's auto-repeat of a held key: a press, then false releases each
    // followed by the next press, read before the next tick or, every other
    // time, only after it.
    const auto holdWithRepeats = [&](const KeyPress& k, int code) {
        down = { code };
        EXPECT_TRUE(press(k));
        for (int repeat = 0; repeat < 6; ++repeat)
        {
            down.clear();
            editor->keyStateChanged(false);
            if (repeat % 2 == 1)
                tick();
            down = { code };
            EXPECT_TRUE(press(k)) << "a repeat is used, so it reaches nothing else";
            tick();
        }
    };
    const auto letGo = [&] { releaseKeys(); };

    holdWithRepeats(key('m', 0, 'm'), 'm');
    EXPECT_TRUE(s.muteMode.load());
    letGo();
    holdWithRepeats(key('m', 0, 'm'), 'm');
    EXPECT_FALSE(s.muteMode.load());
    letGo();

    // A number key selects its track once, and Space starts the transport
    // and does not stop it again.
    holdWithRepeats(key('4', 0, '4'), '4');
    EXPECT_EQ(s.section.load(), 3);
    letGo();
    holdWithRepeats(key(' ', 0, ' '), ' ');
    EXPECT_TRUE(engine().playRequest.load());
    letGo();

    // K shows the keys once and writes the setting once: the repeats leave a
    // settings file removed after the press alone.
    down = { 'k' };
    EXPECT_TRUE(press(key('k', 0, 'k')));
    ASSERT_TRUE(KorvaneProcessor::settingsFile().deleteFile());
    for (int repeat = 0; repeat < 5; ++repeat)
    {
        EXPECT_TRUE(press(key('k', 0, 'k')));
        tick();
    }
    EXPECT_TRUE(editor->content->keysPanel.isVisible());
    EXPECT_FALSE(KorvaneProcessor::settingsFile().exists());
    // Shift pressed while K is held makes the repeats capitals: still a repeat.
    down = { 'K' };
    EXPECT_TRUE(press(key('K', ModifierKeys::shiftModifier, 'K')));
    EXPECT_TRUE(editor->content->keysPanel.isVisible());
    letGo();
    EXPECT_TRUE(press(key('k', 0, 'k')));
    EXPECT_FALSE(editor->content->keysPanel.isVisible());
    EXPECT_EQ(KorvaneProcessor::loadSetting("keysVisible", ""), "0");
}

TEST_F(EditorWindowTest, TheArrowsAndUndoRepeatWhileHeld)
{
    open();
    engine().currentPattern = 0;
    down = { KeyPress::downKey };
    for (int repeat = 0; repeat < 3; ++repeat)
        EXPECT_TRUE(press(key(KeyPress::downKey)));
    EXPECT_EQ(engine().currentPattern.load(), 3);

    const int pattern = engine().currentPattern.load();
    for (const int stepIndex : { 1, 2 })
    {
        processor->undoManager.beginNewTransaction();
        Step on;
        on.on = true;
        processor->setStep(0, stepIndex, on);
    }
    processor->undoManager.beginNewTransaction();
    down = { 'z' };
    EXPECT_TRUE(press(key('z', ModifierKeys::ctrlModifier, 0x1a)));
    EXPECT_TRUE(press(key('z', ModifierKeys::ctrlModifier, 0x1a)));
    const TrackData track = processor->bank.copyTrack(pattern, 0);
    EXPECT_EQ(track.steps[1] & 1u, 0u);
    EXPECT_EQ(track.steps[2] & 1u, 0u);
}

TEST_F(EditorWindowTest, LosingTheFocusOrClosingLetsBothKeysGoAtOnce)
{
    open();
    press(kF);
    press(kS);
    down = { 'f', 's' };
    editor->focusLost(juce::Component::focusChangedByMouseClick);
    EXPECT_FALSE(engine().fill.load());
    EXPECT_LT(surface().stepPressMs.load(), 0.0);

    press(kF);
    press(kS);
    editor.reset();
    EXPECT_FALSE(engine().fill.load());
    EXPECT_LT(surface().stepPressMs.load(), 0.0);
}

TEST_F(EditorWindowTest, AStalledTimerAdvancesTheAnimationByATenthOfASecond)
{
    open();
    StepGrid& grid = editor->content->grid;
    float before = grid.elapsed;
    tick(16.0);
    EXPECT_NEAR(grid.elapsed - before, 0.016f, 1e-5f);
    before = grid.elapsed;
    tick(200.0);
    EXPECT_NEAR(grid.elapsed - before, 0.1f, 1e-5f);

    // The panel refreshes at most once a tick: a page change shows at the
    // tick after the stall's refresh.
    surface().selectPage(1);
    tick(16.0);
    tick(16.0);
    EXPECT_TRUE(editor->content->pageButton->getSubLabel().startsWith("page 2 of"));
}
} // namespace kv::test
