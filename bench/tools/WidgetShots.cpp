// Writes a picture of every state of the on-screen controller's widgets as
// PNG files, to look at (the tests compare their own pictures).
//
//   korvane_widget_shots <folder> [scale]     scale defaults to 2
//
// The displays show what the surface's frame thread draws for a fresh
// processor, and a sample page drawn with the controller's canvas.

#include "bench/tools/PngFile.h"
#include "bench/tools/ToolArgs.h"
#include "editor/ManualSurface.h"
#include "editor/theme/KorvaneLookAndFeel.h"
#include "editor/widgets/EncoderView.h"
#include "editor/widgets/KnobView.h"
#include "editor/widgets/OledView.h"
#include "editor/widgets/PanelButton.h"
#include "processor/PluginProcessor.h"
#include "support/TempHome.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
// Puts widgets into chosen states off screen and saves a snapshot of each, with one processor
// shared by the whole run. main() passes the same Shots to buttons(), displays(), encoders() and
// knobs(), which set a widget up and hand it to write() with a file name. The order matters:
// knobs() changes parameter values, the page and the takeover mode on the shared surface, so it
// runs last, after the displays have been taken from a fresh processor.
struct Shots
{
    juce::File folder;
    // Pixels per component unit: at 2, a display of 172 x 92 becomes a picture of 344 x 184.
    float scale;
    // Goes up only when writePng() succeeds, so the total main() prints leaves out failed
    // pictures.
    int written = 0;

    bool write(juce::Component& component, const juce::String& name)
    {
        const juce::Image image = component.createComponentSnapshot(component.getLocalBounds(), true, scale);
        if (! kv::bench::writePng(image, folder.getChildFile(name + ".png")))
            return false;
        ++written;
        return true;
    }
};

void buttons(Shots& shots, kv::KorvaneProcessor& processor)
{
    struct Look
    {
        const char* name;
        const char* label;
        const char* subLabel;
        bool lit, pressed;
        juce::Colour accent;
        int w, h;
    };
    const Look looks[] = {
        { "button-track-key", "1  KICK", "", false, false, kv::theme::red, 102, 34 },
        { "button-track-key-lit", "1  KICK", "", true, false, kv::theme::red, 102, 34 },
        { "button-menu", "MENU", "", false, false, kv::theme::red, 82, 34 },
        { "button-menu-pressed", "MENU", "", false, true, kv::theme::red, 82, 34 },
        { "button-play", "PLAY", "start, stop", false, false, kv::theme::red, 148, 42 },
        { "button-play-lit", "PLAY", "start, stop", true, false, kv::theme::red, 148, 42 },
        { "button-fill-held", "FILL", "while held", true, true, kv::theme::red, 148, 42 },
        { "button-strobe-lit", "STROBE", "while held", true, false, kv::theme::white, 148, 42 },
        { "button-on-off", "ON / OFF", "", false, false, kv::theme::red, 172, 30 },
        { "button-seq", "SEQ", "", false, false, kv::theme::red, 118, 40 },
        { "button-caption-too-long", "SEQUENCER PAGES", "a caption too long for it", false, false, kv::theme::red,
          84, 34 },
    };
    for (const Look& look : looks)
    {
        // The lit state is a callback that the button asks, not a field like `pressed`; it
        // captures a copy of the flag.
        kv::PanelButton button(processor, look.label, 0, [lit = look.lit] { return lit; });
        button.setSubLabel(look.subLabel);
        button.accent = look.accent;
        button.pressed = look.pressed;
        button.setSize(look.w, look.h);
        // Comes after the fields and the size are set and before the snapshot, as no message loop
        // runs here to update the button.
        button.refresh();
        shots.write(button, look.name);
    }
}

// Gives a display the same size in its live and its sample picture, so the two can be compared.
juce::Rectangle<int> displayBounds(int display)
{
    if (display == kv::Surface::kMainDisplay)
        return { 0, 0, 172, 92 };
    if (display == 13 || display == 14)
        return { 0, 0, 140, 44 };
    return { 0, 0, 172, 52 };
}

void displays(Shots& shots, kv::KorvaneProcessor& processor)
{
    // What the frame thread publishes.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    for (int d = 0; d < kv::Surface::kNumDisplays; ++d)
    {
        // Built after the dispatch loop above has given the frame thread 300 ms to publish.
        kv::OledView view(processor, d);
        view.setBounds(displayBounds(d));
        shots.write(view, "display-" + juce::String(d).paddedLeft('0', 2));
    }

    // A sample page on each size of display, and one dark.
    kv::test::ManualSurface frames(processor);
    // One display for each of the three sizes in displayBounds(); a new size there needs an entry
    // here.
    for (const int d : { 1, 13, kv::Surface::kMainDisplay })
    {
        frames.publish(d, kv::test::samplePage(d == kv::Surface::kMainDisplay ? 64 : 32).data());
        kv::OledView view(processor, d);
        view.setBounds(displayBounds(d));
        shots.write(view, "display-" + juce::String(d).paddedLeft('0', 2) + "-sample");
    }
    // Has to be a display that the loop above does not publish a sample page to.
    kv::OledView dark(processor, 4);
    dark.setBounds(displayBounds(4));
    shots.write(dark, "display-dark");
}

void encoders(Shots& shots, kv::KorvaneProcessor& processor)
{
    kv::EncoderView encoder(processor);
    encoder.setSize(70, 70);
    for (const int detents : { 0, 1, 4, -10 })
    {
        // The angle is set directly, without turning the encoder. The sign goes into the name as a
        // word: -10 gives "encoder-minus-10-detents".
        encoder.angle = kv::EncoderView::kRadiansPerDetent * (float) detents;
        shots.write(encoder, "encoder-" + juce::String(detents < 0 ? "minus-" : "") + juce::String(std::abs(detents))
                                 + "-detents");
    }
}

void knobs(Shots& shots, kv::KorvaneProcessor& processor)
{
    kv::Surface& surface = *processor.surface;
    // Builds a new knob for a pot from its number, so a knob made after a value or page change
    // starts from the current surface.
    const auto knobFor = [&](int pot) {
        // By pot number: 0 is 60, 1 to 12 are 56, 13 and 14 are 42, 15 to 19 are 50, and the rest
        // 54.
        const int diameter = pot == 0 ? 60 : pot <= 12 ? 56 : pot <= 14 ? 42 : pot <= 19 ? 50 : 54;
        auto knob = std::make_unique<kv::KnobView>(processor, pot, diameter, pot < 13 || pot > 14);
        // These two get a square just larger than the knob: 42 in 46 leaves 2 on each side. The
        // others get a larger area, 172, 72 or 124 wide.
        if (pot == 13 || pot == 14)
            knob->setSize(46, 46);
        else
            knob->setSize(pot <= 12 ? 172 : pot <= 19 ? 72 : 124, pot <= 19 ? 86 : 94);
        if ((pot >= 9 && pot <= 12) || pot == 28)
            knob->accent = kv::theme::red;
        return knob;
    };

    // Every pot on the kick's first page.
    for (int pot = 0; pot < kv::Surface::kNumPots; ++pot)
        shots.write(*knobFor(pot), "knob-pot-" + juce::String(pot).paddedLeft('0', 2));

    // The states of one knob.
    const int level = 20;
    // From here on the surface is changed, so the pictures of every pot have to be taken before
    // this.
    const kv::Surface::Target target = surface.potTarget(level);
    surface.setTargetNorm(target, 0.5f, false);
    auto knob = knobFor(level);
    shots.write(*knob, "knob-level-half");
    knob->hover = true;
    shots.write(*knob, "knob-level-hovered");
    knob->hover = false;
    for (const int mode : { 0, 1, 2 })
    {
        surface.takeover = mode;
        surface.pots[level].raw = 110;
        // The same knob is kept through the three modes, so it has to be refreshed after the
        // surface fields change underneath it.
        knob->refresh();
        shots.write(*knob, "knob-level-hardware-at-110-" + juce::String(mode == 0 ? "jump" : mode == 1 ? "scale" : "pickup"));
    }
    // Takes the 110 away again so that it does not carry over into later pictures; the takeover
    // mode stays at 2.
    surface.pots[level].raw = -1;

    // Centred values, and a pot without a target.
    surface.selectPage(2); // the kick's channel page: pot 2 is the pan
    for (const float x : { 0.0f, 0.5f, 1.0f })
    {
        // The target is looked up after selectPage(), since what a pot controls depends on the
        // page. The value is set before knobFor() builds the knob; 0.5 gives "knob-pan-50".
        surface.setTargetNorm(surface.potTarget(2), x, false);
        shots.write(*knobFor(2), "knob-pan-" + juce::String(juce::roundToInt(x * 100)));
    }
    surface.selectPage(1); // the rumble page: pots 7 and 8 have no target
    shots.write(*knobFor(8), "knob-no-target");
}
} // namespace

int main(int argc, char** argv)
{
    kv::bench::ToolArgs args(argc, argv, "korvane_widget_shots <folder> [scale]",
                             "Writes a picture of every state of the on-screen controller's widgets (buttons,\n"
                             "displays, encoder, knobs) as PNG files into <folder> (created when missing).\n"
                             "scale: 0.1 to 8, default 2.\n");
    const auto operands = args.operands(1, 2, "<folder>");
    args.done();
    const float scale = operands.size() > 1 ? static_cast<float>(args.toNumber(operands[1], "scale", 0.1, 8.0)) : 2.0f;
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(operands[0].c_str()));
    if (! folder.createDirectory())
    {
        std::fprintf(stderr, "cannot create %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    // JUCE has to be up before any component or the processor exists, and as the first of these
    // locals it is shut down last.
    const juce::ScopedJuceInitialiser_GUI juce;
    // Settings, sets and the owner file go to a temporary home, not the user's.
    const kv::test::TempHome home;
    const kv::theme::TypefaceScope typefaces;
    // Created after the temporary home so that the processor finds that one when it starts.
    auto processor = std::make_unique<kv::KorvaneProcessor>();

    Shots shots { folder, scale };
    buttons(shots, *processor);
    displays(shots, *processor);
    encoders(shots, *processor);
    knobs(shots, *processor);
    // Destroys the processor while the temporary home, the typefaces and JUCE are still alive.
    processor.reset();
    std::printf("%d pictures in %s\n", shots.written, folder.getFullPathName().toRawUTF8());
    return 0;
}
