#include "editor/panel/EditorContent.h"

#include "controller/surface/ButtonIds.h"
#include "controller/surface/Surface.h"
#include "editor/panel/ContentRules.h"
#include "editor/theme/Theme.h"
#include "model/Vocabulary.h"
#include "processor/PluginProcessor.h"

#include <algorithm>

namespace kv
{
namespace
{
// The thirty knobs: their square, whether they carry a caption and whether
// their ticks light red (the step-detail pots and the DJ filter stand out).
struct KnobLook
{
    int diameter;
    bool showLabel;
    bool red;
};

KnobLook knobLook(int pot) noexcept
{
    if (pot == 0)
        return { 60, true, false };
    if (pot <= 8)
        return { 56, true, false };
    if (pot <= 12)
        return { 56, true, true };
    if (pot <= 14)
        return { 42, false, false };
    if (pot <= 19)
        return { 50, true, false };
    return { 54, true, pot == 28 };
}
} // namespace

KorvaneEditor::Content::Content(KorvaneProcessor& owner)
    : processor(owner), header(owner), grid(owner), monitor(owner), encoder(owner), keysPanel(owner), browser(owner)
{
    grid.setOpaque(true);
    monitor.setOpaque(true);
    addAndMakeVisible(header);
    addAndMakeVisible(grid);
    addAndMakeVisible(monitor);

    for (int display = 0; display < Surface::kNumDisplays; ++display)
    {
        auto view = std::make_unique<OledView>(processor, display);
        view->setOpaque(true);
        view->refresh();
        addAndMakeVisible(*view);
        oleds.push_back(std::move(view));
    }

    oleds[13]->onClick = [this] { panel::stepPattern(processor.engine.shared, +1); };
    oleds[14]->onClick = [this] { browser.open(false); };
    oleds[0]->onWheel = [this](float deltaY) { panel::wheelPage(*processor.surface, deltaY); };

    for (int pot = 0; pot < Surface::kNumPots; ++pot)
    {
        const KnobLook look = knobLook(pot);
        auto knob = std::make_unique<KnobView>(processor, pot, look.diameter, look.showLabel);
        if (look.red)
            knob->accent = theme::red;
        addAndMakeVisible(*knob);
        knobs.push_back(std::move(knob));
    }

    for (int key = 0; key <= kNumTracks; ++key)
    {
        auto trackKey = std::make_unique<PanelButton>(processor, panel::trackKeyLabel(key), button::firstTrackKey + key,
                                                      [this, key] { return panel::trackKeyLit(processor, key); });
        addAndMakeVisible(*trackKey);
        trackKeys.push_back(std::move(trackKey));
    }

    muteButton = makeButton("MUTE", button::mute, [this] { return processor.surface->muteMode.load(); },
                            "tracks mute");
    soloButton = makeButton("SOLO", button::solo, [this] { return panel::soloLit(processor); }, "this track");
    onOffButton = makeButton("ON / OFF", button::onOff, [this] { return panel::onOffLit(processor); }, {});
    pageButton = makeButton("PAGE", button::page, {}, {});
    stepsButton = makeButton("STEPS", button::step, [this] { return panel::stepsLit(processor); }, "hold: keys");
    seqButton = makeButton("SEQ", button::seq, {}, {});
    menuButton = makeButton("MENU", button::menu, {}, {});
    backButton = makeButton("BACK", button::back, {}, {});

    auto& shared = processor.engine.shared;
    performButtons.push_back(
        makeButton("PLAY", button::play, [&shared] { return shared.playing.load(); }, panel::playCaption(false)));
    performButtons.push_back(
        makeButton("REC", button::record, [&shared] { return shared.record.load(); }, "play in, or step"));
    performButtons.push_back(
        makeButton("FILL", button::fill, [&shared] { return shared.fill.load(); }, "while held"));
    performButtons.push_back(
        makeButton("STROBE", button::strobe, [this] { return panel::strobeLit(processor); }, "while held"));
    performButtons.push_back(makeButton("VARY", button::vary, {}, "tap: a little"));
    performButtons.push_back(makeButton("UNDO", button::undo, {}, "hold to redo"));
    performButtons[3]->accent = theme::white;

    addAndMakeVisible(encoder);

    header.setChip.onClick = [this] { browser.open(false); };
    header.saveChip.onClick = [this] { browser.open(true); };
    monitor.onTempoClick = [this] { panel::toggleMenu(*processor.surface); };

    addChildComponent(keysPanel);
    setKeysVisible(KorvaneProcessor::loadSetting("keysVisible", "0") == "1", false);
    header.keysChip.onClick = [this] { setKeysVisible(!keysPanel.isVisible(), true); };

    addChildComponent(browser);
    // Hands the keys back to the editor (none of the panel's widgets wants them).
    browser.onClose = [this] {
        if (isShowing())
            grabKeyboardFocus();
    };

    setSize(kWidth, kHeight);
}

KorvaneEditor::Content::~Content() = default;

std::vector<PanelButton*> KorvaneEditor::Content::allButtons() const
{
    std::vector<PanelButton*> buttons;
    for (const auto& key : trackKeys)
        buttons.push_back(key.get());
    for (auto* button : { muteButton.get(), soloButton.get(), onOffButton.get(), pageButton.get(), stepsButton.get(),
                          seqButton.get(), menuButton.get(), backButton.get() })
        buttons.push_back(button);
    for (const auto& button : performButtons)
        buttons.push_back(button.get());
    return buttons;
}

std::unique_ptr<PanelButton> KorvaneEditor::Content::makeButton(const juce::String& label, int id,
                                                                std::function<bool()> isOn,
                                                                const juce::String& subLabel)
{
    auto made = std::make_unique<PanelButton>(processor, label, id, std::move(isOn));
    if (subLabel.isNotEmpty())
        made->setSubLabel(subLabel);
    addAndMakeVisible(*made);
    return made;
}

void KorvaneEditor::Content::resized()
{
    placeChildren();
    wall::Layout next = buildWallLayout();
    if (next.hash() != wallLayout.hash())
    {
        wallLayout = std::move(next);
        wallImage = {};
        wallScale = 0.0f;
    }
}
} // namespace kv
