#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace kv
{
class KorvaneProcessor;
class Surface;
namespace dsp
{
struct EngineShared;
}

// What the editor's panel shows and does, as plain functions of the
// processor's, the surface's and the engine's state: the buttons' lights,
// the captions and labels, the page strip and the clicks the content wires
// up. Message thread; every read is a single atomic load, so a rule may mix
// values a moment apart, which the next refresh corrects.
namespace panel
{
// "1  KICK" .. "8  SIGNAL", and "FX" for key 8.
juce::String trackKeyLabel(int key);

// Track key `key` 0..7, or the FX key (8): while STEPS is held, whether its
// step is on; in mute mode, whether its track sounds; else whether it is the
// selected section.
bool trackKeyLit(const KorvaneProcessor& processor, int key);
// The selected section is a track and that track is soloed.
bool soloLit(const KorvaneProcessor& processor);
// The current page's switch is on (for a track page: the track is not muted).
bool onOffLit(const KorvaneProcessor& processor);
// The current page is a step page.
bool stepsLit(const KorvaneProcessor& processor);
// The strobe is held, or switched on for good.
bool strobeLit(const KorvaneProcessor& processor);

// The clicks and the wheel the content installs.
// The pattern `delta` (+1 or -1) away from the current one, wrapping
// between 16 and 1: at once while stopped (the queue cleared), queued for the
// next boundary while playing. Display 13's click steps forward; the arrow
// keys step both ways. A change still waiting counts from the current
// pattern, not from the queued one.
void stepPattern(dsp::EngineShared& shared, int delta);
// Display 0: the wheel up (d > 0) pages back, down (d < 0) forward, within
// the section's pages. A sideways scroll reports d = 0 and leaves the page.
void wheelPage(Surface& surface, float deltaY);
// The tempo box: opens the controller's menu, or closes it when open.
void toggleMenu(Surface& surface);

// Captions.
juce::String pageCaption(int page, int pageCount); // "page 2 of 5"
juce::String playCaption(bool hostPlaying);
// The second line of track key `key` 0..8: steps while STEPS is held, the
// tracks' mutes in mute mode, else nothing.
juce::String keyCaption(const KorvaneProcessor& processor, int key);

// Labels.
// "KICK" .. "SIGNAL" for sections 0..7, "FX" for 8 (clamped).
juce::String sectionName(int section);
// The red label over the page pots, from the current page's title.
juce::String sectionLabel(bool muteMode, int section, const juce::String& pageTitle);
// The name of the section's sequencer page `seqPage`, clamped to its list.
juce::String seqPageName(int section, int seqPage);
// "CHANNEL  /  KICK" .. or "MASTER" for FX.
juce::String channelLabel(int section);

// The page strip under PAGE: one bar per page, 160 units shared, at most 14 apart.
std::vector<juce::Rectangle<float>> pageStrip(int pageCount);
} // namespace panel
} // namespace kv
