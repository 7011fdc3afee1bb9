#pragma once

#include "editor/KorvaneEditor.h"
#include "editor/WindowScale.h"
#include "editor/browser/SetBrowser.h"
#include "editor/grid/MonitorView.h"
#include "editor/grid/StepGrid.h"
#include "editor/panel/Header.h"
#include "editor/panel/KeysPanel.h"
#include "editor/wall/WallCache.h"
#include "editor/wall/WallLayout.h"
#include "editor/widgets/EncoderView.h"
#include "editor/widgets/KnobView.h"
#include "editor/widgets/OledView.h"
#include "editor/widgets/PanelButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace kv
{
class KorvaneProcessor;

// The whole panel of the editor on its fixed 1480 x 920 canvas, which the
// window scales as a unit: the header, the step grid and the monitor, the
// controller's sixteen displays, thirty knobs, encoder and twenty-three
// buttons, the on-screen keys and the set browser. It builds and wires them,
// places them, describes their arrangement to the wall renderer, paints the
// wall and the stencilled labels behind them and refreshes them when the
// editor's frame timer asks. Message thread only.
//
// The members are public so the editor and the tests can reach every child.
// Declaration order is construction order; the children go, in reverse, before
// the component base, and the callbacks that point back in here go with them.
class KorvaneEditor::Content final : public juce::Component
{
public:
    static constexpr int kWidth = window::kCanvasWidth;
    static constexpr int kHeight = window::kCanvasHeight;
    static constexpr float kUnderlineStart = 24.0f;

    explicit Content(KorvaneProcessor& processor);
    ~Content() override;

    Content(const Content&) = delete;
    Content& operator=(const Content&) = delete;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // The refresh the editor's frame timer runs about 31 times a second: the
    // widgets, the lights, the header, the browser, the underline, the page
    // state and the captions, each repainted only when it changed.
    void tick();
    // Shows (in front) or hides the keys panel, keeps the KEYS chip in step
    // and, with `save`, remembers the choice in the settings.
    void setKeysVisible(bool visible, bool save);
    // The 23 controller buttons: the track keys and FX, MUTE, SOLO, ON / OFF,
    // PAGE, STEPS, SEQ, MENU, BACK, then the six perform buttons.
    std::vector<PanelButton*> allButtons() const;

    KorvaneProcessor& processor;
    Header header;
    StepGrid grid;
    MonitorView monitor;
    std::vector<std::unique_ptr<OledView>> oleds;
    std::vector<std::unique_ptr<KnobView>> knobs;
    std::vector<std::unique_ptr<PanelButton>> trackKeys;
    std::vector<std::unique_ptr<PanelButton>> performButtons;
    std::unique_ptr<PanelButton> muteButton;
    std::unique_ptr<PanelButton> soloButton;
    std::unique_ptr<PanelButton> onOffButton;
    std::unique_ptr<PanelButton> pageButton;
    std::unique_ptr<PanelButton> stepsButton;
    std::unique_ptr<PanelButton> seqButton;
    std::unique_ptr<PanelButton> menuButton;
    std::unique_ptr<PanelButton> backButton;
    EncoderView encoder;
    KeysPanel keysPanel;
    SetBrowser browser;
    juce::SharedResourcePointer<wall::Cache> wallCache;
    wall::Layout wallLayout;
    juce::Image wallImage;
    float wallScale = 0.0f;
    float underlineX = kUnderlineStart;
    int seenPage = -1;
    int seenSection = -1;
    int seenSeqPage = -1;
    int seenPageCount = -1;
    bool seenMuteMode = false;

private:
    // Builds one controller button, gives it its second line and adds it visible.
    std::unique_ptr<PanelButton> makeButton(const juce::String& label, int id, std::function<bool()> isOn,
                                            const juce::String& subLabel);
    void placeChildren();
    wall::Layout buildWallLayout() const;
    void paintWall(juce::Graphics& g);
    void paintLabels(juce::Graphics& g) const;
};
} // namespace kv
