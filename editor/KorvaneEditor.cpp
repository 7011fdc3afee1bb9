#include "editor/KorvaneEditor.h"

#include "controller/surface/ButtonIds.h"
#include "editor/Shortcuts.h"
#include "editor/WindowScale.h"
#include "editor/panel/ContentRules.h"
#include "editor/panel/EditorContent.h"
#include "editor/theme/Theme.h"
#include "editor/widgets/ClaimController.h"
#include "processor/PluginProcessor.h"

#include <algorithm>

namespace kv
{
namespace
{
constexpr int kFrameMs = 16;
// A window being dragged to a new size resizes many times a second; its
// scale is saved once it has held still this long.
constexpr double kScaleSettleMs = 500.0;
// A window where nothing moves ticks at about the panel's refresh rate
// (FrameClock::kRefreshSeconds) instead: half the wake-ups of the message and
// timer threads, which is most of what an idle window costs. Anything that
// moves brings the full rate back at once.
constexpr int kIdleFrameMs = 32;
constexpr int kQuietTicksBeforeIdle = 31; // about half a second

std::optional<juce::Rectangle<int>> primaryUserArea()
{
    if (const juce::Displays::Display* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea;
    return std::nullopt;
}
} // namespace

KorvaneEditor::KorvaneEditor(KorvaneProcessor& owner)
    : juce::AudioProcessorEditor(owner), processor(owner)
{
    theme::applyColours(lookAndFeel);
    setLookAndFeel(&lookAndFeel);
    content = std::make_unique<Content>(processor);
    addAndMakeVisible(*content);

    const double scale = window::scaleFor(KorvaneProcessor::loadSetting("editorScale", "0"), primaryUserArea());
    const juce::Point<int> smallest = window::sizeFor(window::kMinScale);
    const juce::Point<int> largest = window::sizeFor(window::kMaxScale);
    setResizable(true, true);
    setResizeLimits(smallest.x, smallest.y, largest.x, largest.y);
    getConstrainer()->setFixedAspectRatio(window::kCanvasWidth / double(window::kCanvasHeight));
    const juce::Point<int> size = window::sizeFor(scale);
    setSize(size.x, size.y);
    savedScale = window::settingFor(size.x);

    setWantsKeyboardFocus(true);
    juce::Desktop::getInstance().addFocusChangeListener(this);
    claimController(processor);
    startTimer(kFrameMs);
    frameClock.lastTickMs = clock();
}

KorvaneEditor::~KorvaneEditor()
{
    if (keyWindow != nullptr)
        keyWindow->removeKeyListener(this);
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    stopTimer();
    // Only a resize in the last moment is still unsaved here; a failure is
    // then said by the next header of this process.
    saveScale();
    // Closing the window while F or S is held must not leave FILL or STEP on.
    releaseHeldKeys();
    content.reset();
    setLookAndFeel(nullptr);
}

void KorvaneEditor::paint(juce::Graphics& g)
{
    g.fillAll(theme::bg);
}

void KorvaneEditor::resized()
{
    // The framework sizes the editor before it has a size of its own; a
    // canvas scaled to nothing has no inverse.
    if (content == nullptr || getWidth() <= 0 || getHeight() <= 0)
        return;
    content->setTransform(window::canvasTransform(getWidth(), getHeight()));
    resizedAtMs = clock();
}

void KorvaneEditor::saveScale()
{
    const juce::String scale = window::settingFor(getWidth());
    if (scale == savedScale || getWidth() <= 0)
        return;
    savedScale = scale;
    KorvaneProcessor::saveSetting("editorScale", scale);
}

void KorvaneEditor::parentHierarchyChanged()
{
    followWindow();
    if (! isShowing())
        return;
    if (! claimedOnShow)
    {
        claimedOnShow = true;
        claimController(processor);
    }
    // Taken only once the window system has focused the window; until then
    // the window's own focus event brings it here (globalFocusChanged).
    if (! hasKeyboardFocus(true))
        takeKeyboardFocus();
}

void KorvaneEditor::globalFocusChanged(juce::Component* focused)
{
    // A window takes the focus for itself when it is shown or activated, and
    // the keys would stop there: the editor is inside it, not in front of it.
    if (focused != nullptr && focused != this && focused->isParentOf(this) && isShowing())
        takeKeyboardFocus();
}

void KorvaneEditor::takeKeyboardFocus()
{
    if (content->browser.isVisible())
        content->browser.takeFocus();
    else
        grabKeyboardFocus();
}

void KorvaneEditor::followWindow()
{
    juce::Component* window = getTopLevelComponent();
    if (window == this)
        window = nullptr;
    if (window == keyWindow.getComponent())
        return;
    if (keyWindow != nullptr)
        keyWindow->removeKeyListener(this);
    keyWindow = window;
    if (window != nullptr)
        window->addKeyListener(this);
}

bool KorvaneEditor::focusIsOutside() const
{
    // A key the editor or one of its children had and left goes up to the
    // window as well; it was offered here already.
    const juce::Component* focused = juce::Component::getCurrentlyFocusedComponent();
    return isShowing() && (focused == nullptr || (focused != this && ! isParentOf(focused)));
}

bool KorvaneEditor::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    if (! focusIsOutside())
        return false;
    takeKeyboardFocus();
    return keyPressed(key);
}

bool KorvaneEditor::keyStateChanged(bool isKeyDown, juce::Component*)
{
    return focusIsOutside() && keyStateChanged(isKeyDown);
}

bool KorvaneEditor::keyPressed(const juce::KeyPress& key)
{
    using Action = Shortcut::Action;
    paceFrames(true);
    const Shortcut shortcut = shortcutFor(key, fillKeyDown.isHeld(), stepKeyDown.isHeld());
    // The open set browser has every key but undo and redo: nothing typed
    // acts on the panel it covers. A key that reached the editor first (the
    // focus was left here) goes to the browser as well.
    if (content->browser.isVisible() && shortcut.action != Action::undo && shortcut.action != Action::redo)
        return content->browser.keyPressed(key);
    // A held key's auto-repeat is used and does nothing.
    if (shortcut.oncePerPress() && ! tapKeys.press(physicalKeyOf(key)))
        return true;
    Surface& surface = *processor.surface;
    switch (shortcut.action)
    {
        case Action::none:
        case Action::used:
            break;
        case Action::undo:
            processor.undo(false);
            break;
        case Action::redo:
            processor.undo(true);
            break;
        case Action::nextSet:
            processor.stepSet(+1);
            break;
        case Action::previousSet:
            processor.stepSet(-1);
            break;
        case Action::nextPattern:
            panel::stepPattern(processor.engine.shared, +1);
            break;
        case Action::previousPattern:
            panel::stepPattern(processor.engine.shared, -1);
            break;
        case Action::play:
            surface.button(button::play, true);
            break;
        case Action::tapButton:
            surface.button(shortcut.button, true);
            surface.button(shortcut.button, false);
            break;
        case Action::openBrowser:
            content->browser.open(false);
            break;
        case Action::toggleKeys:
            content->setKeysVisible(! content->keysPanel.isVisible(), true);
            break;
        case Action::fillDown:
            fillKeyDown.press();
            surface.button(button::fill, true);
            break;
        case Action::stepDown:
            stepKeyDown.press();
            surface.button(button::step, true);
            break;
    }
    return shortcut.isUsed();
}

bool KorvaneEditor::keyStateChanged(bool)
{
    // A key that looks up is let go only once the frame ticks confirm it (HeldKey).
    bool letGo = false;
    if (fillKeyDown.isHeld() && ! keyDown('f'))
        letGo = fillKeyDown.noteUp() || letGo;
    if (stepKeyDown.isHeld() && ! keyDown('s'))
        letGo = stepKeyDown.noteUp() || letGo;
    return letGo;
}

void KorvaneEditor::focusLost(FocusChangeType)
{
    releaseHeldKeys();
}

void KorvaneEditor::timerCallback()
{
    if (fillKeyDown.confirm(keyDown('f')))
        processor.engine.shared.fill.store(false);
    if (stepKeyDown.confirm(keyDown('s')))
        processor.surface->button(button::step, false);
    tapKeys.tick([this](int physicalKey) { return keyDown(physicalKey); });

    const FrameClock::Tick tick = frameClock.tick(clock());
    const bool gridMoved = content->grid.tick(tick.dt) != StepGrid::Repainted::nothing;
    const bool monitorMoved = content->monitor.tick(tick.dt);
    if (tick.refresh)
        content->tick();
    if (clock() - resizedAtMs >= kScaleSettleMs)
        saveScale();
    paceFrames(gridMoved || monitorMoved);
}

void KorvaneEditor::paceFrames(bool moving)
{
    quietTicks = moving ? 0 : std::min(quietTicks + 1, kQuietTicksBeforeIdle);
    const int interval = quietTicks >= kQuietTicksBeforeIdle ? kIdleFrameMs : kFrameMs;
    if (getTimerInterval() != interval)
        startTimer(interval);
}

bool KorvaneEditor::keyDown(int physicalKey) const
{
    const auto upper = static_cast<int>(juce::CharacterFunctions::toUpperCase(static_cast<juce::juce_wchar>(physicalKey)));
    return keyIsDown(physicalKey) || (upper != physicalKey && keyIsDown(upper));
}

void KorvaneEditor::releaseHeldKeys()
{
    if (fillKeyDown.releaseNow())
        processor.engine.shared.fill.store(false);
    if (stepKeyDown.releaseNow())
        processor.surface->button(button::step, false);
}
} // namespace kv
